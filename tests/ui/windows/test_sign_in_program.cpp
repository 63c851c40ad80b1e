// Signing in with the real program under Xvfb: the pendulo binary in a private
// HOME against the fake API server on 127.0.0.1 (stopped: unreachable), the
// token in gnome-keyring, a stub browser, real key presses and clicks. What it
// did is read from its log, its settings file, its database, the requests the
// fakes received and what the X server shows. Several cases share one start.
#include "core/common/Helpers.h"
#include "core/settings/CSecretServiceStore.h"
#include "support/CProgramRunner.h"
#include "support/FakeAnalyticsEndpoint.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/ProgramLook.h"
#include "support/RecordingUsageTracker.h"
#include "support/SignOutClick.h"
#include "support/UserFixture.h"
#include "support/XdgOpenStub.h"
#include "ui/config/UiConfig.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/widgets/CNotificationPanel.h"
#include "ui/windows/login_dialog/CLoginDialog.h"
#include "ui/windows/tour_dialog/CTourDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <csignal>
#include <memory>

using namespace PN::Test;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("secret");
const QSize kTourSize(452, 530);
const QSize kOfflineLoginSize(336, 430);

QString sqlValue(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Runs statements on the program's database file; the rows of a query.
QList<QStringList> sql(const QString& path, const QStringList& statements)
{
    QList<QStringList> rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (!query.exec(statement))
                    qWarning() << "SQL failed:" << statement << query.lastError().text();
                while (query.next()) {
                    QStringList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i).toString();
                    rows << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

class TestSignInProgram : public QObject
{
    Q_OBJECT

private:
    // Where the program's widgets are, and how the texts it may show look:
    // measured on the same windows built here with the same fonts and sheets.
    QPoint m_tourNext;
    QPoint m_signUp;
    QPoint m_reloginPassword;
    QRect m_explanation;
    QImage m_reasonText[3];
    // The strip at the top with each message the login dialog may show; the
    // empty text: no strip.
    QRect m_panel;
    QHash<QString, QImage> m_panelTexts;

    std::unique_ptr<XdgOpenStub> m_browser;
    FakeAnalyticsEndpoint m_analytics;
    std::unique_ptr<FakeApiServer> m_server;
    std::unique_ptr<FakeApiBackend> m_backend;
    quint16 m_port = 0;
    int m_annId = 0;
    int m_bobId = 0;
    // One HOME for every start, as on a user's machine.
    std::unique_ptr<CProgramRunner> m_runner;
    // The last start, in the whole seconds the program stores times in.
    QDateTime m_startedAt;
    ProgramWindows m_windows;

    void startServer()
    {
        m_server = std::make_unique<FakeApiServer>();
        QVERIFY(m_server->start(m_port));
        m_port = m_server->port();
        m_backend = std::make_unique<FakeApiBackend>(m_server.get());
        m_annId = m_backend->addUser(kAnn, kPassword, QStringLiteral("Ann"));
    }
    void stopServer()
    {
        m_backend.reset();
        m_server.reset();
    }
    void startProgram()
    {
        m_startedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        QVERIFY(m_runner->start({QStringLiteral("--server-endpoint"), QStringLiteral("http://127.0.0.1:%1/").arg(m_port)}));
        m_windows.setProcessId(m_runner->processId());
    }
    // Whether a time the program stored falls in its last run: not before its
    // start, not after now.
    bool storedInTheLastRun(const QString& stored) const
    {
        const QDateTime time = QDateTime::fromString(stored, Qt::ISODate);
        return time.isValid() && time >= m_startedAt && time <= QDateTime::currentDateTime();
    }
    void quitProgram()
    {
        m_runner->sendSignal(SIGTERM);
        const SProgramResult result = m_runner->finish(20000);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }

    QByteArray log() const
    {
        QFile file(m_runner->logFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool waitForLogCount(const QByteArray& text, int count, int timeoutMs = 30000)
    {
        const bool found = QTest::qWaitFor([&] { return log().count(text) >= count; }, timeoutMs);
        if (!found)
            qWarning().noquote() << "Waited in vain for" << count << "x" << text << "\n--- log:\n" << log().right(6000);
        return found;
    }
    QVariant iniValue(const QString& key) const
    {
        return QSettings(m_runner->configDir() + QStringLiteral("/Pendulo/settings.ini"), QSettings::IniFormat).value(key);
    }
    QString databasePath() const { return m_runner->dataDir() + QStringLiteral("/Pendulo/Pendulo.db"); }
    QStringList usageTitles() const
    {
        QStringList titles;
        for (const QJsonObject& event : m_analytics.events()) {
            const QJsonValue batch = event.value(QStringLiteral("batch"));
            const QJsonArray items = batch.isArray() ? batch.toArray() : QJsonArray{event};
            for (const QJsonValue& item : items)
                titles << item.toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("title")).toString();
        }
        return titles;
    }
    QString lastSignInValue(const QString& key) const
    {
        const auto posts = m_server->requests("POST", QStringLiteral("/sessions"));
        if (posts.isEmpty())
            return {};
        const auto& post = posts.last();
        return post.hasFormValue(key) ? post.formValue(key)
                                      : QJsonDocument::fromJson(post.body).object().value(key).toString();
    }
    QString lastSignInEmail() const { return lastSignInValue(QStringLiteral("email")); }
    int signInPosts() const { return m_server ? int(m_server->requests("POST", QStringLiteral("/sessions")).size()) : 0; }

    // The message of the login dialog's strip that the screen shows; the
    // empty text for none, "?" for something else.
    QString shownMessage(const SProgramWindow& login) const
    {
        const QImage strip = ProgramWindows::grab(login, m_panel);
        QString nearest = QStringLiteral("?");
        double best = 2.0;
        for (auto it = m_panelTexts.cbegin(); it != m_panelTexts.cend(); ++it) {
            const double difference = ProgramWindows::difference(strip, it.value());
            if (difference < best) {
                best = difference;
                nearest = it.key();
            }
        }
        return nearest;
    }

    void measureWindows();

    // The re-login page's explanation on the screen, compared with the two
    // texts it may show.
    // Types the password and Return into the re-login page until a sign-in is
    // sent. The X server gives key presses to the window that has the X focus
    // when it takes them; with no window manager the program takes that focus
    // itself (when the dialog shows, and at the click on the field). Keys the
    // test sent while another window or none had it never reached the
    // program (seen now and then on a busy machine), so only then are they
    // typed again, three times at most. Keys sent while the re-login window
    // had the focus throughout reached it and must sign in at once.
    void signInOnReloginPage(const SProgramWindow& login, const QString& password)
    {
        bool typedIntoTheWindow = false;
        for (int attempt = 0; attempt < 3 && !typedIntoTheWindow; ++attempt) {
            const int posts = signInPosts();
            ProgramWindows::click(login, m_reloginPassword);
            QString before;
            (void)QTest::qWaitFor([&] { return (before = ProgramWindows::focusedWindow()) == login.id; }, 5000);
            ProgramWindows::keys({QStringLiteral("ctrl+a")});
            ProgramWindows::type(password);
            ProgramWindows::keys({QStringLiteral("Return")});
            const QString after = ProgramWindows::focusedWindow();
            typedIntoTheWindow = before == login.id && after == login.id;
            if (!typedIntoTheWindow) {
                const auto described = [](const QString& id) {
                    return id + QStringLiteral(" \"")
                         + ProgramWindows::xdotool({QStringLiteral("getwindowname"), id}).trimmed()
                         + QStringLiteral("\" ")
                         + ProgramWindows::xdotool({QStringLiteral("getwindowgeometry"), id}).simplified();
                };
                qWarning("Typed again: the X focus was on window %s before the password and on %s after it, not on "
                         "the re-login window %s",
                         qPrintable(described(before)), qPrintable(described(after)), qPrintable(login.id));
                continue;
            }
            QVERIFY2(m_server->waitForRequests("POST", QStringLiteral("/sessions"), posts + 1, 30000),
                     "the password and Return reached the focused re-login window, and no sign-in was sent");
        }
        QVERIFY2(typedIntoTheWindow, "the re-login window never kept the X focus while the password was typed");
    }

    void showsTheSessionExpiredText(const SProgramWindow& login)
    {
        const auto differences = [&] {
            const QImage shownText = ProgramWindows::grab(login, m_explanation);
            return qMakePair(ProgramWindows::difference(shownText, m_reasonText[2]),
                             ProgramWindows::difference(shownText, m_reasonText[1]));
        };
        QPair<double, double> d;
        QTRY_VERIFY2_WITH_TIMEOUT((d = differences()).first < 2.0,
                                  qPrintable(QStringLiteral("difference to the session-expired text %1, to the "
                                                            "connection-restored text %2").arg(d.first).arg(d.second)),
                                  10000);
        QVERIFY(d.first < d.second);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void freshStartTourThenTheLoginDialog();
    void loginOutcomes_data();
    void loginOutcomes();
    void returnSignsInWithoutTheButtonEvent();
    void expiredSessionShowsTheReloginPage();
    void offlineSignInWithThePassword();
    void serverBackBringsTheLoginDialogWithTheAddress();
    void malformedUserReplyAtStartKeepsTheToken_data();
    void malformedUserReplyAtStartKeepsTheToken();
    void refusedRememberedTokenAtStartShowsTheReloginPage();
    void rememberedSignInWithoutATokenSaysWhy_data();
    void rememberedSignInWithoutATokenSaysWhy();
};

void TestSignInProgram::measureWindows()
{
    loadProgramLook();

    {
        CTourDialog tour{CTourDialog::Deps(std::make_shared<RecordingUsageTracker>())};
        tour.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tour));
        QCOMPARE(tour.size(), kTourSize);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&tour, Qt::Key_Right);
        auto* next = tour.findChild<QPushButton*>(QStringLiteral("c_next"));
        QCOMPARE(next->text(), QStringLiteral("Get Started"));
        m_tourNext = next->mapTo(&tour, next->rect().center());
    }

    UserFixture user;
    user.createUser();
    CLoginDialog login(CLoginDialog::Deps(user.user, user.settings, user.communicator,
                                          std::make_shared<RecordingUsageTracker>()));
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.size(), LoginDialogSize);
    auto* signUp = login.findChild<QLabel*>(QStringLiteral("c_signUp"));
    m_signUp = signUp->mapTo(&login, signUp->rect().center());
    for (int reason : {1, 2}) {
        login.setReloginReason(reason);
        auto* explanation = login.findChild<QLabel*>(QStringLiteral("c_explanationMessage"));
        QVERIFY(explanation);
        QTRY_VERIFY(explanation->isVisible());
        m_explanation = QRect(explanation->mapTo(&login, QPoint(0, 0)), explanation->size());
        QApplication::processEvents();
        m_reasonText[reason] = login.grab(m_explanation).toImage().convertToFormat(QImage::Format_RGB32);
    }
    login.setReloginReason(0);
    auto* panel = dynamic_cast<CNotificationPanel*>(login.findChild<QFrame*>(QStringLiteral("CNotificationPanel")));
    QVERIFY(panel);
    for (const QString& text : {QStringLiteral("Invalid e-mail or password"), QStringLiteral("Server error"),
                                QStringLiteral("Your account is locked"), QString()}) {
        if (text.isEmpty())
            panel->hideNow();
        else
            panel->showError(text, 60000);
        // Over the page, as the dialog puts it.
        panel->raise();
        // It grows to its full height, 60, and stays while the message is up.
        QTRY_COMPARE(panel->height(), text.isEmpty() ? 0 : 60);
        if (!text.isEmpty())
            m_panel = panel->geometry();
        QTest::qWait(50);
        m_panelTexts.insert(text, login.grab(m_panel).toImage().convertToFormat(QImage::Format_RGB32));
    }
    auto* password = login.findChild<CLoginLineEdit*>(QStringLiteral("c_password"));
    m_reloginPassword = password->mapTo(&login, password->rect().center());
    QVERIFY(ProgramWindows::difference(m_reasonText[1], m_reasonText[2]) > 1.0);
}

void TestSignInProgram::initTestCase()
{
    measureWindows();
    // Before the runner copies PATH.
    m_browser = std::make_unique<XdgOpenStub>();
    QVERIFY(m_analytics.start());
    startServer();
    m_runner = std::make_unique<CProgramRunner>();
    m_runner->setEnvironment(QStringLiteral("PN_USAGE_ANALYTICS_URL"), m_analytics.baseUrl());
    m_runner->setEnvironment(QStringLiteral("PN_PROJECT_LIST_POLL_INTERVAL"), QStringLiteral("2000"));
    m_runner->setEnvironment(QStringLiteral("PN_DISABLE_SENDING_SETTINGS"), QStringLiteral("YES"));
}

void TestSignInProgram::cleanupTestCase()
{
    if (m_runner && m_runner->process() && m_runner->process()->state() != QProcess::NotRunning)
        quitProgram();
}

// First start: the tour, show-tour written at once; the keyboard goes through
// it to "Get Started", and the login dialog that follows has the e-mail edit
// focused; "Remember Me" and "Sign Up Now" act at once.
void TestSignInProgram::freshStartTourThenTheLoginDialog()
{
    startProgram();
    QVERIFY(m_runner->waitForLog("Showing tour dialog", 30000));
    SProgramWindow tour = m_windows.waitAndFocus(kTourSize);
    QVERIFY(tour.isValid());
    QCOMPARE(iniValue(QStringLiteral("show-tour")).toString(), QStringLiteral("false"));

    ProgramWindows::keys({QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                          QStringLiteral("Right"), QStringLiteral("Right")});
    // Each arrow press is announced as a slide-button use once it is handled.
    QTRY_COMPARE_WITH_TIMEOUT(usageTitles().count(QStringLiteral("Tour Slide Button")), 5, 20000);
    ProgramWindows::click(tour, m_tourNext);
    QVERIFY(m_runner->waitForLog("Showing login dialog", 30000));
    QTRY_VERIFY_WITH_TIMEOUT(usageTitles().contains(QStringLiteral("Tour Get Started")), 20000);
    QVERIFY(!usageTitles().contains(QStringLiteral("Tour Next Slide")));
    QVERIFY(!usageTitles().contains(QStringLiteral("Skip Tour")));

    SProgramWindow login = m_windows.waitAndFocus(LoginDialogSize);
    QVERIFY(login.isValid());
    // The e-mail edit has the focus: typing lands there, Return moves on.
    ProgramWindows::type(kAnn);
    ProgramWindows::keys({QStringLiteral("Return")});
    // From the password to "Remember Me", unticked with the space bar: written at once.
    QVERIFY(iniValue(QStringLiteral("remember-me")).toString() != QLatin1String("false"));
    ProgramWindows::keys({QStringLiteral("Tab"), QStringLiteral("space")});
    QTRY_COMPARE_WITH_TIMEOUT(iniValue(QStringLiteral("remember-me")).toString(), QStringLiteral("false"), 20000);
    ProgramWindows::keys({QStringLiteral("shift+Tab")});

    ProgramWindows::click(login, m_signUp);
    QTRY_VERIFY_WITH_TIMEOUT(!m_browser->openedUrls().isEmpty(), 20000);
    QCOMPARE(m_browser->openedUrls(),
             QStringList{PN::Ui::Config::webAppUrl() + QStringLiteral("/signup?as=freelancer&uiSource=Desktop%20Client")});
    QVERIFY(m_server->requests("POST", QStringLiteral("/sessions")).isEmpty());
}

void TestSignInProgram::loginOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QByteArray>("logged");
    QTest::addColumn<QString>("shown");

    QTest::newRow("401") << 401 << QByteArray("{}") << true << QByteArray() << QStringLiteral("Invalid e-mail or password");
    QTest::newRow("500") << 500 << QByteArray("{}") << true << QByteArray() << QStringLiteral("Server error");
    QTest::newRow("403") << 403 << QByteArray("{}") << true << QByteArray() << QString();
    QTest::newRow("no answer") << 0 << QByteArray() << false << QByteArray() << QString();
    QTest::newRow("server message") << 401 << QByteArray(R"({"message":"Your account is locked"})") << true
                                    << QByteArray("Login failure, server sent message: \"Your account is locked\"")
                                    << QStringLiteral("Your account is locked");
    // 200 without a usable token or user: no sign-in, and the server is at fault.
    const QByteArray user = QStringLiteral(R"("user":{"id":%1,"email":"%2"})").arg(m_annId).arg(kAnn).toUtf8();
    const QByteArray invalid("Invalid reply to the Login request");
    const QString serverError = QStringLiteral("Server error");
    QTest::newRow("200 empty body") << 200 << QByteArray() << true << invalid << serverError;
    QTest::newRow("200 []") << 200 << QByteArray("[]") << true << invalid << serverError;
    QTest::newRow("200 without token") << 200 << "{" + user + "}" << true << invalid << serverError;
    QTest::newRow("200 numeric token") << 200 << R"({"access_token":12345,)" + user + "}" << true << invalid << serverError;
    QTest::newRow("200 empty token") << 200 << R"({"access_token":"",)" + user + "}" << true << invalid << serverError;
    QTest::newRow("200 empty user") << 200 << QByteArray(R"({"access_token":"t-1","user":{}})") << true << invalid
                                    << serverError;
}

// Each refusal ends the busy state and gives the password edit the focus
// again: the next password typed there and Return send the next sign-in.
void TestSignInProgram::loginOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answer);
    QFETCH(QByteArray, logged);
    QFETCH(QString, shown);

    const int posts = signInPosts();
    const int failures = int(log().count("Failed to log in (request id:"));
    const int loggedBefore = logged.isEmpty() ? 0 : int(log().count(logged));
    const QVariant rememberedEmail = iniValue(QStringLiteral("remembered-email"));
    m_server->queueReply("POST", QStringLiteral("/sessions"),
                         answer ? SScriptedReply::respond(status, body) : SScriptedReply::dropConnection());
    ProgramWindows::keys({QStringLiteral("ctrl+a")});
    ProgramWindows::type(QStringLiteral("wrong-%1").arg(posts));
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(m_server->waitForRequests("POST", QStringLiteral("/sessions"), posts + 1, 30000));
    QCOMPARE(lastSignInEmail(), kAnn);
    QVERIFY(waitForLogCount("Failed to log in (request id:", failures + 1));
    if (!logged.isEmpty())
        QVERIFY(waitForLogCount(logged, loggedBefore + 1));
    QVERIFY(!log().contains("Logged in successfully"));
    QCOMPARE(iniValue(QStringLiteral("remembered-email")), rememberedEmail);
    // The message stays up for five seconds.
    const SProgramWindow login = m_windows.find(LoginDialogSize);
    QVERIFY(login.isValid());
    QString nearest;
    QTRY_VERIFY2_WITH_TIMEOUT((nearest = shownMessage(login)) == shown,
                              qPrintable(QStringLiteral("shown: \"%1\"").arg(nearest)), 4000);
}

void TestSignInProgram::returnSignsInWithoutTheButtonEvent()
{
    ProgramWindows::keys({QStringLiteral("ctrl+a")});
    ProgramWindows::type(kPassword);
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    QCOMPARE(lastSignInEmail(), kAnn);
    QVERIFY(!usageTitles().contains(QStringLiteral("Sign In")));
}

// The server refuses the token of the signed-in session: the login dialog
// comes back on its re-login page with the session-expired text, and the
// password typed there signs the same user in again.
void TestSignInProgram::expiredSessionShowsTheReloginPage()
{
    const int shown = int(log().count("Showing login dialog"));
    m_backend->revokeTokens(m_annId);
    QVERIFY(m_runner->waitForLog("Failed to log in (not authorized)", 30000));
    QVERIFY(waitForLogCount("Showing login dialog", shown + 1));
    SProgramWindow login = m_windows.waitAndFocus(LoginDialogSize);
    QVERIFY(login.isValid());
    showsTheSessionExpiredText(login);
    if (QTest::currentTestFailed())
        return;

    signInOnReloginPage(login, kPassword);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(lastSignInEmail(), kAnn);
    QCOMPARE(lastSignInValue(QStringLiteral("password")), kPassword);
    QVERIFY(waitForLogCount("Logged in, about to show main window", 2));
    quitProgram();

    // Remembered in the real database (readable once the program is gone).
    const auto rows = sql(databasePath(), {QStringLiteral("SELECT email, logged FROM users")});
    QCOMPARE(rows.size(), 1);
    // The refused sign-ins left no tables of a user without an e-mail.
    QCOMPARE(sql(databasePath(), {QStringLiteral("SELECT name FROM sqlite_master WHERE substr(name, 1, 1) = '_'")}),
             QList<QStringList>());
    QCOMPARE(rows.first().value(0), kAnn);
    QVERIFY2(storedInTheLastRun(rows.first().value(1)), qPrintable(rows.first().value(1)));
}

// Server down: the offline login dialog lists the addresses of the last 90
// days only and asks for the password of the last online sign-in.
void TestSignInProgram::offlineSignInWithThePassword()
{
    stopServer();
    // Ann signed in 10 days ago; an address of 200 days ago is not offered.
    const QString tenDaysAgo = Util::toIsoStringWithOffset(QDateTime::currentDateTime().addDays(-10));
    const QString longAgo = Util::toIsoStringWithOffset(QDateTime::currentDateTime().addDays(-200));
    sql(databasePath(), {QStringLiteral("UPDATE users SET logged = %1 WHERE email = %2").arg(sqlValue(tenDaysAgo), sqlValue(kAnn)),
                         QStringLiteral("INSERT INTO users (email, logged) VALUES ('old@example.com', %1)").arg(sqlValue(longAgo))});

    startProgram();
    QVERIFY(m_runner->waitForLog("Application is offline", 30000));
    SProgramWindow offline = m_windows.waitAndFocus(kOfflineLoginSize);
    QVERIFY(offline.isValid());
    // The list has Ann alone: stepping down in it stays on her address.
    ProgramWindows::keys({QStringLiteral("shift+Tab"), QStringLiteral("Down"), QStringLiteral("Tab")});
    ProgramWindows::type(QStringLiteral("not-her-password"));
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(m_runner->waitForLog("Offline sign-in refused: The password does not match the last online sign-in of ann@example.com.", 30000));
    QCOMPARE(log().count("Logging in as offline user "), 1);
    QVERIFY(!log().contains("Logging in as offline user old@example.com"));

    ProgramWindows::type(kPassword);
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    QCOMPARE(log().count("Logging in as offline user ann@example.com"), 2);
    quitProgram();
    // The offline sign-in is recorded as Ann's latest.
    const auto rows = sql(databasePath(), {QStringLiteral("SELECT logged FROM users WHERE email = %1").arg(sqlValue(kAnn))});
    QCOMPARE(rows.size(), 1);
    QVERIFY2(storedInTheLastRun(rows.first().value(0)), qPrintable(rows.first().value(0)));
}

// Server down at the start, then back: the offline login dialog gives way to
// the login dialog, which keeps the address chosen offline.
void TestSignInProgram::serverBackBringsTheLoginDialogWithTheAddress()
{
    // Remember Me again, so that this start's sign-in is remembered for the next.
    QSettings(m_runner->configDir() + QStringLiteral("/Pendulo/settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("remember-me"), true);
    // Bob signed in here yesterday; Ann (just now) comes first in the list.
    sql(databasePath(), {QStringLiteral("INSERT INTO users (email, logged) VALUES ('bob@example.com', %1)")
                             .arg(sqlValue(Util::toIsoStringWithOffset(QDateTime::currentDateTime().addDays(-1))))});
    startProgram();
    QVERIFY(m_runner->waitForLog("Application is offline", 30000));
    QVERIFY(m_windows.waitAndFocus(kOfflineLoginSize).isValid());
    ProgramWindows::keys({QStringLiteral("shift+Tab"), QStringLiteral("Down")});

    startServer();
    m_bobId = m_backend->addUser(QStringLiteral("bob@example.com"), QStringLiteral("bobs-secret"));
    // The next ping finds the server (they are 30 s apart).
    QVERIFY(m_runner->waitForLog("Application is online", 45000));
    SProgramWindow login = m_windows.waitAndFocus(LoginDialogSize);
    QVERIFY(login.isValid());
    QVERIFY(!m_windows.find(kOfflineLoginSize).isValid());
    // The e-mail edit holds Bob's address: Return moves on to the password.
    ProgramWindows::keys({QStringLiteral("Return")});
    ProgramWindows::type(QStringLiteral("bobs-secret"));
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(m_server->waitForRequests("POST", QStringLiteral("/sessions"), 1, 30000));
    QCOMPARE(lastSignInEmail(), QStringLiteral("bob@example.com"));
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    quitProgram();
}

void TestSignInProgram::malformedUserReplyAtStartKeepsTheToken_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty 200") << QByteArray();
    QTest::newRow("user without fields") << QByteArray(R"({"user":{}})");
}

// Bob's token is in the keyring from the last start, but the answer to it is no
// user record: nobody is signed in, and the token stays for the next start.
void TestSignInProgram::malformedUserReplyAtStartKeepsTheToken()
{
    QFETCH(QByteArray, body);
    const QString token = CSecretServiceStore().lookup(QStringLiteral("remembered-access-token")).value;
    QVERIFY(!token.isEmpty());
    m_server->queueReply("GET", QStringLiteral("/users/me"), SScriptedReply::respond(200, body));
    startProgram();
    QVERIFY(m_runner->waitForLog("Logging in automatically using saved credentials", 30000));
    // The answer was handled: a failure, or a sign-in it must not be. Each
    // start begins a log file of its own.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("Failed to log in (request id:") || log().contains("Logged in successfully"),
                             30000);
    QVERIFY(!log().contains("Logged in successfully"));
    QVERIFY(log().contains("Invalid reply to the User info request"));
    QVERIFY(waitForLogCount("the remembered access token is kept", 1));
    QVERIFY(m_windows.waitAndFocus(LoginDialogSize).isValid());
    const QByteArray text = log();
    QVERIFY(!text.contains("activity without user"));
    quitProgram();
    QCOMPARE(CSecretServiceStore().lookup(QStringLiteral("remembered-access-token")).value, token);
}

// Bob's token is in the keyring from the last start, but the server has ended
// his session: the login dialog opens on the re-login page with the
// session-expired text and Bob's address.
void TestSignInProgram::refusedRememberedTokenAtStartShowsTheReloginPage()
{
    m_backend->revokeTokens(m_bobId);
    m_server->clearRequests();
    startProgram();
    QVERIFY(m_runner->waitForLog("Logging in automatically using saved credentials", 30000));
    QVERIFY(m_runner->waitForLog("Failed to log in (not authorized)", 30000));
    SProgramWindow login = m_windows.waitAndFocus(LoginDialogSize);
    QVERIFY(login.isValid());
    showsTheSessionExpiredText(login);
    if (QTest::currentTestFailed())
        return;
    // The token was tried once, by the start.
    QCOMPARE(m_server->requests("GET", QStringLiteral("/users/me")).size(), 1);

    signInOnReloginPage(login, QStringLiteral("bobs-secret"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(lastSignInEmail(), QStringLiteral("bob@example.com"));
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    quitProgram();
}

void TestSignInProgram::rememberedSignInWithoutATokenSaysWhy_data()
{
    QTest::addColumn<bool>("signOutFirst");
    QTest::addColumn<QStringList>("removedByHand");
    QTest::addColumn<bool>("saysWhy");

    const QString remembered = QStringLiteral("remembered-access-token");
    QTest::newRow("after a sign-out") << true << QStringList() << false;
    QTest::newRow("remembered token removed by hand") << false << QStringList{remembered} << false;
    QTest::newRow("keyring lost both tokens")
        << false << QStringList{remembered, QStringLiteral("user-access-token:bob@example.com")} << true;
}

// Bob is remembered, but the keyring gives no remembered token: the login
// dialog opens with his address and nothing is sent with a token. The log says
// why only when his own token is gone too (a keyring that does not persist, or
// one emptied): a sign-out removes the remembered token on purpose and keeps
// his own, and a remembered token removed by hand looks just the same.
void TestSignInProgram::rememberedSignInWithoutATokenSaysWhy()
{
    QFETCH(bool, signOutFirst);
    QFETCH(QStringList, removedByHand);
    QFETCH(bool, saysWhy);
    const QString bob = QStringLiteral("bob@example.com");
    const QString remembered = QStringLiteral("remembered-access-token");
    const QString bobsOwn = QStringLiteral("user-access-token:") + bob;

    QSettings settings(m_runner->configDir() + QStringLiteral("/Pendulo/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("remember-me"), true);
    settings.sync();
    QCOMPARE(iniValue(QStringLiteral("remembered-email")).toString(), bob);
    const QString token = CSecretServiceStore().lookup(remembered).value;
    QVERIFY(!token.isEmpty());
    QCOMPARE(CSecretServiceStore().lookup(bobsOwn).value, token);

    if (signOutFirst) {
        startProgram();
        QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
        const SProgramWindow mainWindow = m_windows.waitAndFocus(MainWindowSize);
        QVERIFY(mainWindow.isValid());
        clickSignOut(mainWindow);
        QVERIFY(m_runner->waitForLog("Showing login dialog after logout", 30000));
        quitProgram();
        QCOMPARE(CSecretServiceStore().lookup(remembered).status, CAbstractSecretStore::Status::NotFound);
        QCOMPARE(CSecretServiceStore().lookup(bobsOwn).value, token);
    }
    for (const QString& entry : std::as_const(removedByHand))
        QCOMPARE(CSecretServiceStore().remove(entry), CAbstractSecretStore::Outcome::Done);
    m_server->clearRequests();

    startProgram();
    QVERIFY(m_windows.waitAndFocus(LoginDialogSize).isValid());
    const QByteArray line = "Remembered sign-in of bob@example.com not tried: the secret store gave no access token for it";
    if (saysWhy)
        QVERIFY(waitForLogCount(line, 1));
    QCOMPARE(m_server->requests("GET", QStringLiteral("/users/me")).size(), 0);

    // The e-mail edit holds Bob's address: Return moves on to the password.
    ProgramWindows::keys({QStringLiteral("Return")});
    ProgramWindows::type(QStringLiteral("bobs-secret"));
    ProgramWindows::keys({QStringLiteral("Return")});
    QVERIFY(m_server->waitForRequests("POST", QStringLiteral("/sessions"), 1, 30000));
    QCOMPARE(lastSignInEmail(), bob);
    QVERIFY(m_runner->waitForLog("Logged in, about to show main window", 30000));
    // Bob's own token of this sign-in is written by the thread that looked it
    // up at the start, after it handed that answer to the program: once the
    // write shows, whatever the start said about the remembered sign-in is in
    // the log when the program has quit.
    const QStringList sessions = m_backend->users().value(m_bobId).tokens;
    QVERIFY(!sessions.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(CSecretServiceStore().lookup(bobsOwn).value, sessions.last(), 30000);
    quitProgram();
    QCOMPARE(log().count(line), saysWhy ? 1 : 0);
    QVERIFY(!log().contains("Logging in automatically using saved credentials"));
    QVERIFY(!log().contains(token.toUtf8()));
}

QTEST_MAIN(TestSignInProgram)
#include "test_sign_in_program.moc"
