#pragma once
// The program's own tooltip, with a palette that can change at run time without
// touching the application's tooltips (the shortcut editor's red hints).
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;
class CTipLabel;

class CToolTip
{
public:
    static void showText(const QPoint& globalPos, const QString& text, QWidget* w = nullptr);
    // rect: leaving it (in w's coordinates) hides the tip; displayTime -1: by length.
    static void showText(const QPoint& globalPos, const QString& text, QWidget* w, const QRect& rect,
                         int displayTime = -1);
    static void hideText() { showText(QPoint(), QString()); }
    static QPalette palette();
    static void setPalette(const QPalette& palette);

    // The current tip window, null when none.
    static CTipLabel* currentTip();
};
