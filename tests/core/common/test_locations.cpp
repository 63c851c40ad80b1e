/*
 * Checks the path, directory and exception helpers of the program against the real environment and
 * file system. Expected paths are built from XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR, so they
 * follow wherever the environment points. The application name and the test-mode variable belong
 * to the whole process: a test that depends on them sets them before it calls a helper, and
 * cleanup() resets both after each test function and each data row.
 */
#include "core/common/DeveloperEnvironment.h"
#include "core/common/Exceptions.h"
#include "core/common/Locations.h"
#include "core/logging/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// cleanPath drops a trailing slash, so TMPDIR=/tmp/ gives /tmp and adding "/x" gives /tmp/x, not
// /tmp//x. An unset variable would give an empty string; initTestCase() rules that out.
QString environmentPath(const char* name)
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv(name)));
}

// The message createDirectory throws for path, or a null string when it did not throw.
QString createDirectoryError(const QString& path)
{
    try {
        // Only CCreateDirectoryException is turned into text; an exception of another type passes
        // through to the calling test.
        Util::createDirectory(path);
    } catch (const PN::Exceptions::CCreateDirectoryException& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

class TestLocations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other tests and runs none of them when it fails, so a
    // missing variable cannot show up as a row of wrong paths.
    void initTestCase()
    {
        // The isolated test environment provides these; the expectations below use them.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        QVERIFY(!qEnvironmentVariableIsEmpty("TMPDIR"));
    }

    void cleanup()
    {
        // The variable has to go before the environment is read again. Without the second read,
        // the "test mode" row of defaultLocations() could leave its mode on for the tests after
        // it.
        qunsetenv("PN_TEENAGE_MUTANT_NINJA_TRACKER");
        Util::readDeveloperEnvironment();
        QCoreApplication::setApplicationName(QStringLiteral("test_locations"));
    }

    void appendApplicationName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("/a/b") << QStringLiteral("/a/b/Pendulo");
        QTest::newRow("already there") << QStringLiteral("/a/Pendulo") << QStringLiteral("/a/Pendulo");
        // The last directory counts as the product name only when the case matches too, so the
        // name is still added after /a/pendulo.
        QTest::newRow("case differs") << QStringLiteral("/a/pendulo") << QStringLiteral("/a/pendulo/Pendulo");
    }

    void appendApplicationName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(Util::appendApplicationName(path), expected);
    }

    void expandPathTemplate_data()
    {
        const QString home = QDir::homePath();
        // The rows take the home and temporary directories from the running environment rather
        // than from fixed text, so the test does not depend on the user who runs it.
        const QString temp = environmentPath("TMPDIR");
        QTest::addColumn<QString>("pathTemplate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no tokens") << QStringLiteral("/etc/x.ini") << QStringLiteral("/etc/x.ini");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("tilde alone") << QStringLiteral("~") << home;
        QTest::newRow("tilde slash") << QStringLiteral("~/a/b") << home + QStringLiteral("/a/b");
        // Only a leading "~" or "~/" stands for the home directory.
        QTest::newRow("tilde user") << QStringLiteral("~user/a") << QStringLiteral("~user/a");
        // Only the first character is replaced: with the home directory /home/u the result is
        // /home/u/a~.
        QTest::newRow("tilde at both ends") << QStringLiteral("~/a~") << home + QStringLiteral("/a~");
        QTest::newRow("tilde inside") << QStringLiteral("/a/~/b") << QStringLiteral("/a/~/b");
        QTest::newRow("tmp") << QStringLiteral("<tmp>/x") << temp + QStringLiteral("/x");
        // Each occurrence of a token is replaced, not just the first: with TMPDIR=/t the result is
        // /t:/t.
        QTest::newRow("tmp twice") << QStringLiteral("<tmp>:<tmp>") << temp + QLatin1Char(':') + temp;
        // The Pendulo directory in this row and the next depends on the application name that the
        // test body sets; with XDG_DATA_HOME=/d the result is /d/Pendulo/x.
        QTest::newRow("data") << QStringLiteral("<app_local_data_location>/x")
                              << environmentPath("XDG_DATA_HOME") + QStringLiteral("/Pendulo/x");
        QTest::newRow("config") << QStringLiteral("<app_config_location>")
                                << environmentPath("XDG_CONFIG_HOME") + QStringLiteral("/Pendulo");
        // Tokens are matched by case, and text that is no known token stays as it is.
        QTest::newRow("token case") << QStringLiteral("<TMP>/x") << QStringLiteral("<TMP>/x");
    }

    void expandPathTemplate()
    {
        QFETCH(QString, pathTemplate);
        QFETCH(QString, expected);
        // cleanup() leaves the name test_locations behind, so the name has to be set again for
        // each row, before the template is expanded.
        QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
        QCOMPARE(Util::expandPathTemplate(pathTemplate), expected);
    }

    void productNameAppendedOnce()
    {
        // Before main names the application the directory is <name>/Pendulo, after it just Pendulo.
        QCoreApplication::setApplicationName(QStringLiteral("other"));
        QCOMPARE(Util::defaultLogFilePath(),
                 environmentPath("XDG_DATA_HOME") + QStringLiteral("/other/Pendulo/application.log"));
        // The second name is set in the same process, which shows that the path is worked out at
        // each call and not kept from the first one.
        QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
        QCOMPARE(Util::defaultLogFilePath(),
                 environmentPath("XDG_DATA_HOME") + QStringLiteral("/Pendulo/application.log"));
    }

    void defaultLocations_data()
    {
        const QString data = environmentPath("XDG_DATA_HOME") + QStringLiteral("/Pendulo");
        const QString config = environmentPath("XDG_CONFIG_HOME") + QStringLiteral("/Pendulo");
        const QString temp = environmentPath("TMPDIR");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<QString>("settingsFile");
        QTest::addColumn<QString>("minidumps");
        QTest::addColumn<QString>("localStorage");
        QTest::newRow("normal") << false << data + QStringLiteral("/application.log")
                                << config + QStringLiteral("/settings.ini") << data + QStringLiteral("/minidumps")
                                << data;
        // Test mode moves only the settings file and the local storage to the temporary directory;
        // the log file and the minidumps stay where they are in normal mode.
        QTest::newRow("test mode") << true << data + QStringLiteral("/application.log")
                                   << temp + QStringLiteral("/custom-pendulo-settings.ini")
                                   << data + QStringLiteral("/minidumps")
                                   << temp + QStringLiteral("/pendulo-local-storage");
    }

    void defaultLocations()
    {
        QFETCH(bool, testMode);
        QFETCH(QString, logFile);
        QFETCH(QString, settingsFile);
        QFETCH(QString, minidumps);
        QFETCH(QString, localStorage);

        QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
        if (testMode)
            qputenv("PN_TEENAGE_MUTANT_NINJA_TRACKER", "1");
        // The variable takes effect through this call, so it comes after qputenv and before the
        // first path is asked for. The check of isTestMode() that follows tells a mode that was
        // not picked up from a wrong path.
        Util::readDeveloperEnvironment();
        QCOMPARE(Util::isTestMode(), testMode);

        QCOMPARE(Util::defaultLogFilePath(), logFile);
        QCOMPARE(Util::defaultSettingsFilePath(), settingsFile);
        QCOMPARE(Util::defaultMinidumpDirectory(), minidumps);
        QCOMPARE(Util::defaultLocalStorageDirectory(), localStorage);
    }

    void createDirectoryMakesNestedDirectories()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString path = root.filePath(QStringLiteral("a/b/c"));
        QCOMPARE(createDirectoryError(path), QString());
        QVERIFY(QFileInfo(path).isDir());
        // Existing and writable: nothing happens, again no error.
        QCOMPARE(createDirectoryError(path), QString());
        // An empty path is accepted and raises no error.
        QCOMPARE(createDirectoryError(QString()), QString());
    }

    void createDirectoryLogsOnlyWhenCreating()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString logPath = root.filePath(QStringLiteral("test.log"));
        // The log file is set before the first directory is made, as the line about that directory
        // is what the test looks for.
        setLogFile(logPath);
        // Each call handles pending events and reads the file from its start, so lines that arrive
        // late are found. A file that cannot be opened counts as empty text, which the wait below
        // simply tries again.
        const auto readLog = [&logPath] {
            QCoreApplication::processEvents();
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };

        const QString path = root.filePath(QStringLiteral("new/nested"));
        Util::createDirectory(path);
        // The line names the full path. Two directories are made here, new and new/nested, yet the
        // count at the end expects one line for both.
        const QString line = QStringLiteral("Creating directory '%1'").arg(path);
        QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(line), 5000);

        Util::createDirectory(path);   // exists: nothing logged
        Util::createDirectory(root.path());
        // A line that should not be there might arrive late, so the test waits a little before it
        // counts. The count leaves out the path, so a line about root.path() would be noticed as
        // well.
        QTest::qWait(50);
        QCOMPARE(readLog().count(QStringLiteral("Creating directory")), 1);
    }

    void createDirectoryFailures()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString file = root.filePath(QStringLiteral("plain-file"));
        // The file has to exist on disk before the checks, as both failures below come from a
        // regular file standing where a directory is needed.
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        // A path that exists but is a regular file gets a reason of its own, unlike the failed
        // creation below it.
        QCOMPARE(createDirectoryError(file),
                 QStringLiteral("Failed to create '%1', the reason: The path specified is not a directory.").arg(file));
        // A missing directory below a regular file cannot be made.
        const QString below = file + QStringLiteral("/sub");
        QCOMPARE(createDirectoryError(below),
                 QStringLiteral("Failed to create '%1', the reason: Unknown error.").arg(below));
        QVERIFY(!QFileInfo::exists(below));
    }

    void createDirectoryNotWritable()
    {
        // Tests run as root, for whom permission bits do not stop writes; a
        // process directory under /proc is refused even to root.
        const QString path = QStringLiteral("/proc/1");
        const QFileInfo info(path);
        // Where /proc/1 is missing or can be written to, the case cannot be set up, and the test
        // is skipped instead of failing.
        if (!info.isDir() || info.isWritable())
            QSKIP("no directory that is read-only for this user is available");
        // It exists: nothing failed to be created.
        QCOMPARE(createDirectoryError(path),
                 QStringLiteral("The directory '/proc/1' is not writable for the current user."));
    }

    void exceptionTexts()
    {
        // The exception puts the quotes and the final full stop around its two arguments itself:
        // the reason "Unknown error" goes in without a stop and comes out with one.
        const PN::Exceptions::CCreateDirectoryException error(QStringLiteral("/x/y"), QStringLiteral("Unknown error"));
        QCOMPARE(QByteArray(error.what()), QByteArray("Failed to create '/x/y', the reason: Unknown error."));
        const PN::Exceptions::CCreateDirectoryException utf8(QStringLiteral("/tmp/Grüße"), QStringLiteral("x"));
        // what() gives the path in UTF-8, where ü is c3 bc and ß is c3 9f. The literal is split
        // before the e because a hex escape takes in every hex digit that follows, and e is one.
        QCOMPARE(QByteArray(utf8.what()), QByteArray("Failed to create '/tmp/Gr\xc3\xbc\xc3\x9f" "e', the reason: x."));

        try {
            // The call reports the exit code by throwing, so the QFAIL after it is reached only
            // when it returns.
            PN::Exceptions::exitApplication(3);
            QFAIL("exitApplication returned");
        } catch (const PN::Exceptions::CExitApplicationException& exit) {
            QCOMPARE(exit.exitCode, 3);
        }
    }
};

QTEST_GUILESS_MAIN(TestLocations)
#include "test_locations.moc"
