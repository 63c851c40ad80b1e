// The real program on a desktop whose panel has only an XEmbed tray (tint2,
// the same kind as trayer, i3bar or polybar): with no status-notifier host the
// tray icon is the indicator's status-icon fallback, docked in the panel. The
// panel is killed while the program tracks, as a panel that crashes, or ends
// in order: the program goes on tracking, the icon docks in the next panel,
// and its menu stops the activity, whose end is stored and sent. Runs on an X
// server of its own: a panel on a shared display would take other tests' tray
// icons.
#include "support/CPrivateXServer.h"
#include "support/CProgramRunner.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/SignedInStart.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <memory>

using namespace PN::Test;

namespace {

const QString ProjectName = QStringLiteral("Apollo");
const QByteArray XErrorLogged = QByteArrayLiteral("X error on the tray icon's display: ");

// A panel with a tray and nothing else, at the screen's bottom.
const QByteArray PanelConfig = QByteArrayLiteral("panel_items = S\n"
                                                 "panel_size = 100% 32\n"
                                                 "panel_position = bottom center horizontal\n"
                                                 "systray_padding = 2 2 4\n"
                                                 "systray_icon_size = 24\n");

QString runOn(const CPrivateXServer& display, const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (ok)
        *ok = ended;
    return ended ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

QStringList windowIds(const QString& xdotoolOutput)
{
    return xdotoolOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A tint2 of the test's own on the test's display.
class Panel
{
public:
    Panel(const CPrivateXServer& display, const QString& configFile)
        : m_display(display)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display.display());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("tint2"), {QStringLiteral("-c"), configFile});
    }
    ~Panel()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The panel's window once it shows (tint2 sets no process id on it, and
    // no other panel runs on this display); empty if it does not come.
    QString waitForWindow()
    {
        QString window;
        const bool shown = QTest::qWaitFor([&] {
            QString found;
            m_display.xdotool({QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("tint2")},
                              &found);
            window = windowIds(found).value(0);
            return !window.isEmpty() || m_process.state() == QProcess::NotRunning;
        }, 30000);
        return shown ? window : QString();
    }

    bool end(int signalNumber)
    {
        const qint64 pid = m_process.processId();
        return pid > 0 && ::kill(pid_t(pid), signalNumber) == 0 && m_process.waitForFinished(20000);
    }

private:
    const CPrivateXServer& m_display;
    QProcess m_process;
};

struct SStoredRow
{
    int rows = 0;
    qint64 start = 0;
    qint64 end = 0;
    bool active = true;
};

} // namespace

class TestProgramXEmbedPanel : public QObject
{
    Q_OBJECT

    FakeApiServer m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    CPrivateXServer m_display;
    QTemporaryDir m_configDir;
    QString m_panelConfig;
    QString m_email;
    int m_projectId = 0;

    // A window of the program embedded in the panel: the status icon.
    QString iconIn(const QString& panelWindow, qint64 pid) const
    {
        bool ok = false;
        const QString tree = runOn(m_display, QStringLiteral("xwininfo"),
                                   {QStringLiteral("-tree"), QStringLiteral("-id"), panelWindow}, &ok);
        QString programWindows;
        if (!ok || !m_display.xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)},
                                      &programWindows))
            return {};
        for (const QString& window : windowIds(programWindows))
            if (tree.contains(QStringLiteral("0x%1 ").arg(window.toULongLong(), 0, 16)))
                return window;
        return {};
    }

    QString waitForIcon(const QString& panelWindow, qint64 pid) const
    {
        QString icon;
        const bool docked = QTest::qWaitFor([&] { return !(icon = iconIn(panelWindow, pid)).isEmpty(); }, 60000);
        return docked ? icon : QString();
    }

    // A shown window of the program that is a menu.
    bool menuShown(qint64 pid) const
    {
        QString shown;
        m_display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(pid)},
                          &shown);
        for (const QString& window : windowIds(shown)) {
            const QString type = runOn(m_display, QStringLiteral("xprop"),
                                       {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")});
            if (type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU")))
                return true;
        }
        return false;
    }

    // Clicks the icon and, once its menu shows, takes its first entry: the
    // project, which starts tracking, or stops it while it is tracked.
    bool chooseFirstEntry(const QString& panelWindow, qint64 pid) const
    {
        if (menuShown(pid)) {
            qWarning("a menu of the program was open before the click");
            return false;
        }
        // GTK may give the icon a new window while it docks (slowly, under a
        // sanitizer): the click goes to the window docked at that moment, and
        // is made again only when that window went before it could be clicked.
        const bool clicked = QTest::qWaitFor(
            [&] {
                const QString icon = iconIn(panelWindow, pid);
                // No window manager keeps the panel above the program's windows.
                return !icon.isEmpty() && m_display.xdotool({QStringLiteral("windowraise"), panelWindow})
                    && m_display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon,
                                          QStringLiteral("12"), QStringLiteral("12"), QStringLiteral("click"),
                                          QStringLiteral("1")});
            },
            60000);
        return clicked && QTest::qWaitFor([&] { return menuShown(pid); }, 30000)
            && m_display.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    }

    // The end the server holds for the project's one activity; invalid while
    // it has none (or no activity).
    QDateTime serverEnd(int* activities = nullptr) const
    {
        QDateTime end;
        int count = 0;
        for (const SFakeActivity& activity : m_backend->activities()) {
            if (activity.projectId != m_projectId)
                continue;
            ++count;
            end = QDateTime::fromString(FakeApiBackend::field(activity.lastUpdate, QStringLiteral("end_time")),
                                        Qt::ISODate);
        }
        if (activities)
            *activities = count;
        return end;
    }

    SStoredRow storedRow(const CProgramRunner& runner) const
    {
        SStoredRow row;
        const QString connection = QStringLiteral("xembed-panel");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(runner.dataDir() + QStringLiteral("/Pendulo/Pendulo.db"));
            QSqlQuery query(db);
            if (db.open()
                && query.exec(QStringLiteral("SELECT startTime, endTime, active FROM \"%1_activity\" WHERE projectId = %2")
                                  .arg(m_email)
                                  .arg(m_projectId))) {
                while (query.next()) {
                    ++row.rows;
                    row.start = query.value(0).toLongLong();
                    row.end = query.value(1).toLongLong();
                    row.active = query.value(2).toBool();
                }
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return row;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_backend = std::make_unique<FakeApiBackend>(&m_server);
        QVERIFY(m_display.start());
        // tint2 shows once a window manager has said how many desktops there
        // are; none runs here, so the root window says it.
        bool ok = false;
        runOn(m_display, QStringLiteral("xprop"),
              {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS"),
               QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS"),
               QStringLiteral("1")},
              &ok);
        QVERIFY(ok);
        QVERIFY(m_configDir.isValid());
        m_panelConfig = m_configDir.filePath(QStringLiteral("tint2rc"));
        QFile config(m_panelConfig);
        QVERIFY(config.open(QIODevice::WriteOnly));
        QVERIFY(config.write(PanelConfig) == PanelConfig.size());
    }

    void panelEndsWhileTracking_data()
    {
        QTest::addColumn<int>("signalNumber");
        // A crash: the server destroys the panel's windows and the icon's
        // window embedded in them; GTK meets X errors for the icon's window.
        QTest::newRow("panel killed") << int(SIGKILL);
        // A panel that ends in order hands the icon's window back first.
        QTest::newRow("panel ends") << int(SIGTERM);
    }

    void panelEndsWhileTracking()
    {
        QFETCH(int, signalNumber);
        m_email = QStringLiteral("panel%1@example.org").arg(signalNumber);
        const int userId = m_backend->addUser(m_email, QStringLiteral("pw-1"));
        m_projectId = m_backend->addProject(ProjectName, userId);
        CProgramRunner runner;
        rememberSignIn(runner, m_backend->issueToken(userId), false);
        runner.setEnvironment(QStringLiteral("PN_API_SERVER_URL"), m_server.url().toString());
        runner.setEnvironment(QStringLiteral("PN_DISABLE_BREAKPAD"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("DISPLAY"), m_display.display());

        auto panel = std::make_unique<Panel>(m_display, m_panelConfig);
        QString panelWindow = panel->waitForWindow();
        QVERIFY2(!panelWindow.isEmpty(), "the panel did not show");
        QVERIFY(runner.start({}));
        QVERIFY(runner.waitForLog("Logged in, about to show main window", 60000));
        const qint64 pid = runner.processId();

        // The menu of the icon in the panel starts tracking.
        QString icon = waitForIcon(panelWindow, pid);
        QVERIFY2(!icon.isEmpty(), "the icon did not dock in the panel");
        QVERIFY(chooseFirstEntry(panelWindow, pid));
        QVERIFY(runner.waitForLog(QStringLiteral("Tracking started (project id: %1)").arg(m_projectId).toUtf8(), 30000));
        int activities = 0;
        QVERIFY(QTest::qWaitFor([&] {
            serverEnd(&activities);
            return activities == 1;
        }, 30000));

        // The panel ends. The program goes on, tracking.
        QVERIFY(panel->end(signalNumber));
        if (QTest::qWaitFor([&] { return runner.process()->state() == QProcess::NotRunning; }, 8000)) {
            const SProgramResult result = runner.finish();
            QFAIL(qPrintable(QStringLiteral("the program ended with the panel (exit code %1):\n%2")
                                 .arg(result.exitCode)
                                 .arg(QString::fromUtf8(result.standardError.right(3000)))));
        }
        const QByteArray stopped = QStringLiteral("Tracking stopped (project id: %1)").arg(m_projectId).toUtf8();
        QFile log(runner.logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logAfterCrash = log.readAll();
        log.close();
        QVERIFY(!logAfterCrash.contains(stopped));
        QVERIFY(!serverEnd(&activities).isValid());
        QCOMPARE(activities, 1);

        // A new panel: the icon docks in it, and its menu stops tracking.
        panel = std::make_unique<Panel>(m_display, m_panelConfig);
        panelWindow = panel->waitForWindow();
        QVERIFY2(!panelWindow.isEmpty(), "the second panel did not show");
        icon = waitForIcon(panelWindow, pid);
        QVERIFY2(!icon.isEmpty(), "the icon did not dock in the new panel");
        QVERIFY(chooseFirstEntry(panelWindow, pid));
        QVERIFY(runner.waitForLog(stopped, 30000));
        QVERIFY(QTest::qWaitFor([&] { return serverEnd().isValid(); }, 30000));

        runner.sendSignal(SIGTERM);
        const SProgramResult result = runner.finish(30000);
        QVERIFY2(result.finished && !result.crashed && result.exitCode == 0,
                 qPrintable(QStringLiteral("exit code %1:\n%2")
                                .arg(result.exitCode)
                                .arg(QString::fromUtf8(result.standardError.right(6000)))));
        QVERIFY2(!result.standardError.contains("X Window System error"), result.standardError.right(3000).constData());

        // The errors of a crashed panel's loss are logged, each kind once.
        QByteArrayList errorLines;
        for (const QByteArray& line : result.logText.split('\n')) {
            const qsizetype at = line.indexOf(XErrorLogged);
            if (at >= 0)
                errorLines.append(line.mid(at));
        }
        qInfo("%s", errorLines.join('\n').constData());
        for (const QByteArray& line : errorLines)
            QCOMPARE(errorLines.count(line), 1);
        if (signalNumber == SIGKILL) {
            QVERIFY(!errorLines.isEmpty());
            QVERIFY(result.logText.contains("the icon docks again in the next panel"));
        }

        // The activity ran through the panel's loss and ended at the stop: the
        // local row and the server agree on its end (the server has seconds).
        const SStoredRow row = storedRow(runner);
        QCOMPARE(row.rows, 1);
        QVERIFY(!row.active);
        QVERIFY2(row.end - row.start >= 8000, qPrintable(QString::number(row.end - row.start)));
        QVERIFY2(qAbs(serverEnd().toMSecsSinceEpoch() - row.end) <= 1500, qPrintable(serverEnd().toString(Qt::ISODate)));
        QVERIFY(serverEnd(&activities).isValid());
        QCOMPARE(activities, 1);
    }
};

QTEST_GUILESS_MAIN(TestProgramXEmbedPanel)
#include "test_program_xembed_panel.moc"
