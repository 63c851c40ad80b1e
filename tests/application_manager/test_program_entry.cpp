// The program entry's process preparation: library and plug-in search paths,
// screen scaling and setting 41. The probe is the program's own entry compiled
// with a hook that prints the environment when the application object is made.
#include "support/CProgramRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

using PN::Test::CProgramRunner;
using PN::Test::SProgramResult;

namespace {

// The probe has to sit in the same directory as the test binary. applicationDirPath() needs a
// living application object, so this is called from the test slots and not from a namespace-scope
// initialiser.
QString probePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pendulo_entry_probe"));
}

// Splits at the first '=' only, so "A=b=c" gives A the value "b=c". Pieces with no '=' or with
// nothing before it are dropped, the empty one after a final newline among them. When a name is
// printed twice, the later value wins.
QMap<QString, QString> parseEnvironment(const QByteArray& output)
{
    QMap<QString, QString> values;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

// Stands for a variable that is absent, which the rows keep apart from one set to an empty string.
// It serves both as input, where it selects unsetEnvironment(), and as the value expected back.
const QString unset = QStringLiteral("<unset>");

} // namespace

// Qt Test runs each test slot once per row of its _data slot. Every row starts a new probe
// process, sets its environment beforehand, and judges the result from the printed variables and,
// for scaling, from the settings file left behind.
class TestProgramEntry : public QObject
{
    Q_OBJECT

private slots:
    void searchPaths_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::newRow("unset") << unset;
        QTest::newRow("empty") << QString();
        QTest::newRow("value") << QStringLiteral("/opt/x");
    }

    void searchPaths()
    {
        QFETCH(QString, previous);
        CProgramRunner runner(probePath());
        for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH"}) {
            if (previous == unset) runner.unsetEnvironment(QString::fromLatin1(name));
            else runner.setEnvironment(QString::fromLatin1(name), previous);
        }
        const SProgramResult result = runner.run({}, 20000);
        QCOMPARE(result.exitCode, 0);
        const auto env = parseEnvironment(result.standardOutput);
        const QDir binDir = QFileInfo(probePath()).dir();
        // Both variables are expected to hold the same list. With the probe in /b/bin that is
        // "/b/lib:/b/plugins", cleanPath() having resolved the "..".
        QString expected = QDir::cleanPath(binDir.absoluteFilePath(QStringLiteral("../lib"))) + QLatin1Char(':')
                           + QDir::cleanPath(binDir.absoluteFilePath(QStringLiteral("../plugins")));
        // A previous value goes last, giving "/b/lib:/b/plugins:/opt/x". An empty one must add no
        // trailing colon, because the dynamic loader reads an empty entry in LD_LIBRARY_PATH as
        // the current directory.
        if (previous != unset && !previous.isEmpty()) expected += QLatin1Char(':') + previous;
        QCOMPARE(env.value(QStringLiteral("LD_LIBRARY_PATH")), expected);
        QCOMPARE(env.value(QStringLiteral("QT_PLUGIN_PATH")), expected);
    }

    void scaling_data()
    {
        QTest::addColumn<QString>("scaleFactor");     // <unset> or the variable's value
        QTest::addColumn<QString>("autoScale");
        QTest::addColumn<QString>("setting");         // in the file before the start; empty: none
        QTest::addColumn<QString>("expectedScale");   // the variables the application object sees
        QTest::addColumn<QString>("expectedAuto");
        QTest::addColumn<double>("expectedSetting");

        // A present auto variable outranks the saved factor: the 2 is not exported as a scale, and
        // the setting becomes 0. The next row shows that being set to nothing counts as present
        // too.
        QTest::newRow("auto variable set") << unset << "1" << "2" << unset << "1" << 0.0;
        QTest::newRow("auto variable empty") << unset << "" << "1.5" << unset << "" << 0.0;
        QTest::newRow("scale variable") << "1.25" << unset << "" << "1.25" << unset << 1.25;
        // Only finite factors from 0.5 to 4 are recorded; others leave the setting as it was.
        QTest::newRow("scale variable not a number") << "abc" << unset << "2" << "abc" << unset << 2.0;
        QTest::newRow("scale variable nan") << "nan" << unset << "1.5" << "nan" << unset << 1.5;
        QTest::newRow("scale variable inf") << "inf" << unset << "1.5" << "inf" << unset << 1.5;
        QTest::newRow("scale variable 1e9") << "1e9" << unset << "1.5" << "1e9" << unset << 1.5;
        QTest::newRow("scale variable -7") << "-7" << unset << "1.5" << "-7" << unset << 1.5;
        QTest::newRow("scale variable 0.5") << "0.5" << unset << "" << "0.5" << unset << 0.5;
        QTest::newRow("scale variable 4") << "4" << unset << "" << "4" << unset << 4.0;
        // An unusable saved factor is treated like 0: automatic scaling is switched on and the
        // file is rewritten to 0.
        QTest::newRow("saved nan") << unset << unset << "nan" << unset << "1" << 0.0;
        QTest::newRow("saved 1e9") << unset << unset << "1e9" << unset << "1" << 0.0;
        QTest::newRow("saved -7") << unset << unset << "-7" << unset << "1" << 0.0;
        QTest::newRow("no file") << unset << unset << "" << unset << "1" << 0.0;
        QTest::newRow("setting 0") << unset << unset << "0" << unset << "1" << 0.0;
        // Unlike -7, -1 is a valid choice: neither variable is set and the value is kept.
        QTest::newRow("setting -1") << unset << unset << "-1" << unset << unset << -1.0;
        QTest::newRow("setting 1.5") << unset << unset << "1.5" << "1.5" << unset << 1.5;
        QTest::newRow("setting 2") << unset << unset << "2" << "2" << unset << 2.0;
    }

    void scaling()
    {
        QFETCH(QString, scaleFactor);
        QFETCH(QString, autoScale);
        QFETCH(QString, setting);
        QFETCH(QString, expectedScale);
        QFETCH(QString, expectedAuto);
        QFETCH(double, expectedSetting);

        CProgramRunner runner(probePath());
        const QString settingsFile = QDir(runner.rootDir()).filePath(QStringLiteral("settings.ini"));
        // The block ends before the probe starts, since the QSettings destructor is what makes
        // sure the value has reached the file.
        if (!setting.isEmpty()) {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(QStringLiteral("scaling-factor"), setting);
        }
        const QList<QPair<QString, QString>> variables{{QStringLiteral("QT_SCALE_FACTOR"), scaleFactor},
                                                       {QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"), autoScale}};
        for (const auto& [name, value] : variables) {
            if (value == unset) runner.unsetEnvironment(name);
            else runner.setEnvironment(name, value);
        }
        const SProgramResult result = runner.run({QStringLiteral("--settings-file"), settingsFile}, 20000);
        QCOMPARE(result.exitCode, 0);
        const auto env = parseEnvironment(result.standardOutput);
        // The default turns a missing variable into the marker, while one printed as empty stays
        // empty, so the two cannot be confused.
        QCOMPARE(env.value(QStringLiteral("QT_SCALE_FACTOR"), unset), expectedScale);
        QCOMPARE(env.value(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"), unset), expectedAuto);

        // A change of setting 41 is written at once; an unchanged one stays as it was.
        QSettings settings(settingsFile, QSettings::IniFormat);
        // Only the "no file" row gets here: automatic scaling is already the outcome without a
        // key, so none may be written.
        if (setting.isEmpty() && expectedSetting == 0.0 && scaleFactor == unset && autoScale == unset) {
            QVERIFY(!settings.contains(QStringLiteral("scaling-factor")));
        } else {
            // Checked first because a missing key would also convert to 0.0 and pass the
            // comparison in rows that expect 0.
            QVERIFY(settings.contains(QStringLiteral("scaling-factor")));
            QCOMPARE(settings.value(QStringLiteral("scaling-factor")).toDouble(), expectedSetting);
        }
    }
};

QTEST_GUILESS_MAIN(TestProgramEntry)
#include "test_program_entry.moc"
