#pragma once
// The real X pointer, moved and clicked through xdotool (XTEST), so widgets get
// the enter, leave, hover, press and release events a person's mouse makes.
// Positions are the program's logical global coordinates; X counts device pixels.
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace PN::Test {

inline bool xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

inline bool movePointer(const QPoint& globalPos)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return xdotool({QStringLiteral("mousemove"), QString::number(qRound(globalPos.x() * ratio)),
                    QString::number(qRound(globalPos.y() * ratio))});
}

inline bool movePointerTo(const QWidget* widget, const QPoint& localPos)
{
    return movePointer(widget->mapToGlobal(localPos));
}

inline bool movePointerToCentre(const QWidget* widget)
{
    return movePointerTo(widget, widget->rect().center());
}

inline bool pressButton(int button = 1)
{
    return xdotool({QStringLiteral("mousedown"), QString::number(button)});
}

inline bool releaseButton(int button = 1)
{
    return xdotool({QStringLiteral("mouseup"), QString::number(button)});
}

inline bool clickButton(int button = 1)
{
    return xdotool({QStringLiteral("click"), QString::number(button)});
}

// Somewhere no test window covers.
inline bool parkPointer()
{
    return movePointer(QPoint(5, 5));
}

} // namespace PN::Test
