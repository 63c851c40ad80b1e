// The push of the settings to the server's per-user storage, on the real
// session, communicator and setting list against the fake API server.
#include "GuiManagerTestSupport.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "support/LogCapture.h"

#include <QTest>

using namespace PN::Test;
namespace Settings = PN::Core::Settings;

namespace {

const QString storage = QStringLiteral("/users/me/storages/pendulo_desktop");

// The setting keys a push carried, in their order.
QStringList settingKeys(const SRecordedRequest& push, CAbstractSettingList& settings)
{
    QStringList all;
    for (int id = 0; id <= 60; ++id)
        all.append(settings.setting(Settings::Id(id))->key());
    QStringList keys;
    for (const auto& [key, value] : push.formItems())
        if (all.contains(key))
            keys.append(key);
    return keys;
}

struct Push
{
    Push()
    {
        qunsetenv("PN_DISABLE_SENDING_SETTINGS");
        g.create();
    }
    ~Push() { qunsetenv("PN_DISABLE_SENDING_SETTINGS"); }

    // Signs in and waits for the push that the sign-in's own changes cause.
    void signIn()
    {
        const int before = g.pushes().size();
        g.app.signIn();
        QTRY_VERIFY_WITH_TIMEOUT(g.pushes().size() > before, 20000);
    }
    int pushes() { return g.pushes().size(); }
    QString pushed(const QString& key) { return g.pushes().last().formValue(key); }

    Gui g;
};

} // namespace

class TestSettingsPush : public QObject
{
    Q_OBJECT

private slots:
    void oneChangeOnePushInIdOrderWithoutProxyCredentials()
    {
        Push p;
        p.signIn();
        QCOMPARE(p.pushes(), 1);
        p.g.setting(Settings::ProxyUsername)->setValue(QStringLiteral("operator"));
        p.g.setting(Settings::ProxyPassword)->setValue(QStringLiteral("s3cret"));
        p.g.setting(Settings::IdleTimeout)->setValue(25);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 2, 20000);
        QCOMPARE(p.pushed(QStringLiteral("idle-timeout")), QStringLiteral("25"));
        const SRecordedRequest last = p.g.pushes().last();
        QVERIFY(!last.hasFormValue(QStringLiteral("proxy-username")));
        QVERIFY(!last.hasFormValue(QStringLiteral("proxy-password")));
        QVERIFY(!QString::fromUtf8(last.body).contains(QStringLiteral("s3cret")));
        // Every pushed setting in id order; local-only ones never.
        QStringList expected;
        for (int id = 0; id <= 50; ++id) {
            CSetting* setting = p.g.app.settings->setting(Settings::Id(id));
            if (!setting->isLocalOnly() && id != Settings::ProxyUsername && id != Settings::ProxyPassword)
                expected.append(setting->key());
        }
        QCOMPARE(settingKeys(last, *p.g.app.settings), expected);
        QVERIFY(!expected.contains(QStringLiteral("show-tour")));
        // The server keeps what arrived.
        QVERIFY(p.g.app.backend->users().value(p.g.app.userId).settingsStorage.contains(
            {QStringLiteral("idle-timeout"), QStringLiteral("25")}));
    }

    void localOnlyAndUnchangedValuesPushNothing()
    {
        Push p;
        p.signIn();
        p.g.setting(Settings::ShowTour)->setValue(false);
        p.g.setting(Settings::ActivityDialogLastPosition)->setValue(QPointF(0.5, 0.5));
        p.g.setting(Settings::ProxyUsername)->setValue(QStringLiteral("operator"));
        // Changed and changed back before the next change: equal to the last push.
        p.g.setting(Settings::IdleTimeout)->setValue(11);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 2, 20000);
        p.g.setting(Settings::IdleTimeout)->setValue(10);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 3, 20000);
        p.g.setting(Settings::ShowTour)->setValue(true);
        // A later pushed change is the only thing that reaches the server.
        p.g.setting(Settings::PlaySounds)->setValue(false);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 4, 20000);
        QCOMPARE(p.pushed(QStringLiteral("play-sounds")), QStringLiteral("false"));
    }

    void theSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("sent");
        QTest::newRow("YES") << QByteArray("YES") << false;
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("on") << QByteArray("on") << true;
    }

    void theSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, sent);
        Push p;
        p.signIn();
        // Read at every call.
        qputenv("PN_DISABLE_SENDING_SETTINGS", value);
        p.g.setting(Settings::IdleTimeout)->setValue(20);
        qunsetenv("PN_DISABLE_SENDING_SETTINGS");
        p.g.setting(Settings::PlaySounds)->setValue(false);
        // The second change's push comes last; what came before it is counted.
        QTRY_VERIFY_WITH_TIMEOUT(p.pushes() >= 2 && p.pushed(QStringLiteral("play-sounds")) == QLatin1String("false"),
                                 20000);
        QCOMPARE(p.pushes(), sent ? 3 : 2);
    }

    void aRefusedPushIsNotTakenAsSent()
    {
        Push p;
        p.signIn();
        SScriptedReply refusal;
        refusal.action = SScriptedReply::EAction::Respond;
        refusal.response.status = 422;
        p.g.app.server.queueReply("PUT", storage, refusal);
        PN::Test::LogCapture log;
        p.g.setting(Settings::IdleTimeout)->setValue(30);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 2, 20000);
        // The refusal has reached the program before the next change.
        const auto refused = [&log] {
            return log.texts().filter(QStringLiteral("Server returned error 422")).size() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused(), 20000);
        QTRY_VERIFY(p.g.app.backend->users().value(p.g.app.userId).settingsStorage.contains(
                        {QStringLiteral("idle-timeout"), QStringLiteral("10")}));
        // Any later change, even of a setting that is not pushed, sends the values again.
        p.g.setting(Settings::ShowTour)->setValue(false);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 3, 20000);
        QCOMPARE(p.pushed(QStringLiteral("idle-timeout")), QStringLiteral("30"));
    }

    void aServerErrorIsRetriedWithTheCurrentValues()
    {
        Push p;
        p.signIn();
        SScriptedReply failure;
        failure.action = SScriptedReply::EAction::Respond;
        failure.response.status = 500;
        p.g.app.server.queueReply("PUT", storage, failure);
        p.g.setting(Settings::IdleTimeout)->setValue(40);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(p.g.app.backend->users().value(p.g.app.userId).settingsStorage.contains(
                                     {QStringLiteral("idle-timeout"), QStringLiteral("40")}),
                                 30000);
    }

    void aSecondUserIsPushedTo()
    {
        Push p;
        p.signIn();
        p.g.app.signOut();
        const int second = p.g.app.backend->addUser(QStringLiteral("grace@example.org"), QStringLiteral("cobol"));
        QSignalSpy done(p.g.app.manager->user().get(), &CUser::afterSigningIn);
        const int before = p.pushes();
        p.g.app.manager->user()->signIn(QStringLiteral("grace@example.org"), QStringLiteral("cobol"));
        QVERIFY(done.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(p.pushes() > before, 20000);
        QTRY_VERIFY(!p.g.app.backend->users().value(second).settingsStorage.isEmpty());
    }

    void nothingWhileSignedOutOrOffline()
    {
        Push p;
        p.g.setting(Settings::IdleTimeout)->setValue(12);
        p.signIn();   // the first push after the sign-in carries it
        QCOMPARE(p.pushed(QStringLiteral("idle-timeout")), QStringLiteral("12"));
        p.g.serverDown();
        p.g.setting(Settings::IdleTimeout)->setValue(13);
        p.g.serverUp();
        // Not pushed when the server came back, but with the next change.
        p.g.setting(Settings::PlaySounds)->setValue(false);
        QTRY_COMPARE_WITH_TIMEOUT(p.pushes(), 2, 20000);
        QCOMPARE(p.pushed(QStringLiteral("idle-timeout")), QStringLiteral("13"));
    }
};

QTEST_MAIN(TestSettingsPush)
#include "test_settings_push.moc"
