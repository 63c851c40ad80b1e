#include "core/common/Helpers.h"
#include "core/common/UrlJoin.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

class TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    void randomIdStaysInRange()
    {
        int lowest = 1000001;
        int highest = 0;
        for (int i = 0; i < 200000; ++i) {
            const int id = Util::randomId();
            lowest = std::min(lowest, id);
            highest = std::max(highest, id);
        }
        QVERIFY2(lowest >= 1, qPrintable(QString::number(lowest)));
        QVERIFY2(highest <= 1000000, qPrintable(QString::number(highest)));
        // Uniform over the whole range: both ends are reached closely.
        QVERIFY(lowest < 1000);
        QVERIFY(highest > 999000);
    }

    void toIsoStringWithOffset_data()
    {
        const QDate date(2024, 3, 1);
        const QTime time(10, 20, 30, 456);
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("positive offset") << QDateTime(date, time, QTimeZone(7200))
                                         << QStringLiteral("2024-03-01T10:20:30+02:00");
        QTest::newRow("negative half hour") << QDateTime(date, time, QTimeZone(-(5 * 3600 + 1800)))
                                            << QStringLiteral("2024-03-01T10:20:30-05:30");
        QTest::newRow("utc") << QDateTime(date, time, QTimeZone::utc()) << QStringLiteral("2024-03-01T10:20:30Z");
        QTest::newRow("named zone, summer") << QDateTime(QDate(2024, 7, 1), time, QTimeZone("Europe/Berlin"))
                                            << QStringLiteral("2024-07-01T10:20:30+02:00");
        QTest::newRow("invalid") << QDateTime() << QString();
    }

    void toIsoStringWithOffset()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, expected);
        QCOMPARE(Util::toIsoStringWithOffset(dateTime), expected);
    }

    void localTimeCarriesItsOffset()
    {
        const QDateTime local = QDateTime::currentDateTime();
        const QString text = Util::toIsoStringWithOffset(local);
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
        QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(QDateTime::fromString(text, Qt::ISODate).toSecsSinceEpoch(), local.toSecsSinceEpoch());
    }

    void scramble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("ascii") << QStringLiteral("proxy secret") << QStringLiteral("ABC1234");
        QTest::newRow("non-ASCII") << QStringLiteral("Grüße, 日本 €") << QStringLiteral("ABC1234");
        QTest::newRow("key longer than text") << QStringLiteral("ab") << QStringLiteral("0123456789abcdef0123");
        QTest::newRow("non-ASCII key") << QStringLiteral("token") << QStringLiteral("ключ");
        QTest::newRow("empty text") << QString() << QStringLiteral("ABCDEFGH");
    }

    void scramble()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        const QByteArray scrambled = Util::scramble(text, key);
        QCOMPARE(scrambled.size(), text.toUtf8().size());
        if (!text.isEmpty())
            QVERIFY(scrambled != text.toUtf8());
        QCOMPARE(Util::unscramble(scrambled, key), text);
    }

    void scrambleIsARepeatingXor()
    {
        // XOR with 0x20 flips the case of ASCII letters; the key repeats.
        QCOMPARE(Util::scramble(QStringLiteral("abcDEF"), QStringLiteral(" ")), QByteArray("ABCdef"));
        QCOMPARE(Util::scramble(QStringLiteral("aaaa"), QStringLiteral(" \x01")), QByteArray("A`A`"));
        QCOMPARE(Util::unscramble(QByteArray("A`A`"), QStringLiteral(" \x01")), QStringLiteral("aaaa"));
    }

    void formatByteSize_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << quint64(0) << QStringLiteral("0b");
        QTest::newRow("1023") << quint64(1023) << QStringLiteral("1023b");
        QTest::newRow("1024") << quint64(1024) << QStringLiteral("1.00KB");
        QTest::newRow("1536") << quint64(1536) << QStringLiteral("1.50KB");
        QTest::newRow("1048575") << quint64(1048575) << QStringLiteral("1024.00KB");
        QTest::newRow("1048576") << quint64(1048576) << QStringLiteral("1.00MB");
        QTest::newRow("1073741823") << quint64(1073741823) << QStringLiteral("1024.00MB");
        QTest::newRow("1073741824") << quint64(1073741824) << QStringLiteral("1.00GB");
        QTest::newRow("5 TiB") << quint64(5) * 1024 * 1024 * 1024 * 1024 << QStringLiteral("5120.00GB");
    }

    void formatByteSize()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(Util::formatByteSize(bytes), expected);
    }

    void formatDuration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << QStringLiteral("00:00");
        QTest::newRow("59") << 59 << QStringLiteral("00:59");
        QTest::newRow("61") << 61 << QStringLiteral("01:01");
        QTest::newRow("3599") << 3599 << QStringLiteral("59:59");
        QTest::newRow("3600") << 3600 << QStringLiteral("01:00:00");
        QTest::newRow("3661") << 3661 << QStringLiteral("01:01:01");
        QTest::newRow("360000") << 360000 << QStringLiteral("100:00:00");
    }

    void formatDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QCOMPARE(Util::formatDuration(seconds), expected);
    }

    void isEnvironmentFlagSet_data()
    {
        QTest::addColumn<QByteArray>("value");   // null: unset
        QTest::addColumn<bool>("expected");
        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("Yes") << QByteArray("Yes") << true;
        QTest::newRow("ON") << QByteArray("ON") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("y") << QByteArray("y") << false;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("padded") << QByteArray(" 1") << false;
        QTest::newRow("off") << QByteArray("off") << false;
    }

    void isEnvironmentFlagSet()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        if (value.isNull())
            qunsetenv("PN_TEST_FLAG");
        else
            qputenv("PN_TEST_FLAG", value);
        QCOMPARE(Util::isEnvironmentFlagSet(QStringLiteral("PN_TEST_FLAG")), expected);
        qunsetenv("PN_TEST_FLAG");
    }

    void screens()
    {
        // One X screen of 1920x1080 in the test display.
        const std::vector<Util::SScreenInfo> infos = Util::screensInfo();
        QCOMPARE(infos.size(), size_t(QGuiApplication::screens().size()));
        QVERIFY(!infos.empty());
        const QScreen* first = QGuiApplication::screens().first();
        QCOMPARE(infos.front().number, 1);
        QCOMPARE(infos.front().name, first->name());
        QCOMPARE(infos.front().width, int(first->geometry().width() * first->devicePixelRatio()));
        QCOMPARE(infos.front().depth, first->depth());
        QCOMPARE(Util::hasMultipleScreens(), first->virtualSiblings().size() > 1);
        QVERIFY(Util::maxDevicePixelRatio() >= 1.0);
    }

    void systemProbesAreForwarded()
    {
        quint64 total = 0;
        quint64 free = 0;
        Util::memoryInfo(total, free);
        QVERIFY(total > 0);
        QVERIFY(free <= total);

        const QVariantList browser = Util::defaultBrowserInfo();
        QCOMPARE(browser.size(), 3);
        QVERIFY(browser.first().toString().startsWith(QStringLiteral("$BROWSER: ")));
    }

    void imageToBytes()
    {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QByteArray png = Util::imageToBytes(image, "PNG");
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(png).size(), QSize(7, 5));

        QVERIFY(Util::imageToBytes(image, "NO-SUCH-FORMAT").isEmpty());
        QVERIFY(Util::imageToBytes(QImage(), "PNG").isEmpty());
    }

    void readFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("style.qss"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QWidget {}\nQLabel {}\n");
        file.close();
        QCOMPARE(Util::readFile(path), QByteArray("QWidget {}\nQLabel {}\n"));
        QCOMPARE(Util::readFile(dir.filePath(QStringLiteral("missing.qss"))), QByteArray());
    }

    void joinUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("joined");
        const QString path = QStringLiteral("/websockets");
        const QString expected = QStringLiteral("https://api.example.com/websockets");
        QTest::newRow("no slash at the seam") << QStringLiteral("https://api.example.com") << QStringLiteral("websockets") << expected;
        QTest::newRow("slash in the path") << QStringLiteral("https://api.example.com") << path << expected;
        QTest::newRow("slash in the base") << QStringLiteral("https://api.example.com/") << QStringLiteral("websockets") << expected;
        QTest::newRow("slash in both") << QStringLiteral("https://api.example.com/") << path << expected;
        QTest::newRow("several slashes") << QStringLiteral("https://api.example.com//") << QStringLiteral("//websockets") << expected;
        QTest::newRow("base with a path and port")
            << QStringLiteral("http://127.0.0.1:8080/api/v1/") << QStringLiteral("/projects/5/activities")
            << QStringLiteral("http://127.0.0.1:8080/api/v1/projects/5/activities");
        QTest::newRow("path with a query")
            << QStringLiteral("https://app.example.com/") << QStringLiteral("/signup?as=freelancer&next=/a/b")
            << QStringLiteral("https://app.example.com/signup?as=freelancer&next=/a/b");
        QTest::newRow("inner slashes kept")
            << QStringLiteral("https://h/a//b/") << QStringLiteral("/c//d/") << QStringLiteral("https://h/a//b/c//d/");
        QTest::newRow("empty base path") << QString() << path << path;
        QTest::newRow("root base path") << QStringLiteral("/") << path << path;
    }

    void joinUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, joined);
        QCOMPARE(Util::joinUrl(base, path), joined);
    }
};

QTEST_MAIN(TestHelpers)
#include "test_helpers.moc"
