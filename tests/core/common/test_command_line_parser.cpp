#include "core/common/CCommandLineParser.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

struct SParseResult
{
    bool ok = false;
    PN::SCommandLineOptions options;
    QString error;
};

SParseResult parseArguments(const QStringList& arguments)
{
    // argv as main gets it: program path first, local 8-bit bytes.
    std::vector<QByteArray> storage;
    storage.push_back(QByteArrayLiteral("/opt/pendulo/bin/pendulo"));
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    CCommandLineParser parser;
    SParseResult result;
    result.ok = parser.parse(static_cast<int>(storage.size()), argv.data());
    result.options = parser.options();
    result.error = parser.errorMessage();
    return result;
}

} // namespace

class TestCommandLineParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_workDir.isValid());
        // Relative paths are resolved against the working directory.
        QVERIFY(QDir::setCurrent(m_workDir.path()));
    }

    void validArguments_data()
    {
        const QString home = QDir::homePath();
        const QString cwd = QDir::currentPath();
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("flags");   // letters of the set flags: h r v m
        QTest::addColumn<QString>("serverEndpoint");
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<QString>("settingsFile");

        QTest::newRow("none") << QStringList() << QString() << QString() << QString() << QString();
        QTest::newRow("help long") << QStringList{QStringLiteral("--help")} << QStringLiteral("h")
                                   << QString() << QString() << QString();
        QTest::newRow("help short") << QStringList{QStringLiteral("-h")} << QStringLiteral("h")
                                    << QString() << QString() << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("-v")} << QStringLiteral("v")
                                 << QString() << QString() << QString();
        QTest::newRow("help and version") << QStringList{QStringLiteral("--version"), QStringLiteral("--help")}
                                          << QStringLiteral("hv") << QString() << QString() << QString();
        QTest::newRow("reset and minimized")
            << QStringList{QStringLiteral("--reset-settings"), QStringLiteral("-m")} << QStringLiteral("rm")
            << QString() << QString() << QString();
        QTest::newRow("endpoint unchanged")
            << QStringList{QStringLiteral("-s"), QStringLiteral("not a url/..")} << QString()
            << QStringLiteral("not a url/..") << QString() << QString();
        QTest::newRow("endpoint with =")
            << QStringList{QStringLiteral("--server-endpoint=http://127.0.0.1:1/api")} << QString()
            << QStringLiteral("http://127.0.0.1:1/api") << QString() << QString();
        QTest::newRow("log file in home")
            << QStringList{QStringLiteral("--log-file"), QStringLiteral("~/logs/a.log")} << QString() << QString()
            << home + QStringLiteral("/logs/a.log") << QString();
        QTest::newRow("tilde alone") << QStringList{QStringLiteral("-l"), QStringLiteral("~")} << QString()
                                     << QString() << home << QString();
        QTest::newRow("relative settings file")
            << QStringList{QStringLiteral("-f"), QStringLiteral("conf.ini")} << QString() << QString() << QString()
            << cwd + QStringLiteral("/conf.ini");
        // "~user" is another user's home: not expanded, so it is relative.
        QTest::newRow("tilde user")
            << QStringList{QStringLiteral("--settings-file"), QStringLiteral("~user/s.ini")} << QString()
            << QString() << QString() << cwd + QStringLiteral("/~user/s.ini");
        QTest::newRow("absolute non-ASCII")
            << QStringList{QStringLiteral("-l"), QStringLiteral("/tmp/Grüße.log")} << QString() << QString()
            << QStringLiteral("/tmp/Grüße.log") << QString();
        QTest::newRow("settings file with reset")
            << QStringList{QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("/etc/s.ini")}
            << QStringLiteral("r") << QString() << QString() << QStringLiteral("/etc/s.ini");
    }

    void validArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, flags);
        QFETCH(QString, serverEndpoint);
        QFETCH(QString, logFile);
        QFETCH(QString, settingsFile);

        const SParseResult result = parseArguments(arguments);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.error, QString());
        QCOMPARE(result.options.showHelp, flags.contains(QLatin1Char('h')));
        QCOMPARE(result.options.resetSettings, flags.contains(QLatin1Char('r')));
        QCOMPARE(result.options.showVersion, flags.contains(QLatin1Char('v')));
        QCOMPARE(result.options.startMinimized, flags.contains(QLatin1Char('m')));
        QCOMPARE(result.options.serverEndpoint, serverEndpoint);
        QCOMPARE(result.options.logFile, logFile);
        QCOMPARE(result.options.settingsFile, settingsFile);
    }

    void badArgumentsLeaveEverythingOff_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("undeclared among valid")
            << QStringList{QStringLiteral("-v"), QStringLiteral("--bogus"), QStringLiteral("-l"),
                           QStringLiteral("/tmp/a.log"), QStringLiteral("--help"), QStringLiteral("-r")};
        QTest::newRow("missing value") << QStringList{QStringLiteral("--version"), QStringLiteral("--log-file")};
        QTest::newRow("value for a switch") << QStringList{QStringLiteral("--start-minimized=yes"),
                                                           QStringLiteral("-h")};
    }

    void badArgumentsLeaveEverythingOff()
    {
        QFETCH(QStringList, arguments);
        const SParseResult result = parseArguments(arguments);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.options.showHelp);
        QVERIFY(!result.options.showVersion);
        QVERIFY(!result.options.resetSettings);
        QVERIFY(!result.options.startMinimized);
        QVERIFY(result.options.serverEndpoint.isEmpty());
        QVERIFY(result.options.logFile.isEmpty());
        QVERIFY(result.options.settingsFile.isEmpty());
    }

    void helpTextListsTheOptions()
    {
        CCommandLineParser parser;
        const QString help = parser.helpText().simplified();   // descriptions wrap
        QVERIFY(help.contains(QStringLiteral("Pendulo desktop client")));
        for (const char* line : {"-s, --server-endpoint <url>", "-l, --log-file <log-file-path>",
                                 "-r, --reset-settings", "-f, --settings-file <settings-file-path>",
                                 "-v, --version", "-m, --start-minimized", "-h, --help",
                                 "Prints Pendulo version/build information",
                                 "Starts application in a minimized state"})
            QVERIFY2(help.contains(QString::fromLatin1(line)), line);
    }

private:
    QTemporaryDir m_workDir;
};

QTEST_GUILESS_MAIN(TestCommandLineParser)
#include "test_command_line_parser.moc"
