#pragma once
// A second X client on the test's display that takes and releases key grabs on
// the root window, to stand in for another program holding a hot key.
#include <QtGlobal>

class XGrabClient
{
public:
    XGrabClient();
    ~XGrabClient();
    XGrabClient(const XGrabClient&) = delete;
    XGrabClient& operator=(const XGrabClient&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // Key code of a key sym name ("S", "F1") on this display.
    quint32 keycode(const char* keysymName) const;
    // true when the server accepted the grab (no BadAccess).
    bool grab(quint32 keycode, quint32 modifiers);
    void ungrab(quint32 keycode, quint32 modifiers);

private:
    void* m_display = nullptr;
};

// Xlib modifier masks used by the tests.
namespace XMods {
constexpr quint32 Shift = 1, Lock = 2, Control = 4, Mod1 = 8, NumLock = 16, Mod4 = 64;
}
