/*
 * Checks how a frameless window is dragged by the mouse and kept on the monitors. The static
 * functions come first: outerBoundary turns monitor rectangles into the edges that stop a window,
 * and limitMove applies a monitor layout to one requested move. The later tests drive the whole
 * handler, first with mouse events sent directly to a window and then with the real pointer of an
 * X server. They use a 200 x 100 window and a layout supplied by the test, so the expected
 * positions follow from simple sums.
 */
#include "ui/windows/helpers/win_util/CMoveEventHandler.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <memory>

using Monitors = std::vector<QRect>;
// Lets QtTest carry a monitor list in a data column, as limitMove_data does. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Monitors)

namespace {

// Edges are inclusive: kA ends at x = 1279 and y = 799, and its neighbours start at x = 1280
// without a gap. kTallBesideA reaches down to y = 1023.
const QRect kA(0, 0, 1280, 800);
const QRect kBesideA(1280, 0, 1280, 800);
const QRect kTallBesideA(1280, 0, 1280, 1024);

// A frameless window made movable, with the monitor layout given by the test.
std::unique_ptr<QWidget> movableWindow(const Monitors& monitors, bool freeMove, const QPoint& pos)
{
    // Without a frame, pos() is also the corner of the contents, so pointer offsets and window
    // positions can be compared directly.
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    window->setFixedSize(200, 100);
    window->move(pos);
    CWinUtil::makeWidgetMovable(window.get(), freeMove);
    // makeWidgetMovable leaves its handler as a child of the window, which is how it is found
    // here. The real monitors are then replaced by a copy of the test's list, held by the lambda
    // for as long as the handler keeps it.
    auto* handler = window->findChild<CMoveEventHandler*>();
    Q_ASSERT(handler);
    handler->setMonitorGeometries([monitors] { return monitors; });
    return window;
}

// sendEvent delivers at once, so the caller can check the position on the next line. The local
// point is worked out from where the window is now, because it changes as the window moves. For a
// move, button is NoButton and buttons tells what is held down.
void send(QWidget* window, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(window->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Waits for the command to end. It is false as well when xdotool cannot be started, since execute
// then returns a negative number.
bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

} // namespace

class TestMoveEventHandler : public QObject
{
    Q_OBJECT

private slots:
    void touchingMonitorsShareNoEdge()
    {
        // Side by side the two form one rectangle of 2560 x 800. The edges where they touch vanish
        // and the two top and two bottom edges merge into one each, leaving four. farSide marks
        // the bottom or right edge, whose fixed coordinate is the last pixel inside.
        const auto edges = CMoveEventHandler::outerBoundary({kA, kBesideA});
        QCOMPARE(int(edges.size()), 4);
        for (const auto& edge : edges) {
            if (edge.horizontal) {
                QCOMPARE(edge.start, 0);
                QCOMPARE(edge.end, 2559);
                QCOMPARE(edge.fixed, edge.farSide ? 799 : 0);
            } else {
                QCOMPARE(edge.fixed, edge.farSide ? 2559 : 0);
                QCOMPARE(edge.line, QLineF(edge.fixed, 0, edge.fixed, 799));
            }
        }
    }

    void unequalMonitorsKeepTheStepOfTheBoundary()
    {
        // B is taller: its left edge below A stays, A's right edge goes entirely.
        const auto edges = CMoveEventHandler::outerBoundary({kA, kTallBesideA});
        // Six edges remain: the shared top, the left of A, the bottom of A, the 224 pixels of B's
        // left side from y = 800 to 1023, the bottom of B and its right side.
        bool stepSide = false;
        bool stepBottom = false;
        for (const auto& edge : edges) {
            // B covers the full height of A, so nothing of A's right edge at x = 1279 may be left
            // to stop a window.
            QVERIFY(!(edge.fixed == 1279 && !edge.horizontal));
            stepSide |= !edge.horizontal && !edge.farSide && edge.fixed == 1280 && edge.start == 800 && edge.end == 1023;
            stepBottom |= edge.horizontal && edge.farSide && edge.fixed == 799 && edge.start == 0 && edge.end == 1279;
        }
        QVERIFY(stepSide);
        QVERIFY(stepBottom);
        QCOMPARE(int(edges.size()), 6);
    }

    void limitMove_data()
    {
        QTest::addColumn<Monitors>("monitors");
        QTest::addColumn<QPoint>("last");
        QTest::addColumn<QPoint>("requested");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("inside") << Monitors{kA} << QPoint(100, 100) << QPoint(300, 200) << QPoint(300, 200);
        // The window is 200 wide, so its last allowed x is 1280 - 200 = 1080. Only that axis is
        // cut; y still goes to 150.
        QTest::newRow("against the right edge") << Monitors{kA} << QPoint(1000, 100) << QPoint(1200, 150)
                                                << QPoint(1080, 150);
        QTest::newRow("against the top-left corner") << Monitors{kA} << QPoint(10, 10) << QPoint(-50, -20)
                                                     << QPoint(0, 0);
        QTest::newRow("across touching monitors") << Monitors{kA, kBesideA} << QPoint(1000, 100)
                                                  << QPoint(1500, 120) << QPoint(1500, 120);
        // The top edge runs across both monitors: y stops at 0 while x passes from one to the
        // other.
        QTest::newRow("along the top of the pair") << Monitors{kA, kBesideA} << QPoint(1000, 10)
                                                   << QPoint(1500, -40) << QPoint(1500, 0);
        // At y = 900 the window is below A, so B's left side stops it at x = 1280. In the row
        // after this one, left could first go only 120 pixels but up can go 200; at y = 700 the
        // window ends at 799, just within A, and x = 1200 is free.
        QTest::newRow("stopped by the step") << Monitors{kA, kTallBesideA} << QPoint(1400, 900)
                                             << QPoint(1200, 900) << QPoint(1280, 900);
        // The larger allowed move (up) goes first; from there the way left is open.
        QTest::newRow("round the step") << Monitors{kA, kTallBesideA} << QPoint(1400, 900)
                                        << QPoint(1200, 700) << QPoint(1200, 700);
        // The second monitor begins at y = 200, but the window covers only y 60 to 159 there. A's
        // right edge is still open to the outside at that height and stops it.
        QTest::newRow("beside a lower monitor") << Monitors{kA, QRect(1280, 200, 1280, 800)} << QPoint(1000, 50)
                                                << QPoint(1200, 60) << QPoint(1080, 60);
        // An empty list means no limits at all, not a window that cannot move.
        QTest::newRow("no monitors known") << Monitors{} << QPoint(0, 0) << QPoint(-500, -500) << QPoint(-500, -500);
    }

    void limitMove()
    {
        QFETCH(Monitors, monitors);
        QFETCH(QPoint, last);
        QFETCH(QPoint, requested);
        QFETCH(QPoint, expected);
        QCOMPARE(CMoveEventHandler::limitMove(last, requested, QSize(200, 100), monitors), expected);
    }

    void dragFollowsThePointerAndSlidesAlongTheEdge()
    {
        auto window = movableWindow({kA}, false, QPoint(100, 100));
        // The press fixes the grip at (10, 20) inside the window. Each later position is the
        // pointer minus that grip, so (310, 220) leads to (300, 200).
        send(window.get(), QEvent::MouseButtonPress, QPoint(110, 120), Qt::LeftButton, Qt::LeftButton);
        send(window.get(), QEvent::MouseMove, QPoint(310, 220), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window->pos(), QPoint(300, 200));
        // The pointer asks for x = 1390 and the edge allows 1080, while y follows to 300. The next
        // move keeps the pointer beyond the edge and changes y alone, which shows that a blocked
        // axis does not hold up the other.
        send(window.get(), QEvent::MouseMove, QPoint(1400, 320), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window->pos(), QPoint(1080, 300));
        send(window.get(), QEvent::MouseMove, QPoint(1400, 420), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window->pos(), QPoint(1080, 400));
        send(window.get(), QEvent::MouseButtonRelease, QPoint(1400, 420), Qt::LeftButton, Qt::NoButton);
    }

    void dragCrossesTouchingMonitors()
    {
        auto window = movableWindow({kA, kBesideA}, false, QPoint(1000, 100));
        send(window.get(), QEvent::MouseButtonPress, QPoint(1010, 110), Qt::LeftButton, Qt::LeftButton);
        send(window.get(), QEvent::MouseMove, QPoint(1510, 110), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window->pos(), QPoint(1500, 100));
        // With a grip of (10, 10) this asks for (1800, -110); the top edge brings y back to 0.
        send(window.get(), QEvent::MouseMove, QPoint(1810, -100), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window->pos(), QPoint(1800, 0));
    }

    void freeDragLeavesTheMonitors()
    {
        // With freeMove set the monitor list has no effect: (-400, 2000) minus the grip of (10,
        // 10) is taken as it is, far outside kA.
        auto window = movableWindow({kA}, true, QPoint(100, 100));
        send(window.get(), QEvent::MouseButtonPress, QPoint(110, 110), Qt::LeftButton, Qt::LeftButton);
        send(window.get(), QEvent::MouseMove, QPoint(-400, 2000), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window->pos(), QPoint(-410, 1990));
    }

    void otherButtonsDoNotDrag()
    {
        auto window = movableWindow({kA}, false, QPoint(100, 100));
        // The right button stays held during the move, so the test shows that it is the left
        // button that starts a drag, not just any pressed one.
        send(window.get(), QEvent::MouseButtonPress, QPoint(110, 110), Qt::RightButton, Qt::RightButton);
        send(window.get(), QEvent::MouseMove, QPoint(400, 400), Qt::NoButton, Qt::RightButton);
        QCOMPARE(window->pos(), QPoint(100, 100));
    }

    // The same with the real pointer of the X server.
    void pointerDragOnTheDisplay()
    {
        // xdotool moves the pointer of an X server, so other platforms, such as offscreen, skip
        // this test.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        const QRect screen(0, 0, 1920, 1080);
        auto window = movableWindow({screen}, false, QPoint(100, 100));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The position must have settled before the pointer goes to (150, 150), which is counted
        // on to lie inside the window.
        QTRY_COMPARE(window->pos(), QPoint(100, 100));

        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("150")}));
        // A right-button drag leaves the window where it is; had it moved, the left
        // press below would miss the window.
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("3")}));
        // xdotool numbers the buttons as X does: 3 is the right one, 1 the left.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400")}));
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("150")}));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("350"), QStringLiteral("250")}));
        // These events come back through the X server some time later, so the position is awaited,
        // for up to 10 seconds. The grip is (50, 50), hence (350, 250) gives (300, 200).
        QTRY_COMPARE_WITH_TIMEOUT(window->pos(), QPoint(300, 200), 10000);
        // Beyond the right edge: stops there, still follows downwards.
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("1900"), QStringLiteral("450")}));
        // The pointer asks for x = 1850, but 1920 - 200 = 1720 is the limit; y goes to 450 - 50 =
        // 400.
        QTRY_COMPARE_WITH_TIMEOUT(window->pos(), QPoint(1720, 400), 10000);
        // The button state belongs to the X server, not to this process, so it has to be released
        // here or it would stay pressed after the test.
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }
};

QTEST_MAIN(TestMoveEventHandler)
#include "test_move_event_handler.moc"
