/*
 * Checks how a version text is split into a short version and a build number, and how the version
 * information is laid out. The version and build number are written out as literals, so a new
 * release or build has to change them here too, while the remaining build details come from the
 * generated macros.
 */
#include "core/common/BuildInformation.h"
#include "core/common/Version.h"

#include "build_config.h"
#include "build_info.h"

#include <QTest>

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void buildVersion()
    {
        QCOMPARE(Util::applicationVersion(), QStringLiteral("1.7.7.7583"));
        QCOMPARE(Util::shortVersion(), QStringLiteral("1.7.7"));
        QCOMPARE(Util::buildNumber(), 7583);
    }

    void otherVersionTexts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<int>("buildNumber");
        // The last field is the build number however many fields there are, so the 1 here counts
        // both as part of the short version and as the build.
        QTest::newRow("three fields") << QStringLiteral("2.0.1") << QStringLiteral("2.0.1") << 1;
        // With fewer than three fields there is no short version, but the last field still gives a
        // build number.
        QTest::newRow("two fields") << QStringLiteral("1.7") << QString() << 7;
        QTest::newRow("one field") << QStringLiteral("42") << QString() << 42;
        // The final dot opens an empty fourth field, which gives 0 just as text that is no number
        // does.
        QTest::newRow("empty last field") << QStringLiteral("1.2.3.") << QStringLiteral("1.2.3") << 0;
        QTest::newRow("not a number") << QStringLiteral("1.2.3.beta") << QStringLiteral("1.2.3") << 0;
        QTest::newRow("empty") << QString() << QString() << 0;
    }

    void otherVersionTexts()
    {
        QFETCH(QString, version);
        QFETCH(QString, shortVersion);
        QFETCH(int, buildNumber);
        QCOMPARE(Util::shortVersionOf(version), shortVersion);
        QCOMPARE(Util::buildNumberOf(version), buildNumber);
    }

    void versionInformationText()
    {
        const QStringList expected = {
            QStringLiteral("Pendulo version 1.7.7"),
            QString(),
            QStringLiteral("Build Information"),
            QStringLiteral("Build ID: 7583"),
            QStringLiteral("Timestamp: ") + QString::fromUtf8(PN_BUILD_TIMESTAMP),
            QStringLiteral("Git branch: ") + QString::fromUtf8(PN_BUILD_GIT_BRANCH),
            QStringLiteral("Build host user: ") + QString::fromUtf8(PN_BUILD_HOST_USER),
        };
        // The whole list is compared, so the order, the blank second line and the absence of a
        // final line break are all checked.
        QCOMPARE(Util::versionInformationText().split(QLatin1Char('\n')), expected);
        // An empty timestamp would be the same on both sides above and go unnoticed.
        QVERIFY(!QByteArray(PN_BUILD_TIMESTAMP).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
