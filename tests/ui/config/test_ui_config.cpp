/*
 * Pins the numbers of the command ids and the form of the two web addresses, so that renumbering a
 * command or adding a slash to an address fails here.
 */
#include "ui/config/UiConfig.h"

#include <QTest>
#include <QUrl>

class TestUiConfig : public QObject
{
    Q_OBJECT

private slots:
    void commandNumbers()
    {
        using namespace PN::Ui::Config;
        QCOMPARE(int(StartTracking), 8);
        QCOMPARE(int(ChangeActivityDescription), 11);
        QCOMPARE(int(AccountSettings), 14);
        QCOMPARE(int(SignIn), 17);
        QCOMPARE(int(ForceSync), 20);
        QCOMPARE(int(Quit), 22);
        QCOMPARE(int(RecentProject), 9999);
        // Carried by queued signals too.
        QVERIFY(QMetaType::fromType<Id>().isValid());
    }

    void webAddressesAreHttpsWithoutTrailingSlash_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("web app") << PN::Ui::Config::webAppUrl();
        QTest::newRow("website") << PN::Ui::Config::websiteUrl();
    }

    void webAddressesAreHttpsWithoutTrailingSlash()
    {
        QFETCH(QString, url);
        // A path is appended as a caller would do it. A doubled slash would still parse as valid,
        // which is why the trailing slash is checked on the address itself.
        const QUrl parsed(url + QStringLiteral("/app/settings"));
        QVERIFY2(parsed.isValid(), qPrintable(url));
        QCOMPARE(parsed.scheme(), QStringLiteral("https"));
        QVERIFY(!url.endsWith(QLatin1Char('/')));
        QVERIFY(!parsed.host().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUiConfig)
#include "test_ui_config.moc"
