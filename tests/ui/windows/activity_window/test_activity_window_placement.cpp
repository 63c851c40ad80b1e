// Where the activity popup opens and what it saves when moved, on two monitors
// of Qt's offscreen platform: a 1920 x 1080 primary and one left of and above
// it (negative coordinates).
#include "ActivityWindowFixture.h"
#include "core/settings/SettingIds.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QScreen>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

// Lists the screens in Qt's own order, so that a position in this vector is the number saved as
// ActivityDialogScreenNumber: 0 for the primary, 1 for the monitor on the left. init hands this
// function to the fixture as its source of monitors.
std::vector<QRect> qtScreens()
{
    std::vector<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects.push_back(screen->geometry());
    return rects;
}

// QRect counts its edges inclusively: right() and bottom() are 1919 and 1079 here. kLeft covers x
// -1280 to -1 and y -200 to 599, so it touches the primary at x = 0.
const QRect kPrimary(0, 0, 1920, 1080);
const QRect kLeft(-1280, -200, 1280, 800);

} // namespace

// QtTest runs init and cleanup round each test function, and round each data row of clampToScreen,
// so every case gets a new fixture and log and no window is carried over from the case before.
class TestActivityWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstRunCentresAtTheTop();
    void moveSavesOnceAfterTheLastMoveAndReopensThere();
    void savedIndexOutOfRangeOpensOnTheFirstMonitor();
    void staysInsideAMonitorAtNegativeCoordinates();
    void clampToScreen_data();
    void clampToScreen();

private:
    // Both settings are written before show, because the popup takes its place from them when it
    // opens. relative is a fraction of the monitor's size measured from its top-left corner, and
    // screen may be an index that does not exist.
    void showAt(const QPointF& relative, int screen)
    {
        m_f->setting(Settings::ActivityDialogLastPosition)->setValue(relative);
        m_f->setting(Settings::ActivityDialogScreenNumber)->setValue(screen);
        QVERIFY(m_f->show(24));
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
    }

    // Where the user drags it: the contents' corner, as the window reports moves.
    void moveTo(const QPoint& corner)
    {
        // setGeometry places the contents, whereas move would place the frame. The size is passed
        // unchanged, so this is purely a change of position.
        CActivityWindow* window = m_f->window.get();
        window->setGeometry(QRect(corner, window->size()));
    }

    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<ActivityWindowFixture> m_f;
};

void TestActivityWindowPlacement::initTestCase()
{
    // The expected coordinates in the tests rest on these two screens in this order. A failure
    // here makes QtTest skip the remaining test functions, so a wrong platform setup shows up once
    // and not as many odd positions.
    QCOMPARE(qtScreens(), (std::vector<QRect>{kPrimary, kLeft}));
}

void TestActivityWindowPlacement::init()
{
    // The log has to exist before the fixture: firstRunCentresAtTheTop looks for a message that is
    // already written by the time init ends.
    m_log = std::make_unique<LogCapture>();
    m_f = std::make_unique<ActivityWindowFixture>(&qtScreens);
    m_f->tracking->requestStart(m_f->projectId, QString());
}

void TestActivityWindowPlacement::cleanup()
{
    // Reverse order of init, so the log is still capturing while the fixture is torn down.
    m_f.reset();
    m_log.reset();
}

void TestActivityWindowPlacement::firstRunCentresAtTheTop()
{
    QVERIFY(m_log->count(QStringLiteral("Relative coordinates are null, assigning default values")) >= 1);
    QVERIFY(m_f->show(24));
    CActivityWindow* window = m_f->window.get();
    // The contents are centred horizontally, so a width of 400 gives x = 760. The y value is the
    // height the frame adds to the contents, which puts the top of the frame at the top of the
    // monitor when all of that height lies above them.
    QCOMPARE(window->geometry().topLeft(),
             QPoint((1920 - window->width()) / 2, window->frameGeometry().height() - window->height()));
}

void TestActivityWindowPlacement::moveSavesOnceAfterTheLastMoveAndReopensThere()
{
    CActivityWindow* window = m_f->window.get();
    // The spy is connected before the popup is shown, so a save made while it opens would be
    // counted too.
    QSignalSpy saved(m_f->app.manager->settingList().get(), &CAbstractSettingList::settingChanged);
    const auto savesOfPosition = [&saved] {
        int n = 0;
        for (const auto& args : saved)
            n += args.at(0).value<Settings::Id>() == Settings::ActivityDialogLastPosition ? 1 : 0;
        return n;
    };
    QVERIFY(m_f->show(24));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(400);
    QCOMPARE(savesOfPosition(), 0);   // placing the popup at its show is not a move

    // Three moves in quick succession stand for one drag. No save may have happened 100 ms after
    // the last one, then exactly one follows, and the further 400 ms would reveal a late save
    // belonging to an earlier move.
    moveTo(QPoint(100, 100));
    moveTo(QPoint(400, 300));
    moveTo(QPoint(960, 540));
    QTest::qWait(100);
    QCOMPARE(savesOfPosition(), 0);
    QTRY_COMPARE(savesOfPosition(), 1);
    QTest::qWait(400);
    QCOMPARE(savesOfPosition(), 1);
    // 960 / 1920 and 540 / 1080 both give 0.5: the last of the three places is the one stored.
    QCOMPARE(m_f->setting(Settings::ActivityDialogLastPosition)->value().toPointF(), QPointF(0.5, 0.5));
    QCOMPARE(m_f->setting(Settings::ActivityDialogScreenNumber)->value().toInt(), 0);

    // The popup must be hidden before it is shown again, so that the second show has to place it
    // from the saved values.
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(m_f->show(24));
    QCOMPARE(window->geometry().topLeft(), QPoint(960, 540));
}

void TestActivityWindowPlacement::savedIndexOutOfRangeOpensOnTheFirstMonitor()
{
    // With two monitors the valid indexes are 0 and 1. Index 2 falls back to the primary, where a
    // quarter of 1920 x 1080 is (480, 270); on the left monitor the same fraction would give
    // (-960, 0).
    showAt(QPointF(0.25, 0.25), 2);
    QCOMPARE(m_f->window->geometry().topLeft(), QPoint(480, 270));
}

void TestActivityWindowPlacement::staysInsideAMonitorAtNegativeCoordinates()
{
    CActivityWindow* window = m_f->window.get();
    // 0.99 of the left monitor is about x = -13, y = 592, only a few pixels from its right and
    // bottom edges. The popup has to be pulled back to fit, and must not spill over into the
    // primary.
    showAt(QPointF(0.99, 0.99), 1);
    // The frame is only known once the window exists; its contents stay inside.
    const QRect inside = window->geometry();
    QVERIFY2(kLeft.contains(inside), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inside.x()).arg(inside.y())
                                                    .arg(inside.width()).arg(inside.height())));

    // Moved there by the user, the place is saved relative to that monitor.
    moveTo(QPoint(-640, 200));
    // The offscreen platform may still nudge a framed window: what counts is where it ends up.
    const auto saved = [this] { return m_f->setting(Settings::ActivityDialogLastPosition)->value().toPointF(); };
    // Subtracting the monitor's corner first keeps the fractions positive: for (-640, 200) they
    // are 640 / 1280 = 0.5 and 400 / 800 = 0.5.
    const auto relativeOf = [](const QPoint& p) {
        return QPointF(double(p.x() - kLeft.left()) / kLeft.width(), double(p.y() - kLeft.top()) / kLeft.height());
    };
    // The first condition rules out the value showAt wrote itself; the second waits until the
    // delayed save agrees with the place where the window finally rests.
    QTRY_VERIFY(saved() != QPointF(0.99, 0.99) && saved() == relativeOf(window->geometry().topLeft()));
    const QPoint corner = window->geometry().topLeft();
    QVERIFY(qAbs(corner.x() + 640) <= 4 && qAbs(corner.y() - 200) <= 4);
    QCOMPARE(m_f->setting(Settings::ActivityDialogScreenNumber)->value().toInt(), 1);
    window->close();
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(m_f->show(24));
    // Compared with the corner actually reached, not with the requested (-640, 200), since the two
    // may differ by up to 4 pixels.
    QCOMPARE(window->geometry().topLeft(), corner);
}

void TestActivityWindowPlacement::clampToScreen_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("requested");
    QTest::addColumn<QString>("expected");   // "right", "left", "top", "bottom" edge or "as is"

    QTest::newRow("inside the primary") << kPrimary << QPoint(300, 200) << QStringLiteral("as is");
    QTest::newRow("past the primary's right edge") << kPrimary << QPoint(1900, 200) << QStringLiteral("right");
    QTest::newRow("past the primary's bottom") << kPrimary << QPoint(300, 1070) << QStringLiteral("bottom");
    QTest::newRow("negative monitor, inside") << kLeft << QPoint(-1000, -100) << QStringLiteral("as is");
    // A frame starting at x = -50 would reach across x = 0 into the primary. It is held on the
    // monitor passed in, although another one adjoins there.
    QTest::newRow("negative monitor, into the primary") << kLeft << QPoint(-50, -100) << QStringLiteral("right");
    QTest::newRow("negative monitor, left of it") << kLeft << QPoint(-3000, -100) << QStringLiteral("left");
    QTest::newRow("negative monitor, above it") << kLeft << QPoint(-1000, -900) << QStringLiteral("top");
    QTest::newRow("negative monitor, below it") << kLeft << QPoint(-1000, 700) << QStringLiteral("bottom");
}

void TestActivityWindowPlacement::clampToScreen()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, requested);
    QFETCH(QString, expected);
    CActivityWindow* window = m_f->window.get();
    // The expectations are computed from the frame's current size, so they do not depend on the
    // width of the decoration or on the popup's layout.
    const QSize frame = window->frameGeometry().size();
    const QPoint got = window->clampToScreen(requested.x(), requested.y(), screen);
    QVERIFY(QRect(got, frame).intersects(screen));
    QVERIFY2(screen.contains(QRect(got, frame)), qPrintable(QStringLiteral("%1,%2").arg(got.x()).arg(got.y())));
    // On the right and bottom the inclusive edge is used, which leaves one pixel free: a frame 300
    // wide on the primary goes to 1919 - 300 = 1619 and covers x up to 1618. The coordinate that
    // was not out of range must come back unchanged.
    if (expected == QStringLiteral("as is"))
        QCOMPARE(got, requested);
    else if (expected == QStringLiteral("right"))
        QCOMPARE(got, QPoint(screen.right() - frame.width(), requested.y()));
    else if (expected == QStringLiteral("left"))
        QCOMPARE(got, QPoint(screen.left(), requested.y()));
    else if (expected == QStringLiteral("top"))
        QCOMPARE(got, QPoint(requested.x(), screen.top()));
    else
        QCOMPARE(got, QPoint(requested.x(), screen.bottom() - frame.height()));
}

QTEST_MAIN(TestActivityWindowPlacement)
#include "test_activity_window_placement.moc"
