#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/CWindowDelegate_Lin.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// Runs on Qt's offscreen platform with two screens side by side: A at ratio 1 and B
// at ratio 2 (mixed-screens.json), or both at ratio 1 (same-screens.json).
namespace {

class TypedWindow : public CBasicWindowQt
{
public:
    explicit TypedWindow(WindowType type) : m_type(type)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        resize(200, 100);
    }
    WindowType windowType() const override { return m_type; }
    void resizeWidget(const QSize& size) override
    {
        ++resizes;
        CBasicWindowQt::resizeWidget(size);
    }
    int resizes = 0;

private:
    WindowType m_type;
};

bool mixedScreens()
{
    return QGuiApplication::screens().size() == 2
        && QGuiApplication::screens().at(0)->devicePixelRatio() != QGuiApplication::screens().at(1)->devicePixelRatio();
}

} // namespace

class TestWindowDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_mixed = mixedScreens();
        QCOMPARE(m_mixed, qEnvironmentVariable("PN_TEST_MIXED") == QLatin1String("1"));
    }

    void movingBetweenRatiosKeepsThePhysicalSize()
    {
        auto delegate = std::make_shared<CWindowDelegate_Lin>();
        // Long enough that "within the guard" holds on a loaded machine.
        delegate->setRescaleGuardInterval(1500);
        TypedWindow window(WindowType::MainWindow);
        window.setDelegate(delegate);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The first move only records the screen.
        window.move(150, 100);
        QTRY_COMPARE(window.pos(), QPoint(150, 100));
        QCOMPARE(window.size(), QSize(200, 100));

        window.move(1400, 100);
        if (!m_mixed) {
            QTRY_COMPARE(window.pos(), QPoint(1400, 100));
            QTest::qWait(50);
            QCOMPARE(window.resizes, 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(400, 200), 10000);
        QCOMPARE(window.resizes, 1);

        // Back within the guard after the rescale: nothing happens.
        window.move(150, 100);
        QTRY_COMPARE(window.pos(), QPoint(150, 100));
        QCOMPARE(window.size(), QSize(400, 200));
        QCOMPARE(window.resizes, 1);

        // After the guard, the next move rescales for screen A.
        QTest::qWait(1600);
        window.move(160, 100);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(200, 100), 10000);
        QCOMPARE(window.resizes, 2);
    }

    void windowsAreAssignedPerType()
    {
        if (!m_mixed)
            QSKIP("needs mixed ratios");
        auto delegate = std::make_shared<CWindowDelegate_Lin>();
        TypedWindow first(WindowType::ActivityPopup);
        TypedWindow second(WindowType::About);
        first.setDelegate(delegate);
        second.setDelegate(delegate);
        first.move(100, 100);
        second.move(100, 300);
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        // Each type keeps its own screen: only the window that changed screens is rescaled.
        first.move(1400, 100);
        QTRY_COMPARE_WITH_TIMEOUT(first.size(), QSize(400, 200), 10000);
        second.move(110, 300);
        QTRY_COMPARE(second.pos(), QPoint(110, 300));
        QCOMPARE(second.resizes, 0);
        QCOMPARE(second.size(), QSize(200, 100));
    }

private:
    bool m_mixed = false;
};

QTEST_MAIN(TestWindowDelegate)
#include "test_window_delegate.moc"
