// No Secret Service answers (no session bus): start-up goes on at once, one
// warning is logged, secrets are not remembered, and values that an older
// settings file holds stay in it.
#include "SettingsTestHelpers.h"

#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"

#include <QElapsedTimer>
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
        QElapsedTimer timer;
        timer.start();
        {
            CSettingList list(path);
            list.loadSecrets();
            QCOMPARE(list.setting(RememberedAccessToken)->value().toString(), QStringLiteral("legacy"));
            list.setting(ProxyPassword)->setValue(QStringLiteral("pw"));
            list.setting(RememberedAccessToken)->setValue(QStringLiteral("newer"));
            list.setting(RememberedAccessToken)->setValue(QStringLiteral("newest"));
        }
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));

        // Never confirmed by a store: the old value stays where it was.
        QCOMPARE(fileValue(path, QStringLiteral("remembered-access-token")).toString(), QStringLiteral("legacy"));
        QVERIFY(!fileContains(path, QStringLiteral("proxy-password")));
        // Logged on the Secret Service thread: the entry reaches the file through the event loop.
        QTRY_COMPARE(readText(log).count("The desktop secret store is not available"), 1);
    }

    void storeReportsUnavailable()
    {
        CSecretServiceStore store;
        QCOMPARE(store.lookup(QStringLiteral("x")).status, CAbstractSecretStore::Status::Unavailable);
        QVERIFY(!store.store(QStringLiteral("x"), QStringLiteral("l"), QStringLiteral("v")));
        QVERIFY(!store.remove(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreUnavailable)
#include "test_secret_store_unavailable.moc"
