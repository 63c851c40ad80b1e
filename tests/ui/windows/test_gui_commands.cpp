// The tray menu's commands and the hot keys on the GUI root, with the real
// session, project list and communicator against the fake API server.
#include "GuiManagerTestSupport.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/refresh/CAbstractProjectListUpdater.h"
#include "core/server/availability/CAbstractInternetDetector.h"
#include "support/LogCapture.h"
#include "support/RecordingUsageTracker.h"
#include "support/XdgOpenStub.h"
#include "ui/config/UiConfig.h"
#include "core/common/Version.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace PN::Test;
using PN::Ui::Config::Id;

namespace {

struct Commands
{
    // created false: the test signs in before the GUI root exists.
    explicit Commands(bool created = true)
    {
        g.app.usage = usage;
        if (created)
            g.create();
    }
    void click(Id id) { g.gui->onStatusBarMenuItemClicked(id); }
    QStringList events() const { return usage->events; }

    std::shared_ptr<RecordingUsageTracker> usage = std::make_shared<RecordingUsageTracker>();
    Gui g;
};

// Runs `answer` on the next message box that opens, from within its own loop.
void answerNextBox(const std::function<void(QMessageBox*)>& answer)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(box);
                return;
            }
        }
    });
    timer->start();
}

} // namespace

class TestGuiCommands : public QObject
{
    Q_OBJECT

private slots:
    void windowCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("event");
        QTest::newRow("10") << 10 << QStringLiteral("0/5") << QStringLiteral("Menu Item Show Main Window");
        QTest::newRow("11") << 11 << QStringLiteral("1/24") << QStringLiteral("Menu Item Change Activity Description");
        QTest::newRow("12") << 12 << QStringLiteral("8") << QStringLiteral("Menu Item Show Preferences");
        QTest::newRow("13") << 13 << QStringLiteral("0/6") << QStringLiteral("Menu Item Show Manual Time Entry");
        QTest::newRow("15") << 15 << QStringLiteral("4") << QStringLiteral("Menu Item Show Tour");
        QTest::newRow("17") << 17 << QStringLiteral("3") << QStringLiteral("Menu Item Show Login Window");
        QTest::newRow("21") << 21 << QStringLiteral("7") << QStringLiteral("Menu Item Show About Dialog");
    }

    void windowCommands()
    {
        QFETCH(int, command);
        QFETCH(QString, shown);
        QFETCH(QString, event);
        Commands c;
        c.click(Id(command));
        QCOMPARE(c.g.shown(), QStringList{shown});
        QCOMPARE(c.events(), QStringList{QStringLiteral("Shortcut/") + event});
    }

    void trackingCommands()
    {
        Commands c;
        c.g.app.signInWithProjects({QStringLiteral("Voyager")});
        const PN::Api::ProjectId voyager = c.g.app.projectId(QStringLiteral("Voyager"));
        const auto tracking = c.g.app.tracking();
        c.usage->events.clear();
        c.g.app.manager->descriptionStorage()->addDescription(voyager, QStringLiteral("Drafting"));
        // The desktop clicks the project in the tray menu: the icon selects it and
        // asks for the start, which takes the project's last description.
        QVERIFY(c.g.app.clickTrayEntry(QStringLiteral("Voyager")));
        QTRY_VERIFY_WITH_TIMEOUT(tracking->isTracking(), 20000);
        QCOMPARE(c.g.gui->systemTrayIcon()->selectedProjectId(), voyager);
        QCOMPARE(tracking->projectId(), voyager);
        QCOMPARE(tracking->activityDescription(), QStringLiteral("Drafting"));
        c.click(Id::StopTracking);
        QVERIFY(!tracking->isTracking());
        QCOMPARE(c.events(), QStringList({QStringLiteral("Shortcut/Menu Item Start Tracking"),
                                          QStringLiteral("Shortcut/Menu Item Stop Tracking")}));
        c.click(Id(7));
        c.click(Id(23));
        QCOMPARE(c.events().size(), 2);   // outside 8 to 22: ignored
    }

    void supportAndSettingsPages()
    {
        XdgOpenStub browser;
        Commands c;
        const int user = c.g.app.backend->addUser(QStringLiteral("a+b&c@x.org"), QStringLiteral("pw-1"));
        Q_UNUSED(user);
        QSignalSpy done(c.g.app.manager->user().get(), &CUser::afterSigningIn);
        c.g.app.manager->user()->signIn(QStringLiteral("a+b&c@x.org"), QStringLiteral("pw-1"));
        QVERIFY(done.wait(20000));
        c.click(Id::GetSupport);
        c.click(Id::AccountSettings);
        QTRY_COMPARE_WITH_TIMEOUT(browser.openedUrls().size(), 2, 20000);
        const QUrl support(browser.openedUrls().at(0));
        QCOMPARE(support.toString(QUrl::RemoveQuery), PN::Ui::Config::webAppUrl() + QStringLiteral("/feedback"));
        const QUrlQuery query(support);
        QCOMPARE(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("a+b&c@x.org"));
        QCOMPARE(query.queryItemValue(QStringLiteral("desktop_version"), QUrl::FullyDecoded), Util::shortVersion());
        QVERIFY(browser.openedUrls().at(0).contains(QStringLiteral("a%2Bb%26c%40x.org")));
        QCOMPARE(browser.openedUrls().at(1), PN::Ui::Config::webAppUrl() + QStringLiteral("/app/settings"));
        QVERIFY(c.events().endsWith(QStringLiteral("Shortcut/Menu Item Show Web Settings")));
    }

    void forceSync()
    {
        Commands c;
        c.g.app.signIn();
        PN::Test::LogCapture log;
        c.g.serverDown();
        c.usage->events.clear();
        c.click(Id::ForceSync);
        QCOMPARE(c.events(), QStringList{QStringLiteral("Shortcut/Force Sync")});
        QVERIFY(!log.texts().contains(QStringLiteral("Doing full sync...")));
        c.g.serverUp();
        c.g.app.server.clearRequests();
        c.click(Id::ForceSync);
        QVERIFY(log.texts().contains(QStringLiteral("Doing full sync...")));
        QTRY_VERIFY_WITH_TIMEOUT(!c.g.app.server.requests("GET", QStringLiteral("/users/me")).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.g.app.server.requests("GET", QStringLiteral("/projects")).isEmpty(), 20000);
    }

    void updateCheckWithoutConnectionExplains()
    {
        Commands c;
        c.g.app.manager->internetDetector()->setConnected(false);
        QString text;
        answerNextBox([&text](QMessageBox* box) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        c.click(Id::CheckForUpdates);
        QCOMPARE(text, QStringLiteral("Information about the updates could not be retrieved since the Internet "
                                      "connection is currently unavailable. Please try again later."));
        QCOMPARE(c.events(), QStringList{QStringLiteral("Shortcut/Menu Item Check For Updates")});
    }

    void quitWhileTrackingAsks()
    {
        Commands c;
        c.g.app.signInWithProjects({QStringLiteral("Voyager")});
        const auto tracking = c.g.app.tracking();
        tracking->requestStart(c.g.app.projectId(QStringLiteral("Voyager")), QString(), false);
        QVERIFY(tracking->isTracking());
        c.usage->events.clear();
        QString text;
        QString informative;
        answerNextBox([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            QVERIFY(box->defaultButton() == box->button(QMessageBox::No));
            box->button(QMessageBox::No)->click();
        });
        c.click(Id::Quit);
        QCOMPARE(text, QStringLiteral("Pendulo is still tracking your time."));
        QCOMPARE(informative, QStringLiteral("Are you sure you want to quit?"));
        QVERIFY(tracking->isTracking());
        QCOMPARE(c.events(), QStringList{QStringLiteral("Shortcut/Menu Item Quit")});
        tracking->requestStop();
    }

    void startHotkeyIsDebounced()
    {
        Commands c(false);
        c.g.app.signInWithProjects({QStringLiteral("Voyager")});
        const int project = c.g.app.manager->projectList()->items().front().id;
        // No main window: the project comes from the list.
        c.g.create();
        const auto tracking = c.g.app.tracking();
        QElapsedTimer sinceFirstPress;
        sinceFirstPress.start();
        c.g.gui->onHotkeyPressed(12);
        QVERIFY(tracking->isTracking());
        QCOMPARE(tracking->projectId(), project);
        // Stopped at once and pressed again within 500 ms (nothing here runs the
        // event loop, so the pause cannot end): only the event.
        tracking->requestStop();
        c.g.gui->onHotkeyPressed(12);
        QVERIFY(!tracking->isTracking());
        QCOMPARE(c.events().count(QStringLiteral("Shortcut/Start Tracking")), 2);
        // Stop passes while tracking, even within 500 ms.
        tracking->requestStart(project, QString(), false);
        c.g.gui->onHotkeyPressed(13);
        QVERIFY(!tracking->isTracking());
        // The start hot key works again once the pause is over, and not before
        // 500 ms from the first press have passed (a refused press is only an
        // event, so pressing until one is taken cannot start a second time).
        const auto pressStart = [&] {
            c.g.gui->onHotkeyPressed(12);
            return tracking->isTracking();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pressStart(), 10000);
        QVERIFY2(sinceFirstPress.elapsed() >= 500, qPrintable(QString::number(sinceFirstPress.elapsed())));
        QCOMPARE(tracking->projectId(), project);
        tracking->requestStop();
    }

    void startHotkeyWithAMainWindowTakesItsSelection()
    {
        Commands c;
        c.g.app.signInWithProjects({QStringLiteral("Voyager")});   // shows the main window, which has nothing selected
        QVERIFY(c.g.gui->windowManager()->window(WindowType::MainWindow));
        c.g.gui->onHotkeyPressed(12);
        QVERIFY(!c.g.app.tracking()->isTracking());
    }

    void showProjectListHotkey()
    {
        Commands c;
        c.g.gui->onHotkeyPressed(15);
        QCOMPARE(c.g.shown().last(), QStringLiteral("3"));
        c.g.app.signIn();
        c.g.shown().clear();
        c.g.gui->onHotkeyPressed(15);
        QCOMPARE(c.g.shown(), QStringList{QStringLiteral("0")});
        c.g.gui->onHotkeyPressed(14);
        QCOMPARE(c.g.shown().last(), QStringLiteral("1/24"));
        QCOMPARE(c.events(), QStringList({QStringLiteral("Shortcut/Show Main Window"),
                                          QStringLiteral("Shortcut/Show Main Window"),
                                          QStringLiteral("Shortcut/Change Activity Description")}));
    }
};

QTEST_MAIN(TestGuiCommands)
#include "test_gui_commands.moc"
