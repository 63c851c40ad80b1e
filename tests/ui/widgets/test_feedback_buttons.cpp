// Feedback buttons under a private X server, pressed with the real pointer.
#include "XPointer.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CFeedbackSvgWidget.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/widgets/UiPalette.h"

#include <QHBoxLayout>
#include <QTest>
#include <QToolTip>

using namespace PN::Test;
using namespace PN::Ui;

namespace {

// Counts the style changes a widget goes through.
class StyleChangeCounter : public QObject
{
public:
    // Read directly by the test. It only grows, so a test takes a snapshot and compares later
    // values with that.
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends this event to a polished widget when its style sheet is replaced, so a rebuild
        // shows up here even if the text came out the same.
        if (event->type() == QEvent::StyleChange)
            ++count;
        // False passes the event on, so the watched widget still restyles itself as it would
        // without the counter.
        return false;
    }
};

// A row of three buttons in a layout, the middle one under test.
struct Row
{
    // Declared first because the initialisers below take its address. As the parent it also
    // deletes the layout and the buttons, so the raw pointers need no cleanup.
    QWidget window;
    QHBoxLayout* layout = new QHBoxLayout(&window);
    CFeedbackButton* left = new CFeedbackButton(&window, QStringLiteral("Left"), 14);
    CFeedbackButton* middle;
    CFeedbackButton* right = new CFeedbackButton(&window, QStringLiteral("Right"), 14);

    // The window takes ownership of the button, which must therefore be allocated with new.
    // Geometry is settled only once the window is exposed, so callers wait for that before
    // measuring.
    explicit Row(CFeedbackButton* button)
        : middle(button)
    {
        button->setParent(&window);
        layout->addWidget(left);
        layout->addWidget(middle);
        layout->addWidget(right);
        // Well away from (5, 5), where parkPointer() leaves the pointer, so no button starts out
        // hovered.
        window.move(200, 200);
        window.show();
    }
};

} // namespace

// Each test builds its own widgets, moves the real pointer where it needs one, and then polls with
// the QTRY macros, because X events arrive through the event loop some time after xdotool has
// returned. Checks that follow directly on a setter use plain QCOMPARE, since those effects must
// be there at once.
class TestFeedbackButtons : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // the next window does not open under the pointer.
    void cleanup() { QVERIFY(parkPointer()); }

    void defaultStyleSheet()
    {
        // With no colours given, the sheet has neither a hover nor a pressed block, and the text
        // colour is the word black.
        CFeedbackButton button;
        QCOMPARE(button.styleSheet(),
                 QStringLiteral("CFeedbackButton{color:black;background-color:transparent;font-size:10px;"
                                "border-radius: 3px;}"));
    }

    void fullStyleSheetInOrder()
    {
        // The font size 0 comes out as 10px, the same as the default, and with the last argument 0
        // the sheet has no border-radius rule. The three blocks must come in the order normal,
        // hover, pressed.
        CFeedbackButton button(nullptr, QStringLiteral("Start"), 0, Qt::white, kGreen, kGreenLight, kGreenDark, 0);
        button.setItalic(true);
        QCOMPARE(button.styleSheet(),
                 QStringLiteral("CFeedbackButton{color:#ffffff;background-color:#40a06b;font-size:10px;"
                                "font-style:italic;}CFeedbackButton:hover{background-color:#60c08b;}"
                                "CFeedbackButton:pressed{background-color:#2b7f51;}"));
        button.setFontSize(16);
        // An invalid colour brings back the default black, while the size set just before stays in
        // the same sheet.
        button.setTextColor(QColor());
        QVERIFY(button.styleSheet().startsWith(
            QStringLiteral("CFeedbackButton{color:black;background-color:#40a06b;font-size:16px;")));
    }

    void sameColourRebuildsOnce()
    {
        CFeedbackButton button;
        button.ensurePolished();   // before polishing, a style sheet is only stored
        StyleChangeCounter counter;
        // Installed after polishing, so that the style events of the polishing itself are not
        // counted.
        button.installEventFilter(&counter);
        button.setBackgroundColor(kRed);
        // A snapshot instead of a fixed 1, so the test does not depend on how many events a single
        // rebuild causes.
        const int afterFirst = counter.count;
        QVERIFY(afterFirst > 0);
        button.setBackgroundColor(kRed);
        // This and the next two calls repeat values the button already has: no hover colour, 10px,
        // not italic. None of them may cause another rebuild.
        button.setHoverColor(QColor());
        button.setFontSize(10);
        button.setItalic(false);
        QCOMPARE(counter.count, afterFirst);
    }

    void pressShrinksWithoutMovingNeighbours()
    {
        Row row(new CFeedbackButton(nullptr, QStringLiteral("Press me"), 14, Qt::white, kGreen, kGreenLight, kGreenDark));
        // The layout has placed the buttons by now, so the rectangles read next are the final
        // resting ones.
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        const QRect before = row.middle->geometry();
        const QRect leftBefore = row.left->geometry();
        const QRect rightBefore = row.right->geometry();

        QVERIFY(movePointerToCentre(row.middle));
        // The press must wait for this, or it could reach the X server before the button has seen
        // the pointer enter.
        QTRY_VERIFY(row.middle->underMouse());
        QVERIFY(pressButton());
        QTRY_VERIFY(row.middle->isDown());
        // One pixel less each way, so a button of 90 by 30 would become 89 by 29. The top left
        // corner stays, so the change shows at the right and bottom edges only.
        QCOMPARE(row.middle->size(), before.size() - QSize(1, 1));
        QCOMPARE(row.middle->pos(), before.topLeft());
        QCOMPARE(row.left->geometry(), leftBefore);
        QCOMPARE(row.right->geometry(), rightBefore);

        QVERIFY(releaseButton());
        QTRY_VERIFY(!row.middle->isDown());
        QCOMPARE(row.middle->size(), before.size());
        // Polled, which also runs the event loop, so a layout pass still pending after the release
        // is done before the neighbours are compared.
        QTRY_COMPARE(row.left->geometry(), leftBefore);
        QCOMPARE(row.right->geometry(), rightBefore);
        // Fixed at its first press's size from now on.
        QCOMPARE(row.middle->minimumSize(), before.size());
        QCOMPARE(row.middle->maximumSize(), before.size());
    }

    void enterShowsTooltipAndHand()
    {
        Row row(new CFeedbackButton(nullptr, QStringLiteral("Sync")));
        // This button has a caption, so the text becomes the accessible description. A button
        // without a caption gets it as the accessible name, as emptyTooltipStillChangesCursor()
        // checks.
        row.middle->setAccessibilityText(QStringLiteral("Synchronise now"));
        QCOMPARE(row.middle->accessibleDescription(), QStringLiteral("Synchronise now"));
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        QVERIFY(movePointerToCentre(row.middle));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Synchronise now"));
        QCOMPARE(row.middle->cursor().shape(), Qt::PointingHandCursor);
        // 50 pixels past the right edge of the window, so the pointer leaves the button and the
        // window together.
        QVERIFY(movePointer(row.window.mapToGlobal(QPoint(row.window.width() + 50, 0))));
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(row.middle->cursor().shape(), Qt::ArrowCursor);
    }

    void emptyTooltipStillChangesCursor()
    {
        Row row(new CFeedbackButton);
        row.middle->setAccessibilityText(QStringLiteral("Close"));   // no text: the accessible name
        QCOMPARE(row.middle->accessibleName(), QStringLiteral("Close"));
        // Empties the tooltip text again, leaving the hover with nothing to show.
        row.middle->setAccessibilityText(QString());
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        QVERIFY(movePointerToCentre(row.middle));
        // The hand cursor proves that the enter event was handled. Only after that does the
        // missing tooltip in the next line mean anything.
        QTRY_COMPARE(row.middle->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!QToolTip::isVisible());
    }

    // One row per change: the state moved to, then what the button shows.
    void stateTable_data()
    {
        // The states are applied in order to a fresh button, and the other columns describe it
        // after the last one. The rows named "2 to" rely on a new button being in state 2.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("hover");
        QTest::addColumn<bool>("dots");
        QTest::addColumn<bool>("stateIcon");
        QTest::newRow("2 normal") << QList<int>{2} << true << kGreen << kGreenLight << false << false;
        // darker(125) divides the HSV value by 1.25. The green #40a06b has the value 160 and so
        // becomes 128.
        QTest::newRow("2 to 1 dimmed") << QList<int>{1} << true << kGreen.darker(125) << kGreenLight.darker(125)
                                       << false << false;
        // Disabling swaps the background for the pale colour but leaves the hover colour in the
        // sheet as it was.
        QTest::newRow("2 to 0 disabled") << QList<int>{0} << false << kGreenPale << kGreenLight << false << true;
        QTest::newRow("2 to 3 busy") << QList<int>{3} << false << kGreenPale << kGreenLight << true << true;
        QTest::newRow("3 to 2 normal") << QList<int>{3, 2} << true << kGreen << kGreenLight << false << false;
        // The hover shade stays dimmed from state 1, since state 3 replaces only the background.
        // The dots do not run here, unlike when state 3 is entered from 2.
        QTest::newRow("1 to 3 no dots") << QList<int>{1, 3} << false << kGreenPale << kGreenLight.darker(125)
                                        << false << true;
        QTest::newRow("0 to 3 keeps look") << QList<int>{0, 3} << false << kGreenPale << kGreenLight << false
                                           << true;
        QTest::newRow("3 to 0 stops dots") << QList<int>{3, 0} << false << kGreenPale << kGreenLight << false
                                           << true;
        // The dimmed shade is worked out from the normal green, not from the pale one on show in
        // state 0.
        QTest::newRow("0 to 1 dimmed") << QList<int>{0, 1} << true << kGreen.darker(125) << kGreenLight.darker(125)
                                       << false << false;
    }

    void stateTable()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, enabled);
        QFETCH(QColor, background);
        QFETCH(QColor, hover);
        QFETCH(bool, dots);
        QFETCH(bool, stateIcon);
        CStateFeedbackButton button(nullptr, QStringLiteral("Add Entry"), 14, Qt::white, kGreen, kGreenLight,
                                    kGreenDark);
        button.setDisabledBackgroundColor(kGreenPale);
        button.setIconFile(QStringLiteral(":/res/images/login_dialog/tick.svg"));
        button.setStateIconFile(QStringLiteral(":/res/images/common/triangle-icon-down.svg"));
        // The key identifies the icon's contents. Taken before any state change, it tells later
        // whether the normal icon or the state icon is showing.
        const qint64 normalIcon = button.icon().cacheKey();
        for (int state : states)
            button.setState(state);
        QCOMPARE(button.state(), states.last());
        QCOMPARE(button.isEnabled(), enabled);
        QVERIFY2(button.styleSheet().contains(QStringLiteral("background-color:%1;").arg(background.name())),
                 qPrintable(button.styleSheet()));
        QVERIFY2(button.styleSheet().contains(QStringLiteral(":hover{background-color:%1;}").arg(hover.name())),
                 qPrintable(button.styleSheet()));
        QCOMPARE(button.isDotsTimerActive(), dots);
        QCOMPARE(button.icon().cacheKey() != normalIcon, stateIcon);
        QCOMPARE(button.text().startsWith(QStringLiteral("Add Entry")), true);
        // In state 3 the caption always carries a suffix, even in the rows where the dots timer is
        // not running.
        QCOMPARE(button.text() == QStringLiteral("Add Entry"), states.last() != 3);
    }

    void busyDotsKeepLength()
    {
        CStateFeedbackButton button(nullptr, QStringLiteral("Adding"), 14, Qt::white, kGreen, kGreenLight, kGreenDark);
        button.setState(3);
        // Six letters plus a suffix of three characters make nine. Spaces stand in for the missing
        // dots, so the length stays the same through the cycle.
        QCOMPARE(button.text(), QStringLiteral("Adding.  "));
        const QStringList cycle{QStringLiteral("Adding.. "), QStringLiteral("Adding..."), QStringLiteral("Adding   "),
                                QStringLiteral("Adding.  ")};
        // Starting from one dot the suffix goes to two, three, none and back to one. Each step is
        // awaited in turn, so a skipped or swapped one fails.
        for (const QString& expected : cycle) {
            QTRY_COMPARE_WITH_TIMEOUT(button.text(), expected, 5000);
            QCOMPARE(button.text().length(), 9);
        }
        // A new caption restarts at one dot.
        button.setText(QStringLiteral("Saving"));
        // Compared without waiting: the new caption must get its suffix at once, not at the next
        // timer tick.
        QCOMPARE(button.text(), QStringLiteral("Saving.  "));
        button.setState(2);
        QCOMPARE(button.text(), QStringLiteral("Saving"));
        QVERIFY(button.isEnabled());
        QVERIFY(button.styleSheet().contains(QStringLiteral("background-color:%1;").arg(kGreen.name())));
        QVERIFY(!button.isDotsTimerActive());
    }

    // A button switched to another family while normal comes back from busy in
    // that family, all three shades.
    void familySwitchSurvivesBusy()
    {
        CStateFeedbackButton button(nullptr, QStringLiteral("Start Tracking"), 14, Qt::white, kGreen, kGreenLight,
                                    kGreenDark);
        button.setDisabledBackgroundColor(kGreenPale);
        // Set while the button is normal, so these three colours become the ones to return to. The
        // constructor's greens must not come back after state 3.
        button.setBackgroundColor(kRed);
        button.setHoverColor(kRedLight);
        button.setPressedColor(kRedDark);
        button.setState(3);
        button.setState(2);
        QCOMPARE(button.backgroundColor(), kRed);
        QCOMPARE(button.hoverColor(), kRedLight);
        QCOMPARE(button.pressedColor(), kRedDark);
        button.setState(1);
        // State 1 dims the pressed shade as well, which the state table does not check.
        QCOMPARE(button.pressedColor(), kRedDark.darker(125));
    }

    // In states 0 and 3 the pointer changes nothing and a press does not shrink.
    void inactiveStatesIgnorePointer()
    {
        auto* button = new CStateFeedbackButton(nullptr, QStringLiteral("Start"), 14, Qt::white, kGreen);
        button->setMinimumSize(120, 30);   // the busy dots must not resize it
        button->setAccessibilityText(QStringLiteral("Start tracking"));
        Row row(button);
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        button->setState(3);
        QTRY_VERIFY(button->width() >= 120);
        const QSize before = button->size();
        QVERIFY(movePointerToCentre(button));
        // The button is disabled in state 3, so this confirms that the pointer really is over it
        // before the press.
        QTRY_VERIFY(button->underMouse());
        QVERIFY(pressButton());
        QTest::qWait(200);   // nothing to await: the point is that nothing happens
        QCOMPARE(button->size(), before);
        QVERIFY(!QToolTip::isVisible());
        // The X server keeps a button held until it is released, so a missing release would carry
        // over into the next test.
        QVERIFY(releaseButton());
    }

    void svgWidgetShowsTooltipAtOnce()
    {
        QWidget window;
        auto* svg = new CFeedbackSvgWidget(QStringLiteral(":/res/images/login_dialog/tick.svg"), &window);
        svg->setGeometry(20, 20, 24, 18);
        svg->setToolTip(QStringLiteral("Remembered"));
        window.resize(100, 80);
        window.move(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(movePointerToCentre(svg));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Remembered"));
        QCOMPARE(svg->cursor().shape(), Qt::ArrowCursor);
        // Inside the 100 by 80 window but outside the icon, which covers x 20 to 43 and y 20 to
        // 37.
        QVERIFY(movePointerTo(&window, QPoint(90, 70)));
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

// Widgets need the QApplication this creates. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestFeedbackButtons)
#include "test_feedback_buttons.moc"
