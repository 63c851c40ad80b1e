// No Secret Service answers (no session bus): start-up goes on at once, one
// warning is logged, secrets are not remembered, and values that an older
// settings file holds stay in it.
#include "SettingsTestHelpers.h"

#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"

#include <QSignalSpy>
#include <QTest>

using namespace PN::Core::Settings;
using namespace SettingsTest;

class TestSecretStoreUnavailable : public QObject
{
    Q_OBJECT

private slots:
    void startIsNotHeldUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        const QString log = dir.filePath(QStringLiteral("test.log"));
        setLogFile(log);
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("remembered-access-token"), QStringLiteral("legacy"));
        }
        {
            CSettingList list(path);
            QSignalSpy loaded(&list, &CAbstractSettingList::secretsLoaded);
            list.loadSecrets();
            // Asked on the Secret Service thread: nothing here waits for it.
            QVERIFY(loaded.isEmpty());
            QCOMPARE(list.setting(RememberedAccessToken)->value().toString(), QStringLiteral("legacy"));
            list.setting(ProxyPassword)->setValue(QStringLiteral("pw"));
            list.setting(RememberedAccessToken)->setValue(QStringLiteral("newer"));
            list.setting(RememberedAccessToken)->setValue(QStringLiteral("newest"));
            QVERIFY(loaded.wait());
        }

        // Never confirmed by a store: the old value stays where it was.
        QCOMPARE(fileValue(path, QStringLiteral("remembered-access-token")).toString(), QStringLiteral("legacy"));
        QVERIFY(!fileContains(path, QStringLiteral("proxy-password")));
        // Logged on the Secret Service thread: the entry reaches the file through the event loop.
        QTRY_COMPARE(readText(log).count("The desktop secret store is not available"), 1);
        // Given up at once, on what the bus said rather than at a time-out,
        // and the list's end had nothing left to wait for.
        const QByteArray logged = readText(log);
        QVERIFY2(!logged.contains("no session bus answered") && !logged.contains("(no answer within "),
                 logged.constData());
        QVERIFY2(!logged.contains("The secret store did not answer within"), logged.constData());
    }

    void storeReportsUnavailable()
    {
        CSecretServiceStore store;
        QCOMPARE(store.lookup(QStringLiteral("x")).status, CAbstractSecretStore::Status::Unavailable);
        QCOMPARE(store.store(QStringLiteral("x"), QStringLiteral("l"), QStringLiteral("v")), CAbstractSecretStore::Outcome::Unavailable);
        QCOMPARE(store.remove(QStringLiteral("x")), CAbstractSecretStore::Outcome::Unavailable);
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreUnavailable)
#include "test_secret_store_unavailable.moc"
