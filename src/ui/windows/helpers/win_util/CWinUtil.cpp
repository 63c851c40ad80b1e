/*
 * Collects static helpers for windows: style properties, moving and placing, simulated clicks,
 * round image masks, log names, message boxes and the application's look. They keep no state of
 * their own here; what has to last is stored on the widget as a property or as a child object that
 * is deleted with it. Message boxes pass through prepareMessageBox, which attaches the filter that
 * narrows and centres them once shown. Round masks are computed for one quarter from exact pixel
 * coverage and mirrored to the others.
 */
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include "core/common/Helpers.h"
#include "core/logging/Log.h"
#include "ui/windows/helpers/win_util/CMoveEventHandler.h"
#include "ui/windows/helpers/win_util/ProgramPalette.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QPointingDevice>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// A dynamic property holding a string list, which style sheet selectors can match.
const char* const kStyleClassProperty = "StyleClass";

// Centres a message box over its parent's window when it is shown, inside the
// available area of that screen, and no wider than that window: a box sizes
// itself for the screen, so its long texts would spill past a narrow window.
class CBoxCentring : public QObject
{
public:
    // A child of the box it watches, so the plain pointer stays valid for as long as the filter
    // lives.
    explicit CBoxCentring(QWidget* box) : QObject(box), m_box(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_box)
            return false;
        // The centring waits for the next turn of the event loop, when the box has its final size.
        // The timer is bound to this object, so a box deleted before then is not touched.
        if (event->type() == QEvent::Resize)
            fitWidth();
        else if (event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { centre(); });
        return false;
    }

private:
    void fitWidth()
    {
        const QWidget* parent = m_box->parentWidget();
        QLayout* layout = m_box->layout();
        if (!parent || !layout)
            return;
        // The window borders count towards the parent's width but not towards setFixedSize, so
        // they are taken off the limit: a 400 pixel parent frame and 10 pixels of borders leave
        // 390. The box's minimum width wins if it is larger.
        const int frameExtra = m_box->frameGeometry().width() - m_box->width();
        const int limit = std::max(parent->window()->frameGeometry().width() - frameExtra,
                                   m_box->minimumSizeHint().width());
        // Narrowing needs a layout that can tell its new height, or wrapped text would be cut off.
        // This test also ends the recursion, as setFixedSize below causes another resize event.
        if (m_box->width() <= limit || !layout->hasHeightForWidth())
            return;
        m_box->setFixedSize(limit, layout->totalHeightForWidth(limit));
    }

    void centre()
    {
        const QWidget* parent = m_box->parentWidget();
        if (!parent)
            return;
        QRect frame = m_box->frameGeometry();
        frame.moveCenter(parent->window()->frameGeometry().center());
        if (const QScreen* screen = parent->screen()) {
            const QRect area = screen->availableGeometry();
            // The left limit is applied last, so a box wider than the screen keeps its left side
            // visible. The + 1 is there because QRect's right() is the last pixel inside: on 0 to
            // 1919, a 400 pixel box goes no further than 1520.
            frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
            frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
        }
        m_box->move(frame.topLeft());
    }

    QWidget* m_box;
};

// Area of the unit square [a, a+1] x [b, b+1] inside the disc of radius r at the origin.
double squareCoverage(int a, int b, double r)
{
    // Expects a square that the circle cuts, with a and b not negative; squareAlpha sorts out the
    // others. The area is that under the arc and above the row b, with the height capped at 1.
    const double r2 = r * r;
    auto primitive = [r, r2](double x) {   // integral of sqrt(r^2 - x^2)
        // Rounding can put x slightly beyond r; without the limits here the square root and the
        // arcsine would give NaN.
        const double inner = std::max(0.0, r2 - x * x);
        return 0.5 * (x * std::sqrt(inner) + r2 * std::asin(std::clamp(x / r, -1.0, 1.0)));
    };
    const double outerRow = double(b + 1);
    // Up to x1 the arc runs above the square, so the column is full there. It is moved right only
    // if the arc crosses the outer row within this square.
    double x1 = double(a);
    if (outerRow <= r) {
        const double crossing = std::sqrt(r2 - outerRow * outerRow);
        if (crossing >= a && crossing <= a + 1)
            x1 = crossing;
    }
    // The right end is where the arc drops to the row b, or the square's own side if that comes
    // first.
    const double x2 = std::min(std::sqrt(std::max(0.0, r2 - double(b) * b)), double(a + 1));
    // Full columns first, then the area under the arc less the part below row b. For a = 0, b = 0,
    // r = 1 this is a quarter disc, 0.785.
    return (x1 - a) + (primitive(x2) - primitive(x1)) - b * (x2 - x1);
}

int squareAlpha(int a, int b, double r)
{
    const double r2 = r * r;
    int outside = 0;
    int inside = 0;
    // Looks at the four corners. The comparisons are strict, so a corner exactly on the circle
    // counts as neither and the square gets the exact calculation.
    for (int dx = 0; dx <= 1; ++dx) {
        for (int dy = 0; dy <= 1; ++dy) {
            const double x = a + dx;
            const double y = b + dy;
            const double d2 = x * x + y * y;
            outside += d2 > r2 ? 1 : 0;
            inside += d2 < r2 ? 1 : 0;
        }
    }
    if (outside == 4)
        return 0;
    if (inside == 4)
        return 255;
    // A coverage of 0.785 gives an alpha of 200. The clamp catches rounding just outside 0 to 1.
    return std::clamp(qRound(squareCoverage(a, b, r) * 255), 0, 255);
}

void setAlpha(QImage& image, int x, int y, int alpha)
{
    // The circle is sized by the width alone, so in an image lower than it is wide some of its
    // rows fall outside.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Replaces the top byte and keeps the colour; it relies on 32 bit ARGB pixels, which
    // makeCircleMask ensures first.
    line[x] = (quint32(alpha) << 24) | (line[x] & 0x00ffffffu);
}

QString mainWindowLogName(const QVariant& param)
{
    // No parameter means no particular page; a value that is not a number or not listed below is
    // logged as unknown.
    if (param.isNull())
        return QStringLiteral("main window");
    bool ok = false;
    const int page = param.toInt(&ok);
    QString pageName = QStringLiteral("unknown");
    if (ok && page == qToUnderlying(MainWindowPage::ProjectList))
        pageName = QStringLiteral("profile");
    else if (ok && page == qToUnderlying(MainWindowPage::ManualTimeEntry))
        pageName = QStringLiteral("manual time entry");
    else if (ok && page == qToUnderlying(MainWindowPage::CreateProject))
        pageName = QStringLiteral("create project");
    return QStringLiteral("main window (%1 page)").arg(pageName);
}

QString activityWindowLogName(const QVariant& param)
{
    if (param.isNull())
        return QStringLiteral("update activity description dialog");
    bool ok = false;
    // A failed conversion yields 0, which could equal a real reason; hence each test below also
    // checks ok.
    const auto reason = ActivityPopupReason(param.toInt(&ok));
    if (ok && reason == ActivityPopupReason::TrackingStart)
        return QStringLiteral("update activity description dialog at tracking start");
    if (ok && reason == ActivityPopupReason::HotkeyOrMenu)
        return QStringLiteral("update activity description dialog invoked via hotkey");
    if (ok && reason == ActivityPopupReason::Reminder)
        return QStringLiteral("update activity description reminder dialog");
    if (ok && reason == ActivityPopupReason::TrackingStopWithoutDescription)
        return QStringLiteral("update activity description dialog at tracking stop when description empty");
    return QStringLiteral("update activity description dialog (unknown reason)");
}

} // namespace

void CWinUtil::setDropShadowPopup(QWidget* widget)
{
    Q_ASSERT(widget);
    // The flags are added to those already set. Changing them hides a visible window in Qt, so
    // this belongs before show().
    widget->setWindowFlags(widget->windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
}

bool CWinUtil::hasStyleClass(QWidget* widget, const QString& styleClass)
{
    Q_ASSERT(widget);
    return widget->property(kStyleClassProperty).toStringList().contains(styleClass, Qt::CaseSensitive);
}

void CWinUtil::addStyleClass(QWidget* widget, const QString& styleClass)
{
    Q_ASSERT(widget);
    // Read, extended and written back, because property() returns a copy. The widget is not
    // restyled here; one already on screen needs repolishWidget to show the new class.
    QStringList classes = widget->property(kStyleClassProperty).toStringList();
    classes.append(styleClass);
    widget->setProperty(kStyleClassProperty, classes);
}

void CWinUtil::setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    Q_ASSERT(widget);
    widget->setProperty(name, value);
    // Style sheet rules that depend on a property are not evaluated again when it changes, so the
    // widget would keep its old look.
    repolishWidget(widget);
}

void CWinUtil::repolishWidget(QWidget* widget)
{
    Q_ASSERT(widget);
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
}

void CWinUtil::adjustParentLayout(QWidget* widget)
{
    Q_ASSERT(widget);
    // Goes from the inside out, so each parent fits itself to children that already have their new
    // size, and stops at the window.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        parent->adjustSize();
        if (parent->isWindow())
            break;
    }
}

QPropertyAnimation* CWinUtil::createFadeOutAnimation(QWidget* widget)
{
    Q_ASSERT(widget);
    // Owned by the widget and returned without being started: the caller starts it and connects to
    // its end. The property affects only top-level windows.
    auto* animation = new QPropertyAnimation(widget, "windowOpacity", widget);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(600);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    return animation;
}

void CWinUtil::makeWidgetMovable(QWidget* widget, bool freeMove)
{
    Q_ASSERT(widget);
    // The widget owns the handler. With freeMove it is not held within the monitors.
    widget->installEventFilter(new CMoveEventHandler(widget, freeMove));
}

void CWinUtil::simulateMouseClick(QWidget* widget)
{
    Q_ASSERT(widget);
    const QPointF local(1, 1);
    const QPointF global = widget->mapToGlobal(QPointF(1, 1));
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();

    // Entering comes first, so that the widget is in its hovered state when the press arrives, as
    // with a real mouse.
    QEnterEvent enter(local, local, global, device);
    QCoreApplication::sendEvent(widget, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier, device);
    QCoreApplication::sendEvent(widget, &press);
    // Lets the pressed look be painted before the release follows 100 ms later.
    QCoreApplication::processEvents();

    // Tied to the widget: if it is deleted within the delay, the release and leave events are not
    // sent. Positions are captured by value because the locals are gone by then.
    QTimer::singleShot(100, widget, [widget, local, global, device] {
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier, device);
        QCoreApplication::sendEvent(widget, &release);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
        QCoreApplication::processEvents();
    });
}

void CWinUtil::makeCircleMask(QImage& image)
{
    // The colour channels are kept as they are: that needs straight (not premultiplied) alpha.
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    // The middle falls between two pixels for an even width and on a pixel for an odd one. With 4,
    // a runs over 0 and 1 and fills columns 2, 3 and 1, 0; with 5, it runs from 0 to 2 and both
    // halves share column 2.
    const int w = image.width();
    const double r = w / 2.0;
    const int h = w / 2;
    const bool odd = (w % 2) != 0;
    // Only the lower right quarter is calculated; the same alpha goes to its three mirror images.
    for (int b = 0; b < r; ++b) {
        for (int a = 0; a < r; ++a) {
            const int alpha = squareAlpha(a, b, r);
            const int right = h + a;
            const int left = odd ? h - a : h - 1 - a;
            const int lower = h + b;
            const int upper = odd ? h - b : h - 1 - b;
            setAlpha(image, right, lower, alpha);
            setAlpha(image, left, lower, alpha);
            setAlpha(image, right, upper, alpha);
            setAlpha(image, left, upper, alpha);
        }
    }
}

void CWinUtil::forEachChildWidget(QObject* parent, const std::function<void(QWidget*)>& callback)
{
    Q_ASSERT(parent);
    // A widget is handed over before its own children. Objects that are not widgets are skipped
    // with all below them. The callback must not add or delete children, as the live list is being
    // walked.
    for (QObject* child : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            callback(widget);
            forEachChildWidget(widget, callback);
        }
    }
}

void CWinUtil::fitLabelWidthToText(QLabel* label)
{
    Q_ASSERT(label);
    // A fixed width does not follow later changes, so this has to be called again after a new text
    // or font.
    label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(label->text()));
}

QPoint CWinUtil::fitRectIntoPrimaryScreen(const QRect& rect)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rect.topLeft();
    const QRect area = screen->availableGeometry();
    int x = rect.left();
    // Both right() values are inclusive, so the plain difference keeps the width: on a screen
    // ending at 1919, a 200 pixel wide rectangle at 1800 moves to 1720.
    if (area.right() < rect.right())
        x = area.right() - (rect.right() - rect.left());
    else if (rect.left() < area.left())
        x = area.left();
    int y = rect.top();
    if (area.bottom() < rect.bottom())
        y = area.bottom() - (rect.bottom() - rect.top());
    else if (rect.top() < area.top())
        y = area.top();
    return QPoint(x, y);
}

QString CWinUtil::windowLogName(WindowType windowType, const QVariant& param)
{
    switch (windowType) {
    case WindowType::MainWindow: return mainWindowLogName(param);
    case WindowType::ActivityPopup: return activityWindowLogName(param);
    case WindowType::Reminder: return QStringLiteral("update activity description reminder dialog");
    case WindowType::Login: return QStringLiteral("login dialog");
    case WindowType::Tour: return QStringLiteral("tour dialog");
    case WindowType::SnapshotReview: return QStringLiteral("review window");
    case WindowType::TrayWindow: return QStringLiteral("system tray window");
    case WindowType::About: return QStringLiteral("about dialog");
    case WindowType::Preferences: return QStringLiteral("preferences");
    default: return QStringLiteral("unknown window");
    }
}

void CWinUtil::logWindowEvent(const QString& action, WindowType windowType, const QVariant& param)
{
    // Both values are filled in at once, so a percent sign in the action is not taken for a
    // placeholder.
    logInfo(QStringLiteral("%1 %2").arg(action, windowLogName(windowType, param)));
}

void CWinUtil::promptRestart(const QString& reason)
{
    QMessageBox box;
    prepareMessageBox(box, nullptr);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Pendulo"));
    box.setText(QCoreApplication::translate("CWinUtil",
        "%1\n\nIn order for changes to take effect you need to restart the app.\n\n"
        "Would you like to restart it now?").arg(reason));
    // The buttons must exist before button() can return them for their new texts.
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("CWinUtil", "Yes, Restart Now"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("CWinUtil", "No, I'll Do It Later"));
    // Closing the box counts as declining, so only the Yes button leads to a restart.
    if (box.exec() != QMessageBox::Yes)
        return;

    // The new copy waits for this process to end before it takes over.
    qputenv("PN_WAIT_UNTIL_PENDULO_DIES_HARD", "1");
    // The new process inherits the environment, so the variable has to be set before this. quit()
    // only asks the event loop to end.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, QString());
    QCoreApplication::quit();
}

void CWinUtil::applyApplicationLook()
{
    for (const char* font : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Light.ttf", ":/fonts/Lato-Regular.ttf"}) {
        // A font that cannot be loaded is logged and the start goes on.
        if (QFontDatabase::addApplicationFont(QLatin1StringView(font)) < 0)
            logWarning(QStringLiteral("Failed to load the font %1").arg(QLatin1StringView(font)));
    }
    // Texts whose window names no family (message boxes, strips, menus) would
    // otherwise come out in the desktop's font.
    QFont font = QApplication::font();
    // Only the family is replaced; the desktop's size stays.
    font.setFamily(QStringLiteral("Roboto"));
    QApplication::setFont(font);
    // The program's own complete palette, whatever the desktop's theme offers;
    // its selection and focus colour (the style's focus frames take the
    // highlight) is the palette's green.
    PN::Ui::installProgramPalette();
    qApp->setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/default.qss"))));
    // Every window and box takes this one icon. 128 px covers title bars and
    // switchers at both scales; the 512 px image took several milliseconds to
    // decode for each window, and went to the X server as a 1 MB property.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/app_icon_128.png")));
}

void CWinUtil::prepareMessageBox(QMessageBox& box, QWidget* parent)
{
    // There may be no active window either; the box then stays without a parent and Qt places it.
    if (!parent)
        parent = QApplication::activeWindow();
    if (parent) {
        // The flags are passed on because setParent without them would turn the box into an
        // embedded child of the window instead of a dialog.
        box.setParent(parent->window(), box.windowFlags());
        // The box sizes itself to its texts while it is shown, after Qt centred
        // it: centred again once it has its size.
        auto* centring = new CBoxCentring(&box);
        box.installEventFilter(centring);
    }
    QIcon icon;
    icon.addFile(QStringLiteral(":/res/app_icon_128.png"), QSize(64, 64));
    // At double scale, 64 x 64 needs 128 pixels, just what the image has.
    box.setIconPixmap(icon.pixmap(QSize(64, 64)));
}
