#include "ui/windows/CBasicWindowQt.h"

#include "RecordingDelegate.h"
#include "support/LogCapture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

class AboutWindow : public CBasicWindowQt
{
public:
    WindowType windowType() const override { return WindowType::About; }
};

} // namespace

class TestBasicWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs on a 600 x 400 screen at (100, 50); a new window is 640 x 480.
    void startsCentredWithOnlyCloseAndMinimize()
    {
        CBasicWindowQt window;
        QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(100, 50, 600, 400));
        QCOMPARE(window.size(), QSize(640, 480));
        // Half the excess, truncated toward zero; the screen's origin is not added.
        QCOMPARE(window.pos(), QPoint(-20, -40));
        QCOMPARE(window.windowType(), WindowType::None);
        QVERIFY(!window.defaultShowParam().isValid());
        QVERIFY(window.canShow(QVariant(5)));
        QVERIFY(window.shouldActivate(QVariant()));
    }

    void closeLogsTheNameAndClosesTwiceThroughTheDelegate()
    {
        PN::Test::LogCapture log;
        CBasicWindowQt plain;
        plain.QWidget::show();
        plain.close();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Closing unknown window")});
        QVERIFY(!plain.QWidget::isVisible());

        log.clear();
        AboutWindow about;
        auto delegate = std::make_shared<RecordingDelegate>();
        about.setDelegate(delegate);
        about.QWidget::show();
        about.close();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Closing about dialog")});
        QCOMPARE(delegate->calls.count(QStringLiteral("closeWindow")), 1);
        QVERIFY(!about.QWidget::isVisible());
        // The second, direct close has no further effect.
        about.close();
        QVERIFY(!about.QWidget::isVisible());
    }

    void showOnlyWhenHidden()
    {
        CBasicWindowQt window;
        auto delegate = std::make_shared<RecordingDelegate>();
        window.setDelegate(delegate);
        window.init();
        QCOMPARE(delegate->calls, QStringList{QStringLiteral("initWindow")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isVisible());
        QVERIFY(delegate->calls.contains(QStringLiteral("windowShowEvent")));
        const int shows = delegate->calls.count(QStringLiteral("windowShowEvent"));
        window.show();
        QCOMPARE(delegate->calls.count(QStringLiteral("windowShowEvent")), shows);
        QVERIFY(delegate->calls.contains(QStringLiteral("isWindowVisible")));
        window.move(window.pos() + QPoint(5, 5));
        QTRY_VERIFY(delegate->calls.contains(QStringLiteral("windowMoveEvent")));
    }

    void clickedRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("halves up") << QPointF(10.5, 3.5) << QPoint(11, 4);
        QTest::newRow("negative half") << QPointF(-0.5, 2.4) << QPoint(-1, 2);
        QTest::newRow("whole") << QPointF(7, 8) << QPoint(7, 8);
    }

    void clickedRoundsHalvesAwayFromZero()
    {
        QFETCH(QPointF, position);
        QFETCH(QPoint, expected);
        CBasicWindowQt window;
        QSignalSpy clicked(&window, &CBasicWindowQt::clicked);
        QMouseEvent press(QEvent::MouseButtonPress, position, window.mapToGlobal(position), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toPoint(), expected);
    }
};

QTEST_MAIN(TestBasicWindow)
#include "test_basic_window.moc"
