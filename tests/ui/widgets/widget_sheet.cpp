// Renders the common widgets in their states into one PNG per group, for a
// person to look at: pendulo-widget-sheet OUTPUT_DIR (run under an X server;
// QT_SCALE_FACTOR=2 for the high-DPI look).
#include "ui/widgets/CComboBox.h"
#include "ui/widgets/CDurationEdit.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CLoginDropDownList.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/widgets/CSidebarButton.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/widgets/CTextEdit.h"
#include "ui/widgets/CTipLabel.h"
#include "ui/widgets/CToolTip.h"
#include "ui/widgets/UiPalette.h"
#include "ui/windows/review_window/CGalleryWidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QTest>

using namespace PN::Ui;

namespace {

// Draws groups of widgets on the real screen and stores pictures of them as PNG files. main() sets
// the output directory first, because the group functions build their file paths from it. Each
// group then builds a window, shows it, brings its widgets into the wanted state, grabs the screen
// and deletes the window. The windows open at the same position, so one must be gone before the
// next is grabbed. The order of the groups does not matter otherwise.
QString s_outputDir;

// Grabs the screen area under the widget instead of rendering the widget itself, so the picture
// holds whatever is visible there. The window must therefore already be shown, and nothing else
// may cover it.
void save(QWidget* widget, const QString& name)
{
    // qWait() keeps the event loop running, so pending paint and style events are handled before
    // the grab.
    QTest::qWait(150);
    const QPixmap shot = widget->screen()->grabWindow(0, widget->x(), widget->y(), widget->frameGeometry().width(),
                                                      widget->frameGeometry().height());
    const QString path = QDir(s_outputDir).filePath(name + QStringLiteral(".png"));
    shot.save(path);
    qInfo("%s", qPrintable(path));
}

QLabel* caption(const QString& text)
{
    // Made without a parent; the layout it is added to hands it to the window, which then deletes
    // it.
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #686868; font-size: 11px;"));
    return label;
}

QWidget* makeWindow(const QString& title)
{
    auto* window = new QWidget;
    window->setWindowTitle(title);
    window->setStyleSheet(QStringLiteral("QWidget#sheet { background: #f7f7f7; }"));
    // The style rule above selects by this object name, so the background applies to the window
    // and not to its child widgets.
    window->setObjectName(QStringLiteral("sheet"));
    // Without a frame the frame geometry equals the widget's own geometry, and no title bar gets
    // into the picture.
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->move(40, 40);
    return window;
}

// Puts captions in rows 0 and 2 and the matching buttons in rows 1 and 3. The first pair of rows
// shows one button in four states, the second shows colour variants, a held button and a text-only
// one.
void buttons()
{
    QWidget* window = makeWindow(QStringLiteral("Buttons"));
    auto* grid = new QGridLayout(window);
    grid->setSpacing(14);
    const char* names[] = {"state 0 disabled", "state 1 dimmed", "state 2 normal", "state 3 busy"};
    // The state number is also the caption index and the grid column: state 3 takes names[3],
    // "state 3 busy", and lands in column 3. A new state needs a new entry in names.
    for (int state = 0; state < 4; ++state) {
        auto* button = new CStateFeedbackButton(window, QStringLiteral("Start Tracking"), 14, Qt::white, kGreen,
                                                kGreenLight, kGreenDark);
        button->setDisabledBackgroundColor(kGreenPale);
        button->setFixedSize(150, 36);
        button->setState(state);
        grid->addWidget(caption(QString::fromLatin1(names[state])), 0, state);
        grid->addWidget(button, 1, state);
    }
    auto* stop = new CFeedbackButton(window, QStringLiteral("Stop Tracking"), 14, Qt::white, kRed, kRedLight, kRedDark);
    stop->setFixedSize(150, 36);
    auto* offline = new CFeedbackButton(window, QStringLiteral("Sync offline data"), 14, Qt::white, kOrange,
                                        kOrangeLight, kOrangeDark);
    offline->setFixedSize(150, 36);
    auto* pressed = new CFeedbackButton(window, QStringLiteral("Pressed"), 14, Qt::white, kGreen, kGreenLight,
                                        kGreenDark);
    pressed->setFixedSize(150, 36);
    auto* link = new CFeedbackButton(window, QStringLiteral("Forgot password?"), 13, kGreenDark);
    link->setItalic(true);
    grid->addWidget(caption(QStringLiteral("red family")), 2, 0);
    grid->addWidget(caption(QStringLiteral("orange family")), 2, 1);
    grid->addWidget(caption(QStringLiteral("pressed (1 px smaller)")), 2, 2);
    grid->addWidget(caption(QStringLiteral("text only, italic")), 2, 3);
    grid->addWidget(stop, 3, 0);
    grid->addWidget(offline, 3, 1);
    grid->addWidget(pressed, 3, 2);
    grid->addWidget(link, 3, 3);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("window not shown");
    // The press is sent straight to the button and no release follows, so the button is still held
    // down when save() grabs the window. It comes after the window is shown because the global
    // position depends on where the window is.
    const QPoint centre = pressed->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, pressed->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pressed, &press);
    save(window, QStringLiteral("widgets-buttons"));
    delete window;
}

// Shows two notification panels and a tool tip in one picture. It does its own grab instead of
// calling save(), because the tip is a separate window that can reach beyond the sheet.
void tipAndPanels()
{
    QWidget* window = makeWindow(QStringLiteral("Panels"));
    window->resize(520, 260);
    auto* success = new CNotificationPanel(window, 80);
    auto* error = new CNotificationPanel(window, 60);
    auto* below = new QWidget(window);
    below->setGeometry(0, 120, 520, 60);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("window not shown");
    success->showSuccess(QStringLiteral("The project \"Website\" was created."), 60000);
    error->showError(QStringLiteral("<b>Server</b> said: wrong password"), 60000);
    for (CNotificationPanel* panel : {success, error}) {
        // Pausing and then jumping to 1000 ms puts both panels at the same animation step on every
        // run, however fast the machine is.
        panel->animationGroup()->pause();
        panel->animationGroup()->setCurrentTime(1000);
    }
    // Done after the jump in time, so that no position set by the animation can undo this move.
    error->move(0, 100);
    CToolTip::showText(window->mapToGlobal(QPoint(40, 190)), QStringLiteral("Ctrl+Meta+R is taken by another program"),
                       window);
    // The palette is taken, changed and set back while the tip is already up, so the picture shows
    // a visible tip taking on the new text colour.
    QPalette red = CToolTip::palette();
    red.setColor(QPalette::ToolTipText, kRed);
    CToolTip::setPalette(red);
    QTest::qWait(150);
    // Smallest rectangle that holds both windows. The sheet starts at (40, 40), so the tip's
    // anchor (40, 190) inside it is (80, 230) on the screen, and a long tip may pass the right
    // edge of the sheet.
    const QRect area = window->frameGeometry().united(CToolTip::currentTip()->frameGeometry());
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    shot.save(QDir(s_outputDir).filePath(QStringLiteral("widgets-panels-and-tip.png")));
    // The tip is taken down at once so that it cannot show up in the picture of the next group.
    CToolTip::currentTip()->hideTipImmediately();
    delete window;
}

// Takes two pictures of the same window: first the edits at rest with one focused, then the window
// together with the open drop-down list.
void edits()
{
    QWidget* window = makeWindow(QStringLiteral("Edits"));
    auto* grid = new QGridLayout(window);
    grid->setSpacing(10);
    // The widgets here have no parent at first. Adding them to the grid makes them children of the
    // window, so deleting the window deletes them too.
    auto* empty = new CLoginLineEdit;
    empty->setPlaceholderText(QStringLiteral("E-mail"));
    empty->setIcon(QStringLiteral(":/res/images/login_dialog/tick.svg"));
    empty->setFixedSize(300, 50);
    auto* focused = new CLoginLineEdit;
    focused->setText(QStringLiteral("ada@example.com"));
    focused->setIcon(QStringLiteral(":/res/images/login_dialog/tick.svg"));
    focused->setFixedSize(300, 50);
    auto* text = new CTextEdit;
    text->setPlaceholderText(QStringLiteral("What are you working on?"));
    text->setProperty("placeholderTextColor", QColor(0x9a, 0x9a, 0x9a));
    text->setFixedSize(300, 60);
    auto* duration = new CDurationEdit;
    duration->setMinutes(95);
    duration->setFixedSize(90, 30);
    auto* one = new CLoginDropDownList;
    one->setItems({QStringLiteral("ada@example.com")});
    one->setFixedSize(300, 46);
    auto* three = new CLoginDropDownList;
    three->setItems({QStringLiteral("ada@example.com"), QStringLiteral("bob@example.com"),
                     QStringLiteral("cy@example.com")});
    three->setFixedSize(300, 46);
    grid->addWidget(caption(QStringLiteral("login edit, empty")), 0, 0);
    grid->addWidget(empty, 1, 0);
    grid->addWidget(caption(QStringLiteral("login edit, focused")), 0, 1);
    grid->addWidget(focused, 1, 1);
    grid->addWidget(caption(QStringLiteral("text edit, placeholder")), 2, 0);
    grid->addWidget(text, 3, 0);
    grid->addWidget(caption(QStringLiteral("duration edit")), 2, 1);
    grid->addWidget(duration, 3, 1);
    grid->addWidget(caption(QStringLiteral("drop-down, one address (filled in)")), 4, 0);
    grid->addWidget(one, 5, 0);
    grid->addWidget(caption(QStringLiteral("drop-down, three addresses")), 4, 1);
    grid->addWidget(three, 5, 1);
    // Row 6 holds no widget. Its 170 pixels keep space free under the drop-downs for the list
    // opened later.
    grid->setRowMinimumHeight(6, 170);
    window->show();
    // Keyboard focus only shows in an active window, so being exposed is not enough here; the code
    // waits for activation before it sets the focus.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window not shown");
    focused->focusEdit();
    save(window, QStringLiteral("widgets-edits"));
    three->showPopup();
    QTest::qWait(200);
    // The list of a combo box opens in a top-level window of its own. view()->window() finds it,
    // and its frame is needed to work out the area to grab.
    QWidget* popup = three->comboBox()->view()->window();
    const QRect area = window->frameGeometry().united(popup->frameGeometry());
    window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QDir(s_outputDir).filePath(QStringLiteral("widgets-drop-down-open.png")));
    // Closes the list before the window that owns the combo box is deleted.
    three->comboBox()->hidePopup();
    delete window;
}

// Shows a selected and an unselected sidebar button side by side on a dark background.
void sidebar()
{
    QWidget* window = makeWindow(QStringLiteral("Sidebar"));
    // Replaces the style sheet set by makeWindow(). The rules choose an opacity from the buttons'
    // hover and selected properties: 0.53 at rest, 0.8 when hovered but not selected, 1.0 when
    // selected. The qproperty- prefix writes the value to the button's own opacity property.
    window->setStyleSheet(QStringLiteral(
        "#sheet { background: #2f3b35; } #c_sidebarButton { qproperty-opacity: 0.53; color: white; }"
        "#c_sidebarButton[hover=\"true\"][selected=\"false\"] { qproperty-opacity: 0.8; }"
        "#c_sidebarButton[selected=\"true\"] { qproperty-opacity: 1.0; background: #40a06b; }"
        "QLabel { color: white; }"));
    auto* row = new QHBoxLayout(window);
    const QStringList captions{QStringLiteral("Projects"), QStringLiteral("Manual Time Entries")};
    // The bound must match the number of captions, since at(i) needs a valid index. Only the first
    // button is selected, and the second has a caption long enough to try the eliding in a button
    // 90 pixels wide.
    for (int i = 0; i < 2; ++i) {
        auto* button = new CSidebarButton;
        button->setFixedSize(90, 80);
        button->setSvgIcon(QStringLiteral(":/res/images/login_dialog/tick.svg"), QSize(24, 18));
        button->setTextElideMode(Qt::ElideRight);
        button->setText(captions.at(i));
        if (i == 0)
            button->select();
        row->addWidget(button);
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("window not shown");
    save(window, QStringLiteral("widgets-sidebar"));
    delete window;
}

QImage screenImage(const QColor& colour, const QString& text)
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(200);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Builds a new window for one, two and three pictures, as the layout under test depends on how
// many there are.
void gallery()
{
    for (int count = 1; count <= 3; ++count) {
        QWidget* window = makeWindow(QStringLiteral("Gallery"));
        window->resize(219, 132);
        auto* view = new QGraphicsView(window);
        view->setGeometry(0, 0, 219, 132);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* gallery = new CGalleryWidget(view, window);
        QList<QImage> shots;
        const QColor colours[] = {kGreen, kOrange, kRed};
        // The camera picture counts as one of the total, so only count - 1 screens are made. With
        // count 3 the screens are green "1" and orange "2" and the camera picture is red; with
        // count 1 there is no screen and the camera picture is green.
        for (int i = 0; i < count - 1; ++i)
            shots.append(screenImage(colours[i], QString::number(i + 1)));
        gallery->setImages(shots, screenImage(colours[count - 1], QStringLiteral("cam")));
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("window not shown");
        QTest::qWait(100);
        save(window, QStringLiteral("widgets-gallery-%1").arg(count));
        delete window;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current directory. The argument is decoded with
    // the locale's encoding, as command line bytes arrive in it.
    s_outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Creates missing parent directories as well, and also succeeds when the directory already
    // exists.
    QDir().mkpath(s_outputDir);
    buttons();
    tipAndPanels();
    edits();
    sidebar();
    gallery();
    return 0;
}
