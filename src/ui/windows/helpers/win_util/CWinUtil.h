#pragma once
// Static helpers shared by the windows and widgets: style classes and dynamic
// style properties, popup flags, fade-out, dragging frameless windows, a
// synthetic click, the avatar's circular mask, fitting, child walks, the one
// log line of every shown or closed window, and the restart question.
#include "ui/windows/CAbstractWindowManager.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>

class QImage;
class QLabel;
class QMessageBox;
class QObject;
class QPropertyAnimation;
class QWidget;

class CWinUtil
{
public:
    CWinUtil() = delete;

    static void setDropShadowPopup(QWidget* widget);

    // Style classes live in the dynamic property "StyleClass" (a string list).
    static bool hasStyleClass(QWidget* widget, const QString& styleClass);
    static void addStyleClass(QWidget* widget, const QString& styleClass);
    // Sets a dynamic property and re-polishes, so style-sheet rules on it apply at once.
    static void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);
    static void repolishWidget(QWidget* widget);
    static void adjustParentLayout(QWidget* widget);

    // Not started; owned by the widget.
    static QPropertyAnimation* createFadeOutAnimation(QWidget* widget);
    // Lets the window be dragged with the left button anywhere on it; unless
    // freeMove is set, it stays within the monitors.
    static void makeWidgetMovable(QWidget* widget, bool freeMove = false);
    // Press at (1, 1) now, release 100 ms later.
    static void simulateMouseClick(QWidget* widget);
    // Replaces the alpha channel of a square image by an anti-aliased disc.
    static void makeCircleMask(QImage& image);
    // Depth first, pre-order, widgets only.
    static void forEachChildWidget(QObject* parent, const std::function<void(QWidget*)>& callback);
    static void fitLabelWidthToText(QLabel* label);
    static QPoint fitRectIntoPrimaryScreen(const QRect& rect);

    static QString windowLogName(WindowType windowType, const QVariant& param);
    static void logWindowEvent(const QString& action, WindowType windowType, const QVariant& param);

    // Asks whether to restart now; on yes starts a new copy of the program and quits.
    static void promptRestart(const QString& reason);

    // The fonts the windows name, Roboto as the family of every text that names
    // none, and the shared style sheet; before the first window is made.
    static void applyApplicationLook();
    // A message box in the windows' look: our icon, and centred on (and owned
    // by) the parent's window; no parent gives the active window.
    static void prepareMessageBox(QMessageBox& box, QWidget* parent);
};
