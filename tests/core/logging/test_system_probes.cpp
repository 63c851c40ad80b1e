#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "core/logging/SystemProbes.h"

namespace {

// Whether a process runs whose arguments are exactly these.
bool processRuns(const QByteArray& commandLine)
{
    // The listing also holds directories that are not processes, such as /proc/sys. They have no
    // cmdline file, so opening it fails and they are passed over, as is a process that ended after
    // the listing.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The kernel ends every argument in cmdline with a NUL byte, the last one included, so the
        // caller must pass the bytes in that form: "sleep\0" followed by "20\0" for "sleep 20".
        if (file.open(QIODevice::ReadOnly) && file.readAll() == commandLine)
            return true;
    }
    return false;
}

class TestSystemProbes : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with the object. Nothing named cat or xdg-settings may be
    // put here, since tests use it as a PATH that lacks them.
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this first and skips all the other tests if it fails, so they can use the
    // directory unchecked.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void waylandSession_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("unset");
        QTest::addColumn<bool>("expected");
        QTest::newRow("wayland") << QByteArray("wayland") << false << true;
        QTest::newRow("upper case") << QByteArray("WAYLAND") << false << true;
        QTest::newRow("x11") << QByteArray("x11") << false << false;
        // The whole value has to match, not just its beginning.
        QTest::newRow("longer") << QByteArray("wayland2") << false << false;
        // Sets the variable to an empty value, which differs from the next row, where it does not
        // exist.
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("unset") << QByteArray() << true << false;
    }

    void waylandSession()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, unset);
        QFETCH(bool, expected);
        if (unset)
            qunsetenv("XDG_SESSION_TYPE");
        else
            qputenv("XDG_SESSION_TYPE", value);
        QCOMPARE(PN::System::isWaylandSession(), expected);
    }

    void executableDirectory_data()
    {
        QTest::addColumn<QByteArray>("linkTarget");  // empty: no link at all
        QTest::addColumn<QByteArray>("fallback");    // empty: none given
        QTest::addColumn<QString>("expected");
        QTest::newRow("link") << QByteArray("/opt/app/bin/prog") << QByteArray("other/x") << QStringLiteral("/opt/app/bin");
        // Cutting "/prog" at its only slash leaves nothing, so the expected directory is empty,
        // not "/".
        QTest::newRow("in the root") << QByteArray("/prog") << QByteArray() << QString();
        // With no slash to cut at, the fallback comes back whole.
        QTest::newRow("fallback without slash") << QByteArray() << QByteArray("prog") << QStringLiteral("prog");
        QTest::newRow("fallback with slash") << QByteArray() << QByteArray("./bin/prog") << QStringLiteral("./bin");
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QString();
    }

    void executableDirectory()
    {
        QFETCH(QByteArray, linkTarget);
        QFETCH(QByteArray, fallback);
        QFETCH(QString, expected);
        // The link has the same name for every row, so the one from the row before is unlinked
        // first; symlink() fails on an existing name. The unlink result is not checked, as there
        // may be no link yet.
        const QByteArray link = QFile::encodeName(m_dir.filePath(QStringLiteral("exe-link")));
        ::unlink(link.constData());
        // symlink() does not need its target to exist, so the paths in the rows can be made up.
        if (!linkTarget.isEmpty()) QCOMPARE(::symlink(linkTarget.constData(), link.constData()), 0);
        const QString result =
            PN::System::executableDirectory(fallback.isEmpty() ? nullptr : fallback.constData(), link.constData());
        QCOMPARE(result, expected);
    }

    void executableDirectoryOfThisProcess()
    {
        // Without a link argument the probe finds the running test program itself, and the
        // fallback must not show up in the result.
        QCOMPARE(PN::System::executableDirectory("ignored"), QCoreApplication::applicationDirPath());
    }

    void runCommand()
    {
        // The old text shows that the probe replaces the output on success and clears it on
        // failure, rather than appending or leaving it alone.
        QString output = QStringLiteral("stale");
        QVERIFY(PN::System::runCommand(QStringLiteral("echo \"two words\" 3"), output));
        QCOMPARE(output, QStringLiteral("two words 3\n"));

        output = QStringLiteral("stale");
        QVERIFY(!PN::System::runCommand(QStringLiteral("pendulo-no-such-program --x"), output));
        QVERIFY(output.isEmpty());

        // A child that outlives the time-out is killed, not waited for: it
        // would end well after that time, and successfully. Its arguments are
        // this test's own, so that no other process passes for it.
        const QByteArray seconds = "20.0" + QByteArray::number(QCoreApplication::applicationPid());
        QVERIFY(!PN::System::runCommand(QStringLiteral("sleep ") + QString::fromLatin1(seconds), output, 300));
        QVERIFY(output.isEmpty());
        // The NUL bytes are added as one-byte arrays because a "\0" inside a literal would end the
        // string there.
        QVERIFY(!processRuns("sleep" + QByteArray(1, '\0') + seconds + QByteArray(1, '\0')));
    }

    void memoryInfo()
    {
        quint64 total = 1;
        quint64 free = 1;
        PN::System::memoryInfo(total, free);
        QFile meminfo(QStringLiteral("/proc/meminfo"));
        QVERIFY(meminfo.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(meminfo.readAll());
        // MultilineOption lets ^ and $ match at each line of the file instead of only at its two
        // ends.
        const auto match = QRegularExpression(QStringLiteral("^MemTotal:\\s+(\\d+) kB$"),
                                              QRegularExpression::MultilineOption)
                               .match(text);
        QVERIFY(match.hasMatch());
        // The file counts in kB of 1024 bytes and the probe in bytes: 2048 kB must come back as
        // 2097152.
        QCOMPARE(total, match.captured(1).toULongLong() * 1024);
        QVERIFY(free > 0);
        QVERIFY(free < total);
        QCOMPARE(free % 1024, 0u);

        // Without cat on the PATH both figures are zero.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        PN::System::memoryInfo(total, free);
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would leave the changed PATH to the next test.
        qputenv("PATH", path);
        QCOMPARE(total, 0u);
        QCOMPARE(free, 0u);
    }

    void defaultBrowserInfo()
    {
        qunsetenv("BROWSER");
        // This call uses the machine's own PATH, where either program may be missing, so only the
        // fixed beginnings of the last two entries are checked.
        QVariantList parts = PN::System::defaultBrowserInfo();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).toString(), QStringLiteral("$BROWSER: <empty>"));
        QVERIFY(parts.at(1).toString().startsWith(QStringLiteral("update-alternatives --display x-www-browser: ")));
        QVERIFY(parts.at(2).toString().startsWith(QStringLiteral("xdg-settings get default-web-browser: ")));

        // A PATH holding only a stand-in update-alternatives whose "points to"
        // line has no line break after it, and no xdg-settings.
        const QString script = m_dir.filePath(QStringLiteral("update-alternatives"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The doubled backslashes leave \n for the shell's printf to turn into a line break, while
        // the single ones end the script's own lines.
        file.write("#!/bin/sh\nprintf 'x-www-browser - auto mode\\n  link currently points to /usr/bin/web'\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        qputenv("BROWSER", "web-browser --new");
        parts = PN::System::defaultBrowserInfo();
        // The script runs but yields no target, hence <not found>; xdg-settings cannot be started
        // at all, hence <failed>.
        QCOMPARE(parts, (QVariantList{QStringLiteral("$BROWSER: web-browser --new"),
                                      QStringLiteral("update-alternatives --display x-www-browser: <not found>"),
                                      QStringLiteral("xdg-settings get default-web-browser: <failed>")}));

        // With the line break the target is found.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncating keeps the file's permissions, so the script is still executable.
        file.write("#!/bin/sh\nprintf 'x-www-browser - auto mode\\n  link currently points to /usr/bin/web\\n'\n");
        file.close();
        parts = PN::System::defaultBrowserInfo();
        QCOMPARE(parts.at(1).toString(), QStringLiteral("update-alternatives --display x-www-browser: /usr/bin/web"));

        // Neither command on the PATH.
        QVERIFY(QFile::remove(script));
        parts = PN::System::defaultBrowserInfo();
        qputenv("PATH", path);
        qunsetenv("BROWSER");
        QCOMPARE(parts.at(1).toString(), QStringLiteral("update-alternatives --display x-www-browser: <failed>"));
        QCOMPARE(parts.at(2).toString(), QStringLiteral("xdg-settings get default-web-browser: <failed>"));
    }
};

}  // namespace

// Creates a QCoreApplication, which applicationDirPath() needs, and no GUI application, so the
// tests run without a display.
QTEST_GUILESS_MAIN(TestSystemProbes)
#include "test_system_probes.moc"
