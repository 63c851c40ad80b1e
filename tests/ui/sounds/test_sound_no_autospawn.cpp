// A play while no sound server runs starts none. The sound server's client
// library can start one itself ("autospawn"): it forks the server inside the
// connect, on the GUI thread, and leaves a daemon the user did not ask for.
// Here autospawn is on and its server is a stub that notes each start. The
// library never autospawns for root, so the play runs in a user namespace of
// its own as user 1000, which reaches every file the test's user reaches.
#include "ui/sounds/CCommonAudioManager.h"
#include "ui/sounds/CPulseSoundEffect.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QString kUnprivileged = QStringLiteral("1000");
const QByteArray kBaseVariable = "PN_TEST_AUTOSPAWN_BASE";

bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.setPermissions(permissions);
}

} // namespace

class TestSoundNoAutospawn : public QObject
{
    Q_OBJECT

    // Where the stub notes each start.
    static QString startsDir(const QString& base) { return QDir(base).filePath(QStringLiteral("starts")); }

    // The client configuration with autospawn on, the stub, and the player's
    // runtime and home directories.
    static bool prepare(const QString& base)
    {
        const QDir dir(base);
        const QString stub = QStringLiteral("#!/bin/sh\ntouch \"%1/$$\"\nexit 1\n").arg(startsDir(base));
        const QString config =
            QStringLiteral("autospawn = yes\ndaemon-binary = %1\n").arg(dir.filePath(QStringLiteral("stub")));
        const auto owner = QFile::ReadOwner | QFile::WriteOwner;
        if (!writeFile(dir.filePath(QStringLiteral("stub")), stub.toUtf8(), owner | QFile::ExeOwner)
            || !writeFile(dir.filePath(QStringLiteral("client.conf")), config.toUtf8(), owner))
            return false;
        for (const char* name : {"starts", "run", "home"})
            if (!dir.mkdir(QLatin1StringView(name))
                || !QFile::setPermissions(dir.filePath(QLatin1StringView(name)), owner | QFile::ExeOwner))
                return false;
        return true;
    }

    static QProcessEnvironment playerEnvironment(const QString& base)
    {
        const QDir dir(base);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing else may name a server: no address, no display to read one from.
        for (const char* name : {"PULSE_SERVER", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), dir.filePath(QStringLiteral("client.conf")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("home")));
        environment.insert(QString::fromLatin1(kBaseVariable), base);
        return environment;
    }

    static void play()
    {
        CPulseSoundEffect effect(CCommonAudioManager::startedSoundSource);
        QVERIFY(effect.isLoaded());
        effect.play();
        // No server: the play ends with a failure, at once or at its bound.
        QTRY_VERIFY_WITH_TIMEOUT(!effect.isPlaying(), 30000);
    }

private slots:
    void playStartsNoServer()
    {
        if (!qEnvironmentVariableIsEmpty(kBaseVariable)) {
            // The player, in its namespace.
            QVERIFY(::getuid() != 0);
            play();
            return;
        }
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(prepare(base.path()));
        QProcess player;
        player.setProcessEnvironment(playerEnvironment(base.path()));
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(QStringLiteral("unshare"),
                     {QStringLiteral("--user"), QStringLiteral("--map-user=") + kUnprivileged,
                      QStringLiteral("--map-group=") + kUnprivileged, QCoreApplication::applicationFilePath(),
                      QStringLiteral("playStartsNoServer")});
        QVERIFY(player.waitForFinished(120000));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QCOMPARE(QDir(startsDir(base.path())).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSoundNoAutospawn)
#include "test_sound_no_autospawn.moc"
