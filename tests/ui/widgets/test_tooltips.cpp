// Tooltips that show at once, and the program's own tooltip window.
#include "support/LogCapture.h"
#include "XPointer.h"
#include "ui/widgets/CFeedbackLabel.h"
#include "ui/widgets/CTipLabel.h"
#include "ui/widgets/CToolTip.h"
#include "ui/widgets/CTooltipShowFilter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QToolTip>

using namespace PN::Test;

namespace {

// A window at a requested place on the screen, so that the fixed global positions the cases use,
// such as (450, 350), fall within its 300 by 120 area.
struct Window
{
    QWidget window;
    Window()
    {
        window.resize(300, 120);
        window.move(400, 300);
        window.show();
    }
};

} // namespace

// Two separate systems are tested. CFeedbackLabel and CTooltipShowFilter bring up Qt's own
// QToolTip, while CToolTip manages a CTipLabel window of its own. The cases on the latter call
// showText and then inspect the object from currentTip().
class TestTooltips : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. The pointer and both kinds of
    // tip are shared by the whole process, so one left over would be taken for the next case's
    // own.
    void init()
    {
        QVERIFY(parkPointer());
        QToolTip::hideText();
        if (CToolTip::currentTip())
            CToolTip::currentTip()->hideTipImmediately();
        // Waits until no tip is current, since a hidden tip may go away only in a later turn of
        // the event loop.
        QTRY_VERIFY(!CToolTip::currentTip());
    }

    void labelShowsAtOnceAndHidesOnLeave()
    {
        Window w;
        auto* label = new CFeedbackLabel(&w.window);
        label->setText(QStringLiteral("Worked today"));
        label->setGeometry(20, 20, 150, 30);
        label->setToolTip(QStringLiteral("Time worked since midnight"));
        label->show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(movePointerToCentre(label));
        // No usual wake-up delay: visible well before it would be.
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Time worked since midnight"));
        // The label covers x from 20 to 169 and y from 20 to 49, so this point is off the label
        // but still inside the window.
        QVERIFY(movePointerTo(&w.window, QPoint(250, 100)));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void filterGivesAnyWidgetTheSame()
    {
        Window w;
        auto* plain = new QLabel(QStringLiteral("Project"), &w.window);
        plain->setGeometry(20, 60, 150, 30);
        plain->setToolTip(QStringLiteral("Owned by you"));
        CTooltipShowFilter filter;
        plain->installEventFilter(&filter);
        plain->show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(movePointerToCentre(plain));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Owned by you"));
        // Every event goes on: the label still got its enter.
        QVERIFY(plain->underMouse());
    }

    void expiryByLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("displayTime");
        QTest::addColumn<int>("expected");
        // A display time of -1 asks for the time worked out from the text length.
        QTest::newRow("short, default") << 20 << -1 << 10000;
        QTest::newRow("100 characters") << 100 << -1 << 10000;
        // The 50 characters beyond the first 100 add 2000 ms, which is 40 ms each. At exactly 100
        // nothing is added yet.
        QTest::newRow("150 characters") << 150 << -1 << 12000;
        // A given time is used as it is, however long the text.
        QTest::newRow("given time") << 150 << 700 << 700;
    }

    void expiryByLength()
    {
        QFETCH(int, length);
        QFETCH(int, displayTime);
        QFETCH(int, expected);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The expiry is set while the tip shows: between these two.
        const QDeadlineTimer earliest(expected);
        CToolTip::showText(QPoint(450, 350), QString(length, QLatin1Char('x')), &w.window, QRect(), displayTime);
        const QDeadlineTimer latest(expected);
        CTipLabel* tip = CToolTip::currentTip();
        QVERIFY(tip);
        // Compared as a fixed point in time, because the remaining time would shrink while the
        // checks run.
        const qint64 expiry = tip->expireDeadline().deadlineNSecs();
        QVERIFY2(expiry >= earliest.deadlineNSecs() && expiry <= latest.deadlineNSecs(),
                 qPrintable(QStringLiteral("%1 ms left of %2").arg(tip->expireDeadline().remainingTime()).arg(expected)));
    }

    void expiresAndSameTipKeepsItsTimer()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QString text = QStringLiteral("Press Ctrl+Meta+R to reject");
        CToolTip::showText(QPoint(450, 350), text, &w.window, QRect(), 1500);
        // A QPointer turns null when the tip is deleted, so the end of the tip can be watched
        // without touching a dead object.
        QPointer<CTipLabel> tip = CToolTip::currentTip();
        QVERIFY(tip && tip->isVisible());
        QCOMPARE(tip->objectName(), QStringLiteral("qtooltip_label"));
        const QDeadlineTimer deadline = tip->expireDeadline();
        // Lets some time pass, so that a timer started again would show a later deadline.
        QTest::qWait(20);
        // The position differs by a pixel or two, but text, widget and rectangle are the same.
        // This counts as the same tip, and its first deadline must stay to the nanosecond.
        CToolTip::showText(QPoint(452, 351), text, &w.window, QRect(), 1500);
        QCOMPARE(CToolTip::currentTip(), tip.data());
        QCOMPARE(tip->expireDeadline().deadlineNSecs(), deadline.deadlineNSecs());

        // Another text reuses the window and starts the time again.
        CToolTip::showText(QPoint(452, 351), QStringLiteral("Another hint"), &w.window, QRect(), 1500);
        QCOMPARE(CToolTip::currentTip(), tip.data());
        // With new text the same 1500 ms are counted from the later call, so the deadline moves
        // on.
        QVERIFY(tip->expireDeadline().deadlineNSecs() > deadline.deadlineNSecs());
        QCOMPARE(tip->text(), QStringLiteral("Another hint"));
        QTRY_VERIFY_WITH_TIMEOUT(tip.isNull(), 10000);
    }

    void emptyTextHidesAfterDelay()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        CToolTip::showText(QPoint(450, 350), QStringLiteral("Shortcut taken"), &w.window);
        QPointer<CTipLabel> tip = CToolTip::currentTip();
        QVERIFY(tip && tip->isVisible());
        QElapsedTimer clock;
        clock.start();
        CToolTip::hideText();
        // The call only starts the delay: the tip is marked as hiding but stays on screen until
        // the delay is over.
        QVERIFY(tip->isHiding());
        QVERIFY(tip->isVisible());
        QTRY_VERIFY(tip.isNull());
        QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
        // No tip and no text: nothing is made.
        CToolTip::hideText();
        QVERIFY(!CToolTip::currentTip());
    }

    void placement_data()
    {
        QTest::addColumn<int>("fromRight");   // distance of the position from the screen's right edge
        QTest::addColumn<bool>("toTheLeft");
        QTest::newRow("middle of the screen") << 900 << false;
        QTest::newRow("near the right edge") << 10 << true;
    }

    void placement()
    {
        QFETCH(int, fromRight);
        QFETCH(bool, toTheLeft);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QRect screen = w.window.screen()->geometry();
        // QRect::right() is the last pixel inside, so 1 is added to measure from the edge itself.
        // On a screen 1000 wide starting at 0, a distance of 10 gives x = 990.
        const QPoint pos(screen.right() + 1 - fromRight, screen.top() + 200);
        CToolTip::showText(pos, QStringLiteral("A hint of some length"), &w.window);
        CTipLabel* tip = CToolTip::currentTip();
        QVERIFY(tip);
        // Usually the tip opens 2 right of and 16 below the position. Where it would cross the
        // right edge, it moves left by its own width and 4 more: a tip 120 wide at x = 990 goes to
        // 868.
        if (toTheLeft)
            QCOMPARE(tip->pos(), QPoint(pos.x() + 2 - tip->width() - 4, pos.y() + 16));
        else
            QCOMPARE(tip->pos(), pos + QPoint(2, 16));
        QVERIFY(screen.contains(tip->geometry()));
    }

    void nearTheBottomOpensAbove()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QRect screen = w.window.screen()->geometry();
        // Five pixels above the last row, so the usual offset of 16 would already leave the
        // screen.
        const QPoint pos(screen.left() + 300, screen.bottom() - 5);
        CToolTip::showText(pos, QStringLiteral("Near the bottom"), &w.window);
        CTipLabel* tip = CToolTip::currentTip();
        QVERIFY(tip);
        // The tip ends 8 pixels above the position, since 16 - 24 = -8. With y = 900 and a height
        // of 20 its top is at 872.
        QCOMPARE(tip->pos(), QPoint(pos.x() + 2, pos.y() + 16 - tip->height() - 24));
    }

    void rectWithoutWidgetRefused()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        CToolTip::showText(QPoint(450, 350), QStringLiteral("Hint"), &w.window, QRect(0, 0, 50, 50));
        CTipLabel* tip = CToolTip::currentTip();
        QVERIFY(tip);
        // Created after the tip is shown, so that the count covers the refused call.
        LogCapture log;
        tip->setTipRect(nullptr, QRect(0, 0, 10, 10));
        QCOMPARE(log.count(QStringLiteral("CToolTip::setTipRect: Cannot pass null widget if rect is set")), 1);
        // The refused call changes nothing: both the rectangle and the widget from showText stay
        // in place.
        QCOMPARE(tip->tipRect(), QRect(0, 0, 50, 50));
        QCOMPARE(tip->tipWidget(), &w.window);
    }

    void clickClosesAtOnce()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        CToolTip::showText(w.window.mapToGlobal(QPoint(20, 20)), QStringLiteral("Hint"), &w.window);
        QPointer<CTipLabel> tip = CToolTip::currentTip();
        QVERIFY(tip);
        // Moves the pointer away from where the tip opens, so the click goes to the window
        // beneath.
        QVERIFY(movePointerTo(&w.window, QPoint(200, 100)));
        QVERIFY(clickButton());
        // Deleted or merely hidden both count as closed. The null test comes first, as a deleted
        // tip cannot be asked whether it is visible.
        QTRY_VERIFY(tip.isNull() || !tip->isVisible());
    }

    void paletteRecoloursVisibleTip()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        CToolTip::showText(QPoint(450, 350), QStringLiteral("Shortcut is taken"), &w.window);
        CTipLabel* tip = CToolTip::currentTip();
        QVERIFY(tip);
        // Kept so that it can be put back at the end, as the palette belongs to CToolTip as a
        // whole and would colour later tips too.
        const QPalette before = CToolTip::palette();
        QPalette red = before;
        red.setColor(QPalette::ToolTipText, Qt::red);
        CToolTip::setPalette(red);
        // The tip already on screen takes the new colour without another showText.
        QCOMPARE(tip->palette().color(QPalette::ToolTipText), QColor(Qt::red));
        QCOMPARE(CToolTip::palette().color(QPalette::ToolTipText), QColor(Qt::red));
        // The painted text is red now.
        const QImage image = tip->grab().toImage();
        bool hasRed = false;
        for (int y = 0; y < image.height() && !hasRed; ++y)
            for (int x = 0; x < image.width() && !hasRed; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed glyph edges are blends, so a nearly pure red pixel is enough, and both
                // loops stop at the first one.
                hasRed = c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        QVERIFY(hasRed);
        // The application's own tooltips keep theirs.
        QVERIFY(QToolTip::palette().color(QPalette::ToolTipText) != QColor(Qt::red));
        CToolTip::setPalette(before);
    }
};

QTEST_MAIN(TestTooltips)
#include "test_tooltips.moc"
