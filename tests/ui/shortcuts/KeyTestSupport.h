#pragma once
// A focused window of the test program that records the keys it receives, and
// typing into it with xdotool on the test's own X server.
#include <QKeyEvent>
#include <QList>
#include <QProcess>
#include <QTest>
#include <QWidget>

class CKeyRecordingWidget : public QWidget
{
public:
    CKeyRecordingWidget()
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(200, 100);
    }
    QList<int> pressed;
    QList<int> released;

    int pressCount(int key) const { return int(pressed.count(key)); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->isAutoRepeat()) pressed.append(event->key());
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!event->isAutoRepeat()) released.append(event->key());
    }
};

// Shows and focuses the window; false when it never became active.
inline bool showFocused(QWidget& widget)
{
    widget.show();
    widget.activateWindow();
    if (!QTest::qWaitForWindowActive(&widget, 10000)) return false;
    widget.setFocus();
    return true;
}

// Types a key chord ("ctrl+super+s") into the focused window as a person does:
// the modifiers go down, the key is pressed and released, the modifiers go up.
// (xdotool's own chord releases the modifiers before the key.)
inline bool typeKeys(const QString& chord)
{
    QStringList modifiers = chord.split(QLatin1Char('+'));
    const QString key = modifiers.takeLast();
    QStringList args;
    if (!modifiers.isEmpty()) args << QStringLiteral("keydown") << modifiers.join(QLatin1Char('+'));
    args << QStringLiteral("key") << key;
    if (!modifiers.isEmpty()) args << QStringLiteral("keyup") << modifiers.join(QLatin1Char('+'));
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Types a plain key that no test binds and waits until the window got it, so
// that every event of the keys typed before it has been handled.
inline bool flushKeys(CKeyRecordingWidget& widget)
{
    const int before = widget.pressCount(Qt::Key_Z);
    if (!typeKeys(QStringLiteral("z"))) return false;
    return QTest::qWaitFor([&] { return widget.pressCount(Qt::Key_Z) > before; }, 10000);
}
