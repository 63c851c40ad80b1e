// The bounds of the numeric settings, and a settings file that holds values
// outside them: each reads as its default, with one warning, and the file is
// mended; values within them are kept as they are.
#include "SettingsTestHelpers.h"

#include "core/common/DeveloperEnvironment.h"
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "core/settings/SettingBounds.h"

#include <QTest>

#include <limits>

using namespace PN::Core::Settings;
using namespace SettingsTest;

namespace {

// Sets or clears a variable of the whole process and has it read again at once, because the
// program code takes the variable up in readDeveloperEnvironment() and a change to the environment
// alone would go unnoticed.
void setTestMode(bool on)
{
    if (on)
        qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
    else
        qunsetenv("PN_TEENAGE_MUTANT_NINJA_TRACKER");
    Util::readDeveloperEnvironment();
}

} // namespace

// Checks the bounds at two levels. allowedValues() asks isAllowedValue() directly, with test mode
// switched per row. outOfRangeReadsAsDefault() writes a raw INI file and lets CSettingList load it
// in normal mode, so it also covers the mended file and the warnings.
class TestSettingBounds : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    // Raised by init() before each data row, so that a row gets a file name of its own and does
    // not see what an earlier row left behind.
    int m_run = 0;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_run));
    }

    // Runs after a failed row too. The variable belongs to the whole process, so a row in test
    // mode would otherwise change the bounds for the rows after it.
    void cleanup() { setTestMode(false); }

    void allowedValues_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<bool>("allowed");

        // NaN is neither smaller nor larger than any number, so a check that just asks whether a
        // value is too small or too large would let it through.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const auto row = [](const char* name, Id id, const QVariant& value, bool testMode, bool allowed) {
            QTest::newRow(name) << int(id) << value << testMode << allowed;
        };
        row("interval 15", TrackingInterval, 15, false, true);
        row("interval 15 as the file gives it", TrackingInterval, QStringLiteral("15"), false, true);
        row("interval 60", TrackingInterval, 60.0, false, true);
        row("interval 0", TrackingInterval, 0, false, false);
        row("interval -1", TrackingInterval, -1, false, false);
        row("interval 0.001", TrackingInterval, QStringLiteral("0.001"), false, false);
        row("interval 2147483647", TrackingInterval, 2147483647, false, false);
        // The tracking interval is picked from fixed choices, not from a range: 20 is refused
        // although it lies between the allowed 15 and 60.
        row("interval 20, no choice", TrackingInterval, 20, false, false);
        row("interval never", TrackingInterval, 9999999, false, false);
        row("interval not a number", TrackingInterval, QStringLiteral("soon"), false, false);
        row("interval a list", TrackingInterval, QStringList{QStringLiteral("5"), QStringLiteral("10")}, false, false);
        row("interval nan", TrackingInterval, nan, false, false);
        // The value is in minutes, so 0.25 is 15 s. The next row allows the same value with test
        // mode on, which shows that the mode alone makes the difference.
        row("interval 15 s, normal mode", TrackingInterval, 0.25, false, false);
        row("interval 15 s, test mode", TrackingInterval, 0.25, true, true);
        row("interval 2 min, test mode", TrackingInterval, QStringLiteral("2"), true, true);
        row("reminder never", ActivityDescriptionInterval, 9999999, false, true);
        row("reminder 0", ActivityDescriptionInterval, 0, false, false);
        row("reminder 30 s, test mode", ActivityDescriptionInterval, 0.5, true, true);
        row("review 10 s", ImageReviewingTime, 10, false, true);
        row("review 0 s", ImageReviewingTime, 0, false, false);
        row("review 2147483647 s", ImageReviewingTime, 2147483647, false, false);
        // 9999999 is accepted as "never" here and for the reminder, but the tracking interval
        // refuses it above, so the value cannot be allowed for all intervals in one place.
        row("idle never", IdleTimeout, 9999999, false, true);
        row("idle 0", IdleTimeout, 0, false, false);
        row("idle 2147483647", IdleTimeout, 2147483647, false, false);
        row("idle 1.5 min, normal mode", IdleTimeout, 1.5, false, false);
        row("idle 1.5 min, test mode", IdleTimeout, 1.5, true, true);
        row("scaling none", ScalingFactor, -1, false, true);
        row("scaling automatic", ScalingFactor, 0, false, true);
        // Fractions are accepted here, unlike for the proxy port, where 80.5 is refused. Below
        // zero, -1 is accepted as no scaling while -7 is refused.
        row("scaling 1.25 from QT_SCALE_FACTOR", ScalingFactor, 1.25, false, true);
        row("scaling 4", ScalingFactor, 4, false, true);
        row("scaling 5", ScalingFactor, 5, false, false);
        row("scaling -7", ScalingFactor, -7, false, false);
        row("scaling nan", ScalingFactor, QStringLiteral("nan"), false, false);
        row("screenshot policy 2", ScreenshotPolicy, 2, false, false);
        row("proxy mode manual", ProxySetting, 2, false, true);
        row("proxy mode 3", ProxySetting, 3, false, false);
        row("proxy type SOCKS5", ProxyType, 1, false, true);
        row("proxy type 7", ProxyType, 7, false, false);
        row("proxy port 65535", ProxyPort, 65535, false, true);
        row("proxy port 65536", ProxyPort, 65536, false, false);
        row("proxy port 2147483647", ProxyPort, 2147483647, false, false);
        row("proxy port 80.5", ProxyPort, 80.5, false, false);
        row("sorting 5", ProjectSorting, 5, false, true);
        row("sorting 6", ProjectSorting, 6, false, false);
        row("screen 3", ActivityDialogScreenNumber, 3, false, true);
        row("screen -1", ActivityDialogScreenNumber, -1, false, false);
        row("not numeric: take screenshots", TakeScreenshots, QStringLiteral("whatever"), false, true);
        row("not numeric: proxy server", ProxyServer, QStringLiteral("proxy.example"), false, true);
    }

    void allowedValues()
    {
        QFETCH(int, id);
        QFETCH(QVariant, value);
        QFETCH(bool, testMode);
        QFETCH(bool, allowed);
        setTestMode(testMode);
        QCOMPARE(isAllowedValue(Id(id), value), allowed);
    }

    void outOfRangeReadsAsDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("warned");

        const QString interval = QStringLiteral("tracking-interval");
        QTest::newRow("interval 0") << interval << QByteArray("0") << QVariant(15) << true;
        QTest::newRow("interval -1") << interval << QByteArray("-1") << QVariant(15) << true;
        QTest::newRow("interval 0.001") << interval << QByteArray("0.001") << QVariant(15) << true;
        QTest::newRow("interval 2147483647") << interval << QByteArray("2147483647") << QVariant(15) << true;
        QTest::newRow("interval text") << interval << QByteArray("fast") << QVariant(15) << true;
        // A kept value stays the string that the file gave, "30", while a replaced one becomes the
        // default in its own type, the number 15. The expected column follows that difference.
        QTest::newRow("interval 30 kept") << interval << QByteArray("30") << QVariant(QStringLiteral("30")) << false;
        QTest::newRow("idle 2147483647") << QStringLiteral("idle-timeout") << QByteArray("2147483647") << QVariant(10)
                                         << true;
        QTest::newRow("idle never kept") << QStringLiteral("idle-timeout") << QByteArray("9999999")
                                         << QVariant(QStringLiteral("9999999")) << false;
        QTest::newRow("review 0") << QStringLiteral("image-reviewing-time") << QByteArray("0") << QVariant(10) << true;
        QTest::newRow("port 2147483647") << QStringLiteral("proxy-port") << QByteArray("2147483647") << QVariant(8080)
                                         << true;
        QTest::newRow("sorting -3") << QStringLiteral("project-sorting") << QByteArray("-3") << QVariant(0) << true;
    }

    void outOfRangeReadsAsDefault()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, expected);
        QFETCH(bool, warned);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Written by hand so that the text reaches the loader exactly as the row has it.
            // QSettings reads the General group as keys without a group. The block closes the file
            // before the list opens it.
            file.write("[General]\n" + key.toUtf8() + '=' + stored + '\n');
        }
        CSettingList list(m_path);
        CSetting* setting = nullptr;
        // Finds the setting for the key by trying one id after another. Unused ids give the null
        // setting, whose empty key matches no row. A misspelt key in the table leaves the pointer
        // null and fails the check below.
        for (int id = FirstId; id <= LastId; ++id)
            if (list.setting(Id(id))->key() == key)
                setting = list.setting(Id(id));
        QVERIFY(setting);
        QCOMPARE(setting->value(), expected);
        // Checked while the list still exists, because loading itself mends the file. Both sides
        // are compared as text, so that the number 15 and the text "15" count as the same.
        QCOMPARE(fileValue(m_path, key).toString(), expected.toString());

        const QStringList warnings = list.loadWarnings();
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        if (warned) {
            QVERIFY2(warnings.first().contains(QStringLiteral("'%1' for '%2'").arg(QString::fromUtf8(stored), key)),
                     qPrintable(warnings.first()));
            QVERIFY(warnings.first().contains(QStringLiteral("the default %1 is used").arg(expected.toString())));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettingBounds)
#include "test_setting_bounds.moc"
