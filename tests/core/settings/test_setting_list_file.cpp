// What the setting list leaves in its INI file: the user's values, never the
// imposed ones, when it is released; a malformed file kept before it is
// written over; no invalid value written.
#include "SettingsTestHelpers.h"

#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace PN::Core::Settings;
using PN::Api::STrackingRequirements;
using namespace SettingsTest;

class TestSettingListFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("%1/settings.ini").arg(QString::fromUtf8(QTest::currentTestFunction())));
        QDir(QFileInfo(m_path).absolutePath()).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    }

    void releaseWritesTheUsersValues_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariant>("userValue");
        QTest::addColumn<QVariant>("imposedValue");
        QTest::newRow("take-screenshots") << int(TakeScreenshots) << QVariant(false) << QVariant(true);
        QTest::newRow("tracking-interval") << int(TrackingInterval) << QVariant(10) << QVariant(5);
        QTest::newRow("track-keyboard-hits") << int(TrackKeyboardHits) << QVariant(false) << QVariant(true);
        QTest::newRow("track-mouse-clicks") << int(TrackMouseClicks) << QVariant(false) << QVariant(true);
    }

    void releaseWritesTheUsersValues()
    {
        QFETCH(int, id);
        QFETCH(QVariant, userValue);
        QFETCH(QVariant, imposedValue);

        QString key;
        {
            CSettingList list(m_path);
            CSetting* setting = list.setting(Id(id));
            key = setting->key();
            setting->setValue(userValue);

            STrackingRequirements req;
            req.enforced = req.screenshots = req.keyboard = req.mouse = true;
            req.screenshotsInterval = 5;
            list.onAboutToApplyTrackingRequirements(req);
            setting->setValue(imposedValue, true);
            // Another setting changes meanwhile and is written as usual.
            list.setting(IdleTimeout)->setValue(25);
        } // released while the requirements still apply: the program quits while tracking

        // The user's value, or no key when the user kept the default.
        if (fileContains(m_path, key))
            QCOMPARE(fileValue(m_path, key).toString(), userValue.toString());
        QCOMPARE(fileValue(m_path, QStringLiteral("idle-timeout")).toInt(), 25);
        CSettingList again(m_path);
        QCOMPARE(again.setting(Id(id))->value().toString(), userValue.toString());
    }

    void damagedFileIsKept()
    {
        const QByteArray damaged = "[General]\nidle-timeout=25\n[broken section\n"
                                   "track-applications=true\nproxy-server=proxy.example\n";
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QStringList warnings;
        {
            CSettingList list(m_path);
            warnings = list.loadWarnings();
        }
        const QDir directory(QFileInfo(m_path).absolutePath());
        const QStringList copies = directory.entryList({QStringLiteral("settings.ini.damaged-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^settings\\.ini\\.damaged-\\d{8}-\\d{6}$")).match(copies.first()).hasMatch(),
                 qPrintable(copies.first()));
        const QString copy = directory.filePath(copies.first());
        QCOMPARE(readText(copy), damaged);
        QCOMPARE(QFileInfo(copy).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // The list went on and wrote its file; the warnings are there for the log.
        QVERIFY(readText(m_path) != damaged);
        QCOMPARE(warnings.filter(QStringLiteral("malformed")).size(), 2);
        QVERIFY(warnings.join(u'\n').contains(copy));

        // A sound file is not copied.
        CSettingList sound(m_path);
        QVERIFY(sound.loadWarnings().isEmpty());
        QCOMPARE(directory.entryList({QStringLiteral("settings.ini.damaged-*")}, QDir::Files).size(), 1);
    }

    void proxyAuthenticateIsWrittenAsFalse_data()
    {
        QTest::addColumn<QByteArray>("fileContent");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("invalid value from an earlier version")
            << QByteArray("[General]\nproxy-authenticate=@Invalid()\n");
    }

    void proxyAuthenticateIsWrittenAsFalse()
    {
        QFETCH(QByteArray, fileContent);
        if (!fileContent.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileContent);
        }
        {
            CSettingList list(m_path);
            QCOMPARE(list.setting(ProxyAuthenticate)->value(), QVariant(false));
        }
        const QByteArray written = readText(m_path);
        QVERIFY2(written.contains("proxy-authenticate=false"), written.constData());
        QVERIFY(!written.contains("@Invalid"));
    }
};

QTEST_GUILESS_MAIN(TestSettingListFile)
#include "test_setting_list_file.moc"
