// The setting list against a real INI file and the real Secret Service of the
// test session (gnome-keyring).
#include "SettingsTestHelpers.h"

#include "core/common/Helpers.h"
#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSecretStoreThread.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/SettingCores.h"
#include "support/HeldSecretService.h"
#include "support/MainThreadBeat.h"
#include "support/SecretsLoaded.h"

#include "build_config.h"

#include <QPointF>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace PN::Core::Settings;
using PN::Api::STrackingRequirements;
using namespace SettingsTest;

namespace {

// The same text names a secret in both places: as the key in the settings file and as the entry
// name in the secret store. The tests can therefore look for one name on both sides.
const QString tokenKey = QStringLiteral("remembered-access-token");
const QString passwordKey = QStringLiteral("proxy-password");

// Takes the fields by position so that the data rows stay on one line. For example,
// requirements(true, true, 5, false, false) enforces screenshots at interval 5 and leaves keyboard
// and mouse free.
STrackingRequirements requirements(bool enforced, bool screenshots, int interval, bool keyboard, bool mouse)
{
    STrackingRequirements req;
    req.enforced = enforced;
    req.screenshots = screenshots;
    req.screenshotsInterval = interval;
    req.keyboard = keyboard;
    req.mouse = mouse;
    return req;
}

// A keyring that gives what it held at the start (when it answered then) and
// takes no write, for the reason given: the user refuses each prompt to unlock
// it, or no service answers.
class CWritesNotTakenStore : public CAbstractSecretStore
{
public:
    CWritesNotTakenStore(bool answersReads, const QString& heldToken, Outcome writes)
        : m_answersReads(answersReads), m_heldToken(heldToken), m_writes(writes)
    {
    }
    SLookup lookup(const QString& name) override
    {
        // Unavailable and NotFound mean different things to the list: NotFound says that the store
        // holds no token, Unavailable leaves open what it holds. When a write then fails, the
        // tests below expect Remember Me to stay on in the first case and to go off in the second.
        if (!m_answersReads)
            return {Status::Unavailable, {}};
        return name == tokenKey && !m_heldToken.isEmpty() ? SLookup{Status::Found, m_heldToken}
                                                          : SLookup{Status::NotFound, {}};
    }
    Outcome store(const QString&, const QString&, const QString&) override { return m_writes; }
    Outcome remove(const QString&) override { return m_writes; }

private:
    // Fixed at construction, and store() and remove() change nothing, so a later lookup would
    // still give the token held at the start, as with a keyring that refuses writes.
    const bool m_answersReads;
    const QString m_heldToken;
    const Outcome m_writes;
};

} // namespace

// Drives the whole list: an ordinary change goes from CSetting through the list to the settings
// file at once, while secrets go to the secret store on another thread. Checks on the file can
// therefore follow setValue() directly, but checks on the store have to poll or wait first. The
// log, the temporary directory and the session's keyring are shared by the whole run. init()
// clears what a test could inherit, and checks that count log entries start from a size noted
// before.
class TestSettingList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    QString m_log;

private slots:
    // The log is set once for the run, before a list exists, because a list writes its settings
    // entry as soon as it is constructed.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("test.log"));
        setLogFile(m_log);
    }

    // The file is named after the test function, so the data rows of one function share it and it
    // has to be removed between them. The two secrets live in the session's keyring, which
    // outlasts each list, and would otherwise turn up when the next test loads its secrets.
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("%1.ini").arg(QString::fromUtf8(QTest::currentTestFunction())));
        QFile::remove(m_path);
        clearSecret(tokenKey);
        clearSecret(passwordKey);
    }

    void startWithoutFileYieldsDefaultsAndWritesThem()
    {
        {
            CSettingList list(m_path);
            QVERIFY(PN::Test::loadSecretsAndWait(list));
            for (const CSettingCore& core : settingCores) {
                const CSetting expected(core);
                if (expected.id() == NullSetting) continue;
                CSetting* setting = list.setting(expected.id());
                QCOMPARE(setting->key(), expected.key());
                QCOMPARE(setting->value(), expected.defaultValue());
                QVERIFY(!setting->isEnforced());
            }
            QCOMPARE(list.setting(ProxyAuthenticate)->value().toBool(), false);
            QCOMPARE(list.setting(ProxyPort)->value().toInt(), 8080);
            // Constructing the list and loading the secrets write nothing. The defaults reach the
            // file when the list is destroyed at the end of this block.
            QVERIFY(!QFile::exists(m_path));
        }
        // Released: the defaults are in the file, the secrets are not.
        QVERIFY(QFile::exists(m_path));
        QSettings settings(m_path, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("tracking-interval")).toInt(), 15);
        QCOMPARE(settings.value(QStringLiteral("proxy-port")).toInt(), 8080);
        QCOMPARE(settings.value(QStringLiteral("activity-dialog-last-position")).toPointF(), QPointF(0, 0));
        QCOMPARE(settings.value(QStringLiteral("start-tracking-hotkey")).toList().size(), 3);
        QVERIFY(!settings.contains(tokenKey));
        QVERIFY(!settings.contains(passwordKey));
        QCOMPARE(settings.allKeys().size(), 40);   // every setting but the two secrets
        QVERIFY(!lookupSecret(tokenKey).exists);

        // Reading the written file back gives the same values.
        CSettingList again(m_path);
        for (const CSettingCore& core : settingCores) {
            const CSetting expected(core);
            if (expected.id() == NullSetting) continue;
            // Compared as text because the file may give a number back as a string, such as "15"
            // for 15. The fresh object needs reset() first, as it starts without a value.
            CSetting byDefault(core);
            byDefault.reset();
            QCOMPARE(again.setting(expected.id())->valueToString(), byDefault.valueToString());
        }
    }

    void settingsLogEntryMasksSecrets()
    {
        {
            QSettings settings(m_path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("proxy-username"), QStringLiteral("someone"));
            settings.setValue(passwordKey, Util::scramble(QStringLiteral("hunter2"),
                                                          QString::fromUtf8(PN_BUILD_PROXY_PASSWORD_SCRAMBLE_KEY)));
            settings.setValue(tokenKey, QStringLiteral("legacy-token-value"));
        }
        // The log is shared by the whole run, so the checks look just at the part added from here
        // on. The constructor on the next line writes the entry they need.
        const qsizetype logStart = readText(m_log).size();
        CSettingList list(m_path);
        const QByteArray log = readText(m_log).mid(logStart);
        const qsizetype header = log.indexOf("Settings:");
        QVERIFY2(header >= 0, log.constData());
        QVERIFY(!log.contains("hunter2"));
        QVERIFY(!log.contains("legacy-token-value"));
        QVERIFY(log.contains("remembered-access-token: ********"));
        QVERIFY(log.contains("proxy-password: ********"));
        QVERIFY(log.contains("proxy-username: someone"));
        qsizetype previous = header;
        int listed = 0;
        for (const CSettingCore& core : settingCores) {
            const CSetting setting(core);
            if (setting.id() == NullSetting) continue;
            // Each search begins where the last key was found, so the keys have to appear in
            // catalogue order. A missing key gives -1, which fails the comparison too. The colon
            // and space keep a key from matching a longer one that starts with it.
            const qsizetype position = log.indexOf((setting.key() + QStringLiteral(": ")).toUtf8(), previous);
            QVERIFY2(position > previous, qPrintable(setting.key()));
            previous = position;
            ++listed;
        }
        QCOMPARE(listed, 42);
    }

    void changeIsAnnouncedAndWrittenAtOnce()
    {
        CSettingList list(m_path);
        QSignalSpy spy(&list, &CAbstractSettingList::settingChanged);
        bool writtenBeforeListenersRan = true;
        // Looks at the file from inside the signal, to fix the order: listeners first, then the
        // write. The flag starts as true so that the check also fails if this never runs. By the
        // time setValue() returns, both steps are done.
        connect(&list, &CAbstractSettingList::settingChanged, this, [&] {
            writtenBeforeListenersRan = fileContains(m_path, QStringLiteral("idle-timeout"));
        });
        list.setting(IdleTimeout)->setValue(25);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).value<Id>(), IdleTimeout);
        QCOMPARE(spy.first().at(1), QVariant(25));
        QVERIFY(!writtenBeforeListenersRan);   // listeners run before the write
        QCOMPARE(fileValue(m_path, QStringLiteral("idle-timeout")).toInt(), 25);
        QVERIFY(readText(m_log).contains("Setting option 'idle-timeout' to '25'"));

        // The null setting goes nowhere.
        for (int id : {17, 23, 28, 29, 51, 52, 99, -1}) {
            CSetting* null = list.setting(Id(id));
            QVERIFY(null);
            QVERIFY(null->key().isEmpty());
            QVERIFY(!null->value().isValid());
            QVERIFY(null->isLocalOnly());
        }
        // An id without a setting still gives an object that can be used, so callers need no null
        // check. A value set on it is neither announced nor written: the spy stays at 1.
        list.setting(Id(99))->setValue(5);
        QCOMPARE(spy.size(), 1);
        QSettings settings(m_path, QSettings::IniFormat);
        // A change writes its own key and no more. The list is still alive, so the other defaults
        // have not been written yet.
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("idle-timeout")});
    }

    void invalidEntryIsReplacedByDefault()
    {
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // This is how QSettings stores an invalid QVariant: the key is there but gives no
            // usable value. Finding the key is therefore not enough when loading; the default 10
            // has to take over, in memory and in the file.
            file.write("[General]\nidle-timeout=@Invalid()\n");
        }
        CSettingList list(m_path);
        QCOMPARE(list.setting(IdleTimeout)->value().toInt(), 10);
        QCOMPARE(fileValue(m_path, QStringLiteral("idle-timeout")).toInt(), 10);
    }

    void trackingRequirementsHoldBackWrites_data()
    {
        QTest::addColumn<STrackingRequirements>("req");
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("written");
        const QVariant on(true);
        // The rule behind the table: a write is held back when the requirements are enforced and
        // impose that very setting. The interval needs two things, screenshots switched on and an
        // interval other than 0, so the rows with interval 0 and with no screenshots both let it
        // be written.
        QTest::newRow("screenshots imposed") << requirements(true, true, 0, false, false) << int(TakeScreenshots) << on << false;
        QTest::newRow("screenshots, not enforced") << requirements(false, true, 5, true, true) << int(TakeScreenshots) << on << true;
        QTest::newRow("enforced, no screenshots") << requirements(true, false, 5, true, true) << int(TakeScreenshots) << on << true;
        QTest::newRow("interval imposed") << requirements(true, true, 5, false, false) << int(TrackingInterval) << QVariant(5) << false;
        QTest::newRow("interval 0") << requirements(true, true, 0, false, false) << int(TrackingInterval) << QVariant(5) << true;
        QTest::newRow("interval, no screenshots") << requirements(true, false, 5, false, false) << int(TrackingInterval) << QVariant(5) << true;
        QTest::newRow("keyboard imposed") << requirements(true, false, 0, true, false) << int(TrackKeyboardHits) << on << false;
        QTest::newRow("keyboard free") << requirements(true, false, 0, false, true) << int(TrackKeyboardHits) << on << true;
        QTest::newRow("mouse imposed") << requirements(true, false, 0, false, true) << int(TrackMouseClicks) << on << false;
        QTest::newRow("mouse free") << requirements(true, false, 0, true, false) << int(TrackMouseClicks) << on << true;
        QTest::newRow("randomized always written") << requirements(true, true, 5, true, true) << int(RandomizedTracking) << on << true;
    }

    void trackingRequirementsHoldBackWrites()
    {
        QFETCH(STrackingRequirements, req);
        QFETCH(int, id);
        QFETCH(QVariant, value);
        QFETCH(bool, written);
        CSettingList list(m_path);
        CSetting* setting = list.setting(Id(id));
        QSignalSpy spy(&list, &CAbstractSettingList::settingChanged);
        // The list goes by the requirements announced last, so they have to arrive before the
        // value changes. The enforced flag passed next is true in the written rows too, so it is
        // not what decides about the write.
        list.onAboutToApplyTrackingRequirements(req);
        setting->setValue(value, true);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(fileContains(m_path, setting->key()), written);
        if (written) QCOMPARE(fileValue(m_path, setting->key()).toString(), value.toString());
    }

    void imposedAndRestoredValuesNeverReachTheFile()
    {
        {
            QSettings settings(m_path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("take-screenshots"), false);
        }
        CSettingList list(m_path);
        QSignalSpy spy(&list, &CAbstractSettingList::settingChanged);
        CSetting* screenshots = list.setting(TakeScreenshots);
        QCOMPARE(screenshots->value().toBool(), false);

        // The tracking-requirements manager: announce, then impose.
        list.onAboutToApplyTrackingRequirements(requirements(true, true, 0, false, false));
        screenshots->setValue(true, true);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(1), QVariant(true));
        QCOMPARE(fileValue(m_path, QStringLiteral("take-screenshots")).toBool(), false);

        // Tracking ends: the user's value is restored, then the cleared record announced.
        const QByteArray before = readText(m_path);
        // The order matters: the imposed record is still in force while the old value comes back,
        // so this change is announced but not written. Clearing the record first would turn the
        // restore into an ordinary write.
        screenshots->setValue(false, false);
        list.onAboutToApplyTrackingRequirements(STrackingRequirements());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.last().at(1), QVariant(false));
        QCOMPARE(readText(m_path), before);

        // Requirements cleared: changes are written again.
        screenshots->setValue(true);
        QCOMPARE(fileValue(m_path, QStringLiteral("take-screenshots")).toBool(), true);
    }

    void resetWritesEveryDefaultAndClearsEnforcedFlags()
    {
        CSettingList list(m_path);
        QVERIFY(PN::Test::loadSecretsAndWait(list));
        list.setting(RememberedEmail)->setValue(QStringLiteral("a@b.c"));
        list.setting(RememberedAccessToken)->setValue(QStringLiteral("token-1"));
        list.setting(ActivityDialogLastPosition)->setValue(QPointF(10, 20));
        list.setting(ShowTour)->setValue(false);
        list.setting(IdleTimeout)->setValue(3);
        // The token is stored on another thread. Waiting here makes sure that there is an entry
        // for reset() to delete, without which the last check of this test would prove nothing.
        QTRY_COMPARE(lookupSecret(tokenKey).value, QStringLiteral("token-1"));

        list.onAboutToApplyTrackingRequirements(requirements(true, true, 5, true, true));
        list.setting(TakeScreenshots)->setValue(false, true);
        list.setting(TrackingInterval)->setValue(7, true);
        list.setting(TrackKeyboardHits)->setValue(true, true);
        list.setting(TrackMouseClicks)->setValue(true, true);
        QVERIFY(!fileContains(m_path, QStringLiteral("take-screenshots")));

        QSignalSpy spy(&list, &CAbstractSettingList::settingChanged);
        list.reset();
        // Five settings changed by the user and four imposed ones, each off its default in value
        // or in the enforced flag. Settings already at their default announce nothing.
        QCOMPARE(spy.size(), 9);
        QVERIFY(readText(m_log).contains("Resetting settings to default"));

        QSettings settings(m_path, QSettings::IniFormat);
        for (const CSettingCore& core : settingCores) {
            CSetting expected(core);
            if (expected.id() == NullSetting) continue;
            CSetting* setting = list.setting(expected.id());
            QVERIFY2(!setting->isEnforced(), qPrintable(setting->key()));
            QCOMPARE(setting->value(), expected.defaultValue());
            if (expected.id() == RememberedAccessToken || expected.id() == ProxyPassword) continue;
            expected.read(settings);
            QCOMPARE(expected.value(), setting->value().isValid() ? setting->value() : QVariant());
        }
        // The requirements announced above are still in force and would hold back a plain
        // setValue(), yet reset() writes the defaults of the imposed settings too.
        QCOMPARE(settings.value(QStringLiteral("take-screenshots")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("tracking-interval")).toInt(), 15);
        QCOMPARE(settings.value(QStringLiteral("remembered-email")).toString(), QString());
        QCOMPARE(settings.value(QStringLiteral("show-tour")).toBool(), true);
        QVERIFY(!settings.contains(tokenKey));
        QTRY_VERIFY(!lookupSecret(tokenKey).exists);
    }

    void secretsLiveInTheSecretService()
    {
        {
            CSettingList list(m_path);
            QVERIFY(PN::Test::loadSecretsAndWait(list));
            list.setting(RememberedAccessToken)->setValue(QStringLiteral("tok-ü-1"));
            list.setting(ProxyPassword)->setValue(QStringLiteral("pw ✓"));
            QTRY_COMPARE(lookupSecret(tokenKey).value, QStringLiteral("tok-ü-1"));
            QTRY_COMPARE(lookupSecret(passwordKey).value, QStringLiteral("pw ✓"));
        }
        // Read after the list is gone, so it also covers the defaults written at its end: the
        // secrets are left out of those.
        const QByteArray file = readText(m_path);
        QVERIFY(!file.contains("remembered-access-token"));
        QVERIFY(!file.contains("proxy-password"));

        CSettingList list(m_path);
        // Not read before the application asks for it.
        QCOMPARE(list.setting(RememberedAccessToken)->value().toString(), QString());
        QVERIFY(PN::Test::loadSecretsAndWait(list));
        QCOMPARE(list.setting(RememberedAccessToken)->value().toString(), QStringLiteral("tok-ü-1"));
        QCOMPARE(list.setting(ProxyPassword)->value().toString(), QStringLiteral("pw ✓"));

        // An empty value deletes the entry.
        list.setting(RememberedAccessToken)->setValue(QString());
        QTRY_VERIFY(!lookupSecret(tokenKey).exists);
        QVERIFY(lookupSecret(passwordKey).exists);
    }

    void rememberedTokenLeftInTheStore_data()
    {
        using Outcome = CAbstractSecretStore::Outcome;
        const QByteArray refused = "The secret store may still hold an earlier remembered access token (the user "
                                   "dismissed the keyring's prompt): Remember Me is turned off, so that no later "
                                   "start uses it";
        const QByteArray noService =
            "No secret service answers on this desktop, so no sign-in can be remembered: Remember Me is turned off";
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("held");
        // The values given to the token, in order. An empty string is a sign-out, which asks the
        // store to remove the entry. Two values make two requests, the second made while the first
        // may still be waiting.
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("rememberMe");
        // What the log says as Remember Me goes off; empty when it stays on.
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("removal refused")
            << true << QStringLiteral("old") << QStringList{QString()} << Outcome::Refused << false << refused;
        QTest::newRow("replacement refused")
            << true << QStringLiteral("old") << QStringList{QStringLiteral("new")} << Outcome::Refused << false
            << refused;
        // The store said at the start that it held no token, so a refused write leaves nothing
        // behind that a later start could use, and Remember Me stays on.
        QTest::newRow("first token refused")
            << true << QString() << QStringList{QStringLiteral("new")} << Outcome::Refused << true << QByteArray();
        // A sign-out while the sign-in's write still waits: nothing was held.
        QTest::newRow("first token and its removal refused")
            << true << QString() << QStringList{QStringLiteral("new"), QString()} << Outcome::Refused << true
            << QByteArray();
        // No service answers at all: what it holds is unknown, and nothing is kept.
        QTest::newRow("no service")
            << false << QString() << QStringList{QStringLiteral("new")} << Outcome::Unavailable << false << noService;
        // A sign-out after the service that answered the start went away.
        QTest::newRow("removal with no service left")
            << true << QStringLiteral("old") << QStringList{QString()} << Outcome::Unavailable << false << noService;
    }

    // A write of the remembered token that the store did not take while it
    // still holds another token (or may: it never answered): Remember Me goes
    // off (and stays off in the file), so no later start signs in with that
    // token. Nothing is left when the store held none. The log says why, and
    // the signals carry the store's answer to the GUI, which tells the user.
    void rememberedTokenLeftInTheStore()
    {
        QFETCH(bool, answered);
        QFETCH(QString, held);
        QFETCH(QStringList, written);
        QFETCH(CAbstractSecretStore::Outcome, outcome);
        QFETCH(bool, rememberMe);
        QFETCH(QByteArray, logged);
        const qsizetype logStart = readText(m_log).size();
        {
            CSettingList list(m_path, std::make_shared<CWritesNotTakenStore>(answered, held, outcome));
            QVERIFY(PN::Test::loadSecretsAndWait(list));
            QCOMPARE(list.setting(RememberedAccessToken)->value().toString(), held);
            list.setting(RememberMe)->setValue(true);
            QSignalSpy notStored(&list, &CAbstractSettingList::secretNotStored);
            QSignalSpy notForgotten(&list, &CAbstractSettingList::rememberedSignInNotForgotten);
            for (const QString& value : std::as_const(written))
                list.setting(RememberedAccessToken)->setValue(value);
            // The requests are answered on the store's thread; without this wait the spies could
            // be counted before the answers are in.
            QVERIFY(list.secretStore()->waitForAnswers(10000));
            const int removals = int(written.count(QString()));
            // A write with a value reports secretNotStored. A removal reports
            // rememberedSignInNotForgotten, and that just when Remember Me goes off. For "new"
            // followed by an empty value with nothing held, the counts are 1 and 0; for a lone
            // refused removal of a held token they are 0 and 1.
            QCOMPARE(notStored.count(), int(written.size()) - removals);
            for (const QList<QVariant>& args : std::as_const(notStored)) {
                QCOMPARE(args.at(0).value<Id>(), RememberedAccessToken);
                QCOMPARE(args.at(1).value<CAbstractSecretStore::Outcome>(), outcome);
            }
            QCOMPARE(notForgotten.count(), rememberMe ? 0 : removals);
            for (const QList<QVariant>& args : std::as_const(notForgotten))
                QCOMPARE(args.at(0).value<CAbstractSecretStore::Outcome>(), outcome);
            QCOMPARE(list.setting(RememberMe)->value().toBool(), rememberMe);
        }
        // Read once the list is gone, to show that the switched-off value was also written and
        // that ending the list did not bring back the old one.
        QCOMPARE(QSettings(m_path, QSettings::IniFormat).value(QStringLiteral("remember-me")).toBool(), rememberMe);
        const QByteArray log = readText(m_log).mid(logStart);
        QCOMPARE(log.count("Remember Me is turned off"), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), log.constData());
    }

    void unreadSecretsAreNeverWiped()
    {
        {
            CSettingList list(m_path);
            QVERIFY(PN::Test::loadSecretsAndWait(list));
            list.setting(RememberedAccessToken)->setValue(QStringLiteral("keep-me"));
        }
        {
            CSettingList list(m_path);   // released without loadSecrets
        }
        // Looked up without polling, so the first list has to finish its pending write to the
        // store before it is gone. The second list, which never read the token, must not take its
        // own empty value for a wish to delete the entry.
        QCOMPARE(lookupSecret(tokenKey).value, QStringLiteral("keep-me"));
    }

    void legacySecretsMoveToTheSecretService_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("scrambled");
        QTest::newRow("token") << tokenKey << int(RememberedAccessToken) << "old-token-42" << false;
        QTest::newRow("proxy password") << passwordKey << int(ProxyPassword) << "pässwörd" << true;
    }

    void legacySecretsMoveToTheSecretService()
    {
        QFETCH(QString, key);
        QFETCH(int, id);
        QFETCH(QString, value);
        QFETCH(bool, scrambled);
        {
            QSettings settings(m_path, QSettings::IniFormat);
            // An ordinary setting beside the secret, to show that moving the secret takes just its
            // own key out of the file.
            settings.setValue(QStringLiteral("remember-me"), true);
            if (scrambled)
                settings.setValue(key, Util::scramble(value, QString::fromUtf8(PN_BUILD_PROXY_PASSWORD_SCRAMBLE_KEY)));
            else
                settings.setValue(key, value);
        }
        // An older entry in the store loses against the file's value.
        QCOMPARE(CSecretServiceStore().store(key, QStringLiteral("test"), QStringLiteral("stale")), CAbstractSecretStore::Outcome::Done);
        {
            CSettingList list(m_path);
            QVERIFY(fileContains(m_path, key));   // nothing moves before the application exists
            QVERIFY(PN::Test::loadSecretsAndWait(list));
            QCOMPARE(list.setting(Id(id))->value().toString(), value);
            // No polling is needed: by the time secretsLoaded arrives, the store has the value and
            // the file has lost it. A store that does not take the value leaves the key in the
            // file, as hungSecretServiceNeverStopsTheMainThread() shows.
            QCOMPARE(lookupSecret(key).value, value);
            QVERIFY(!fileContains(m_path, key));
            QVERIFY(fileContains(m_path, QStringLiteral("remember-me")));
            QVERIFY(readText(m_log).contains(
                QStringLiteral("Moved '%1' from the settings file to the secret store").arg(key).toUtf8()));
        }
        QVERIFY(!fileContains(m_path, key));
        CSettingList list(m_path);
        // This list finds nothing in the file, so the value has to come from the store, where it
        // is kept unscrambled.
        QVERIFY(PN::Test::loadSecretsAndWait(list));
        QCOMPARE(list.setting(Id(id))->value().toString(), value);
    }

    // A Secret Service that holds its name but never answers: a call gives
    // up after its bounded wait, one warning, and the store is not asked again.
    void hungSecretServiceHoldsNothingUp()
    {
        const qsizetype logStart = readText(m_log).size();
        PN::Test::HeldSecretService held;
        QVERIFY(held.isHeld());
        // The second number is the bound for the lookup in milliseconds; the warning checked at
        // the end names it.
        CSecretServiceStore store(1000, 1500);
        const auto found = store.lookup(tokenKey);
        // The service answers again: a store that still asked it would now
        // succeed.
        held.release();
        // An attempt made now would succeed and leave an entry, so this outcome and the lookup
        // further down both show that the store gave up for good after the first time-out.
        const bool stored = store.store(tokenKey, QStringLiteral("x"), QStringLiteral("y")) == CAbstractSecretStore::Outcome::Done;

        QCOMPARE(found.status, CAbstractSecretStore::Status::Unavailable);
        QVERIFY(!stored);
        QVERIFY(!lookupSecret(tokenKey).exists);
        // The lookup ended on its own bound, which the warning names.
        const QByteArray logged = readText(m_log).mid(logStart);
        // The first count shows that there is one warning in all, the second that this warning
        // names the 1500 ms bound.
        QCOMPARE(logged.count("The desktop secret store is not available"), 1);
        QCOMPARE(logged.count("The desktop secret store is not available (no answer within 1500 ms)"), 1);
    }

    // The same hung service behind the settings: the main thread goes on
    // turning (a store call here would stop it for the call's whole bound),
    // the failure is logged once, and nothing is lost: the values stay in
    // memory for the run and the file keeps its legacy value.
    void hungSecretServiceNeverStopsTheMainThread()
    {
        {
            QSettings settings(m_path, QSettings::IniFormat);
            settings.setValue(tokenKey, QStringLiteral("legacy-token"));
        }
        const qsizetype logStart = readText(m_log).size();
        // Only has to outlast a few turns of this thread's event loop.
        constexpr int callBoundMs = 5000;
        PN::Test::HeldSecretService held;
        QVERIFY(held.isHeld());
        {
            CSettingList list(m_path, std::make_shared<CSecretServiceStore>(1000, callBoundMs));
            QSignalSpy loaded(&list, &CAbstractSettingList::secretsLoaded);
            list.loadSecrets();
            // Set while the lookup is still waiting. When the failed lookup comes back it must not
            // overwrite this newer value, which the check after the wait confirms.
            list.setting(ProxyPassword)->setValue(QStringLiteral("typed-now"));
            QVERIFY(loaded.isEmpty());
            // This thread serves a queued call and timer turns while the
            // lookup still waits for the service.
            QVERIFY(PN::Test::servesEventsAndTimers());
            QVERIFY(loaded.isEmpty());
            QVERIFY(loaded.wait(4 * callBoundMs));

            QCOMPARE(list.setting(RememberedAccessToken)->value().toString(), QStringLiteral("legacy-token"));
            QCOMPARE(list.setting(ProxyPassword)->value().toString(), QStringLiteral("typed-now"));
        }
        // Released after the list is gone, so the list also has to end while the service hangs.
        // The lookup at the end needs a service that answers again.
        held.release();
        QCOMPARE(fileValue(m_path, tokenKey).toString(), QStringLiteral("legacy-token"));
        QVERIFY(!fileContains(m_path, passwordKey));
        // One warning although a typed password was also waiting to be stored: after the first
        // time-out the store is not asked again.
        QCOMPARE(readText(m_log).mid(logStart).count("The desktop secret store is not available"), 1);
        QVERIFY(!lookupSecret(passwordKey).exists);
    }
};

QTEST_GUILESS_MAIN(TestSettingList)
#include "test_setting_list.moc"
