// The catalogue and one live setting: defaults, change announcement, text forms
// and the scrambled file format of the proxy password.
#include "core/common/Helpers.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingCores.h"

#include "build_config.h"

#include <QPointF>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace PN::Core::Settings;

namespace {

// Searches the catalogue in order and builds a temporary CSetting from each core just to read its
// id. An id with no entry yields the last core, which catalogueIsComplete() pins down as the null
// setting, so a wrong id shows up in a test as an empty key.
CSettingCore coreOf(Id id)
{
    for (const CSettingCore& core : settingCores) {
        if (CSetting(core).id() == id) return core;
    }
    return settingCores.back();
}

} // namespace

// Works on single CSetting objects built from catalogue cores, with no list around them. A fresh
// object holds no value until reset(), setValue() or read() gives it one, and the tests lean on
// that: the first setValue() counts as a change, and reset() is what brings in the default.
class TestSetting : public QObject
{
    Q_OBJECT

private slots:
    void catalogueIsComplete()
    {
        QCOMPARE(int(settingCores.size()), 43);
        // Starting below zero lets an id of 0 pass, and the strict comparison in the loop rejects
        // duplicates as well as a wrong order. As the ids ascend, the value left at the end is the
        // highest one. It has to be the null setting, because coreOf() falls back to the last
        // core.
        int previous = -1;
        int shared = 0;
        for (const CSettingCore& core : settingCores) {
            const CSetting setting(core);
            QVERIFY2(setting.id() > previous, "ids ascend");
            previous = setting.id();
            for (int freeId : {17, 18, 19, 20, 21, 22, 23, 28, 29}) QVERIFY(setting.id() != freeId);
            if (setting.id() <= LastId && !setting.isLocalOnly()) ++shared;
        }
        QCOMPARE(previous, int(NullSetting));
        // The numbers add up: 43 entries, less the null setting (itself local only) and the six
        // that localOnlySettings() lists, leave 36. Adding a setting means updating the total and
        // either this count or that list.
        QCOMPARE(shared, 36);
        const CSetting null(settingCores.back());
        QVERIFY(null.key().isEmpty());
        QVERIFY(!null.defaultValue().isValid());
        QVERIFY(null.isLocalOnly());
    }

    void localOnlySettings()
    {
        QList<int> localOnly;
        for (const CSettingCore& core : settingCores) {
            const CSetting setting(core);
            if (setting.isLocalOnly() && setting.id() != NullSetting) localOnly << setting.id();
        }
        QCOMPARE(localOnly, (QList<int>{4, 5, 10, 33, 48, 49}));
    }

    void defaultTexts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("interval") << int(TrackingInterval) << "tracking-interval" << "15";
        QTest::newRow("start hotkey") << int(StartTrackingHotkey) << "start-tracking-hotkey" << "16777249,16777250,83";
        QTest::newRow("stop hotkey") << int(StopTrackingHotkey) << "stop-tracking-hotkey" << "16777249,16777250,88";
        QTest::newRow("review hotkey") << int(RemoveImagesInReviewHotkey) << "remove-images-in-review-hotkey"
                                       << "16777249,16777250,82";
        QTest::newRow("position") << int(ActivityDialogLastPosition) << "activity-dialog-last-position"
                                  << "(x: 0, y: 0)";
        QTest::newRow("bool") << int(RememberMe) << "remember-me" << "true";
        QTest::newRow("proxy port") << int(ProxyPort) << "proxy-port" << "8080";
        QTest::newRow("proxy auth") << int(ProxyAuthenticate) << "proxy-authenticate" << "false";
        QTest::newRow("scaling") << int(ScalingFactor) << "scaling-factor" << "0";
        QTest::newRow("sorting") << int(ProjectSorting) << "project-sorting" << "0";
    }

    void defaultTexts()
    {
        QFETCH(int, id);
        QFETCH(QString, key);
        QFETCH(QString, text);
        CSetting setting(coreOf(Id(id)));
        QCOMPARE(setting.key(), key);
        QVERIFY(!setting.value().isValid());
        QVERIFY(setting.valueToString().isEmpty());
        setting.reset();
        QCOMPARE(setting.valueToString(), text);
    }

    void hotkeyDefaultIsIntList()
    {
        CSetting setting(coreOf(StartTrackingHotkey));
        QList<int> keys;
        for (const QVariant& key : setting.defaultValue().toList()) keys << key.toInt();
        QCOMPARE(keys, (QList<int>{16777249, 16777250, 83}));
        QCOMPARE(CSetting(coreOf(ActivityDialogLastPosition)).defaultValue().toPointF(), QPointF(0, 0));
        QCOMPARE(CSetting(coreOf(ProxyAuthenticate)).defaultValue().toBool(), false);
    }

    void setValueAnnouncesOnlyChanges()
    {
        CSetting setting(coreOf(TakeScreenshots));
        QSignalSpy changed(&setting, &CSetting::changed);
        setting.setValue(true);
        QCOMPARE(changed.size(), 1);
        setting.setValue(true);
        QCOMPARE(changed.size(), 1);
        setting.setValue(true, true);   // same value, other flag
        QCOMPARE(changed.size(), 2);
        QVERIFY(setting.isEnforced());
        setting.setValue(1.0, true);    // numbers compare by value
        QCOMPARE(changed.size(), 2);
        setting.reset();
        // The default is true as well, so the value stays the same here and the announcement comes
        // from the enforced flag going back to false. The signal still carries the value, as the
        // last check shows.
        QCOMPARE(changed.size(), 3);
        QVERIFY(!setting.isEnforced());
        QCOMPARE(changed.last().first(), QVariant(true));
    }

    void valueToString_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("invalid") << QVariant() << "";
        // QVariantMap orders its entries by key, so b goes in first but a comes out first. The
        // values are put in quotes whether they are text or, like the 2, a number.
        QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}})
                             << "a: \"x\", b: \"2\"";
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("1"), QStringLiteral("2")}) << "1,2";
        QTest::newRow("point") << QVariant(QPointF(1.5, -2)) << "(x: 1.5, y: -2)";
        QTest::newRow("false") << QVariant(false) << "false";
        QTest::newRow("double") << QVariant(0.25) << "0.25";
        QTest::newRow("string") << QVariant(QStringLiteral("a b")) << "a b";
    }

    void valueToString()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        CSetting setting(coreOf(DefaultCamera));
        setting.setValue(value);
        QCOMPARE(setting.valueToString(), text);
        QCOMPARE(setting.valueForLog(), text);
    }

    void secretsAreMaskedInTheLog()
    {
        CSetting token(coreOf(RememberedAccessToken));
        token.reset();
        QCOMPARE(token.valueForLog(), QStringLiteral("********"));
        token.setValue(QStringLiteral("abc"));
        QCOMPARE(token.valueForLog(), QStringLiteral("********"));

        CSetting password(coreOf(ProxyPassword));
        password.reset();
        // The two secrets differ once reset: the token is masked even then, while the password
        // logs as empty text until it has a value. valueToString() gives the password in clear, so
        // log lines have to use valueForLog().
        QCOMPARE(password.valueForLog(), QString());
        password.setValue(QStringLiteral("secret"));
        QCOMPARE(password.valueForLog(), QStringLiteral("********"));
        QCOMPARE(password.valueToString(), QStringLiteral("secret"));
    }

    void scrambledPasswordSurvivesTheFile()
    {
        // The format older settings files hold the proxy password in.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        const QString password = QStringLiteral("päss wörd ✓");
        {
            CSetting setting(coreOf(ProxyPassword));
            setting.setValue(password);
            // Both objects live in this inner block so that QSettings writes the file out as it
            // goes away, before the second block opens it afresh.
            QSettings settings(path, QSettings::IniFormat);
            setting.save(settings);
        }
        {
            QSettings settings(path, QSettings::IniFormat);
            const QByteArray stored = settings.value(QStringLiteral("proxy-password")).toByteArray();
            QVERIFY(!stored.contains(password.toUtf8()));
            // The stored bytes are the scrambled text itself, made with the key set at build time
            // and with no further wrapping. The read() below has to turn exactly these bytes back
            // into the text, accents and check mark included.
            QCOMPARE(stored, Util::scramble(password, QString::fromUtf8(PN_BUILD_PROXY_PASSWORD_SCRAMBLE_KEY)));
            CSetting setting(coreOf(ProxyPassword));
            setting.read(settings);
            QCOMPARE(setting.value().toString(), password);
        }
    }

    void handEditedPasswordDoesNotStopTheProgram()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            // A list where bytes are expected, such as a comma in a hand-edited line produces. It
            // gives no bytes to unscramble, so read() has to end with an empty password rather
            // than fail.
            settings.setValue(QStringLiteral("proxy-password"), QVariantList{1, 2});
        }
        QSettings settings(path, QSettings::IniFormat);
        CSetting setting(coreOf(ProxyPassword));
        setting.read(settings);
        QCOMPARE(setting.value().toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSetting)
#include "test_setting.moc"
