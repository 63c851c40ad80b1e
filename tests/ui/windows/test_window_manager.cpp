#include "ui/windows/CBasicWindowQt.h"
#include "ui/windows/CWindowManager_Lin.h"

#include "RecordingDelegate.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "support/LogCapture.h"

#include <QPointer>
#include <QTest>

namespace {

// Availability as the test sets it.
class TestAvailability : public CAbstractApiServerAvailabilityChecker
{
public:
    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available) override
    {
        if (available == m_available)
            return;
        m_available = available;
        emit availabilityChanged(available);
    }
    void start() override {}
    void stop() override {}

private:
    bool m_available = true;
};

// A window that writes each call of the show sequence into a shared journal.
class RecordingWindow : public CBasicWindowQt
{
public:
    RecordingWindow(int type, QStringList& journal) : m_type(type), m_journal(journal) {}

    int windowType() const override { return m_type; }
    void init() override { note(QStringLiteral("init")); CBasicWindowQt::init(); }
    QVariant defaultShowParam() const override { return m_type == 0 ? QVariant(5) : QVariant(); }
    void setShowParam(const QVariant& p) override { note(QStringLiteral("setShowParam ") + text(p)); }
    bool canShow(const QVariant& p) override { note(QStringLiteral("canShow ") + text(p)); return allowShow; }
    bool shouldActivate(const QVariant& p) override
    {
        note(QStringLiteral("shouldActivate ") + text(p));
        return allowActivate;
    }
    void showNormal() override { note(QStringLiteral("showNormal")); CBasicWindowQt::showNormal(); }
    void show() override { note(QStringLiteral("show")); CBasicWindowQt::show(); }
    void activateWindow() override { note(QStringLiteral("activateWindow")); }
    void raise() override { note(QStringLiteral("raise")); }
    void setDelegate(const std::shared_ptr<CBasicWindowDelegate>& d) override
    {
        note(QStringLiteral("setDelegate"));
        CBasicWindowQt::setDelegate(d);
    }

    static QString text(const QVariant& p) { return p.isValid() ? p.toString() : QStringLiteral("-"); }
    void note(const QString& what) { m_journal.append(QStringLiteral("window%1 %2").arg(m_type).arg(what)); }

    bool allowShow = true;
    bool allowActivate = true;

private:
    int m_type;
    QStringList& m_journal;
};

// An offline login window is recognised by its class name.
class COfflineLoginDialog : public RecordingWindow
{
    Q_OBJECT
public:
    using RecordingWindow::RecordingWindow;
};

class TestWindowManager : public CWindowManager_Lin
{
public:
    using CWindowManager_Lin::CWindowManager_Lin;

    QStringList journal;
    QList<int> refusing;
    int created = 0;

protected:
    CAbstractWindow* createWindow(int windowType) override
    {
        if (windowType == 2 || windowType == 8 || windowType > 8)
            return CWindowManager_Lin::createWindow(windowType);
        ++created;
        RecordingWindow* window = nullptr;
        if (windowType == 3 && !m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
            window = new COfflineLoginDialog(windowType, journal);
        else
            window = new RecordingWindow(windowType, journal);
        window->allowShow = !refusing.contains(windowType);
        registerWindow(window);
        return window;
    }
};

struct Fixture
{
    Fixture()
        : delegate(std::make_shared<RecordingDelegate>())
        , availability(std::make_shared<TestAvailability>())
        , manager(CBasicWindowManager::Deps(delegate, availability))
    {
        auto note = [this](const QString& what) {
            return [this, what](CAbstractWindow& w, const QVariant& p) {
                manager.journal.append(QStringLiteral("%1 %2 %3").arg(what).arg(w.windowType()).arg(RecordingWindow::text(p)));
            };
        };
        QObject::connect(&manager, &CAbstractWindowManager::windowCreated, [this](CAbstractWindow& w) {
            manager.journal.append(QStringLiteral("windowCreated %1").arg(w.windowType()));
        });
        QObject::connect(&manager, &CAbstractWindowManager::beforeWindowShown, note(QStringLiteral("beforeWindowShown")));
        QObject::connect(&manager, &CAbstractWindowManager::afterWindowShown, note(QStringLiteral("afterWindowShown")));
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<TestAvailability> availability;
    TestWindowManager manager;
};

} // namespace

class TestWindowManagerSuite : public QObject
{
    Q_OBJECT

private slots:
    void showSequenceAndItsOrder()
    {
        Fixture f;
        PN::Test::LogCapture log;
        f.manager.showWindow(0);
        QCOMPARE(f.manager.journal, QStringList({
            QStringLiteral("window0 setDelegate"), QStringLiteral("window0 init"), QStringLiteral("windowCreated 0"),
            QStringLiteral("window0 setShowParam 5"),   // the window's default
            QStringLiteral("window0 canShow -"),        // the caller's parameter
            QStringLiteral("beforeWindowShown 0 -"), QStringLiteral("window0 showNormal"), QStringLiteral("window0 show"),
            QStringLiteral("window0 shouldActivate -"), QStringLiteral("window0 activateWindow"),
            QStringLiteral("window0 raise"), QStringLiteral("afterWindowShown 0 -")}));
        // The log names the caller's parameter: no page.
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Showing main window")});
        QVERIFY(f.manager.isWindowVisible(0));
        QCOMPARE(f.delegate->calls.count(QStringLiteral("initWindow")), 1);

        // Shown again while visible, with a parameter: steps 2 to 8 again, no creation.
        f.manager.journal.clear();
        log.clear();
        f.manager.showWindow(0, 6);
        QCOMPARE(f.manager.journal, QStringList({
            QStringLiteral("window0 setShowParam 6"), QStringLiteral("window0 canShow 6"),
            QStringLiteral("beforeWindowShown 0 6"), QStringLiteral("window0 showNormal"), QStringLiteral("window0 show"),
            QStringLiteral("window0 shouldActivate 6"), QStringLiteral("window0 activateWindow"),
            QStringLiteral("window0 raise"), QStringLiteral("afterWindowShown 0 6")}));
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Showing main window (manual time entry page)")});
        QCOMPARE(f.manager.created, 1);
    }

    void refusingWindowIsCreatedButNeverShown()
    {
        Fixture f;
        f.manager.refusing = {4};
        PN::Test::LogCapture log;
        f.manager.showWindow(4, 1);
        QCOMPARE(f.manager.journal, QStringList({
            QStringLiteral("window4 setDelegate"), QStringLiteral("window4 init"), QStringLiteral("windowCreated 4"),
            QStringLiteral("window4 setShowParam 1"), QStringLiteral("window4 canShow 1")}));
        QVERIFY(log.texts().isEmpty());
        QVERIFY(f.manager.window(4));
        QVERIFY(!f.manager.isWindowVisible(4));
    }

    void notActivatedWhenTheWindowDeclines()
    {
        Fixture f;
        f.manager.showWindow(7);
        auto* window = dynamic_cast<RecordingWindow*>(f.manager.window(7));
        QVERIFY(window);
        window->allowActivate = false;
        f.manager.journal.clear();
        f.manager.showWindow(7);
        QVERIFY(!f.manager.journal.contains(QStringLiteral("window7 activateWindow")));
        QCOMPARE(f.manager.journal.last(), QStringLiteral("afterWindowShown 7 -"));
    }

    void typesWithoutAWindow_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("reminder") << 2;
        QTest::newRow("preferences, not built yet") << 8;
        QTest::newRow("unknown") << 42;
    }

    void typesWithoutAWindow()
    {
        QFETCH(int, type);
        Fixture f;
        PN::Test::LogCapture log;
        f.manager.showWindow(type);
        QVERIFY(!f.manager.window(type));
        QVERIFY(!f.manager.isWindowVisible(type));
        f.manager.hideWindow(type);
        QVERIFY(f.manager.journal.isEmpty());
        QCOMPARE(log.texts().size(), 1);
        QCOMPARE(log.levelOf(log.texts().first()), QxtLogger::WarningLevel);
    }

    void hideAndBringForward()
    {
        Fixture f;
        f.manager.showWindow(0);
        f.manager.showWindow(1, 24);
        f.manager.showWindow(7);
        f.manager.hideWindow(7);
        QVERIFY(!f.manager.isWindowVisible(7));
        f.manager.journal.clear();
        PN::Test::LogCapture log;
        f.manager.bringApplicationForward();
        QCOMPARE(log.texts(), QStringList{QStringLiteral("Bringing application forward")});
        QCOMPARE(f.manager.journal, QStringList({QStringLiteral("window0 raise"), QStringLiteral("window1 raise")}));
        QCOMPARE(f.manager.delegate(), std::static_pointer_cast<CBasicWindowDelegate>(f.delegate));
    }

    void loginWindowFollowsAvailability()
    {
        Fixture f;
        f.manager.showWindow(3);
        CAbstractWindow* online = f.manager.window(3);
        QVERIFY(online);
        QPointer<QObject> onlineObject(dynamic_cast<QObject*>(online));

        f.availability->setAvailable(false);
        CAbstractWindow* offline = f.manager.window(3);
        QVERIFY(offline && offline != online);
        QVERIFY(dynamic_cast<QObject*>(offline)->inherits("COfflineLoginDialog"));
        QVERIFY(f.manager.isWindowVisible(3));
        QTRY_VERIFY(onlineObject.isNull());   // released once control returns to the event loop

        // The kind already matches: nothing changes.
        f.manager.refreshLoginWindow();
        QCOMPARE(f.manager.window(3), offline);

        f.availability->setAvailable(true);
        QVERIFY(!dynamic_cast<QObject*>(f.manager.window(3))->inherits("COfflineLoginDialog"));
        QCOMPARE(f.manager.created, 3);
    }

    void availabilityWithoutLoginWindowCreatesNothing()
    {
        Fixture f;
        f.availability->setAvailable(false);
        QVERIFY(!f.manager.window(3));
        QCOMPARE(f.manager.created, 0);
    }
};

QTEST_MAIN(TestWindowManagerSuite)
#include "test_window_manager.moc"
