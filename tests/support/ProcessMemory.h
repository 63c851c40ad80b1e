#pragma once
// What a running process holds, read from /proc: its resident and private
// memory, and the graphics, multimedia and TLS libraries it has mapped.
#include <QStringList>
#include <QtGlobal>

namespace PN::Test {

struct SProcessMemory
{
    double residentKiB = -1;   // VmRSS
    double privateKiB = -1;    // RssAnon: the process's own pages, shared with none
    bool isValid() const { return residentKiB >= 0 && privateKiB >= 0; }
};

SProcessMemory processMemory(qint64 pid);

// The files mapped by the process that belong to OpenGL drivers (Mesa, its
// software renderer and LLVM), GStreamer, or Qt Multimedia's backends. The
// dispatch libraries every Qt GUI program maps (libEGL, libGLX, libOpenGL,
// libGLdispatch) are not among them.
QStringList graphicsLibrariesMapped(qint64 pid);

// The files mapped by the process that belong to a TLS implementation: Qt's
// TLS backends, OpenSSL and GnuTLS.
QStringList tlsLibrariesMapped(qint64 pid);

// The platform-theme plug-ins (Qt's GTK theme, for one) the process has mapped.
QStringList platformThemesMapped(qint64 pid);

} // namespace PN::Test
