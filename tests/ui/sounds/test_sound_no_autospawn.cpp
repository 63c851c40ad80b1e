// A play while no sound server runs starts none. The sound server's client
// library can start one itself ("autospawn"): it forks the server inside the
// connect, on the GUI thread, and leaves a daemon the user did not ask for.
// Here autospawn is on and its server is a stub that notes each start. The
// library never autospawns for root, so under root the check runs again as an
// unprivileged user.
#include "ui/sounds/CCommonAudioManager.h"
#include "ui/sounds/CPulseSoundEffect.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kUnprivileged = 65534;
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

    // The client configuration with autospawn on, the stub, and the user's
    // runtime and home directories, owned by the user who plays.
    static bool prepare(const QString& base, uid_t user)
    {
        const QDir dir(base);
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                         | QFile::ReadOther | QFile::ExeOther;
        const QString stub = QStringLiteral("#!/bin/sh\ntouch \"%1/$$\"\nexit 1\n").arg(startsDir(base));
        const QString config = QStringLiteral("autospawn = yes\ndaemon-binary = %1\n").arg(dir.filePath(QStringLiteral("stub")));
        if (!QFile::setPermissions(base, all) || !writeFile(dir.filePath(QStringLiteral("stub")), stub.toUtf8(), all)
            || !writeFile(dir.filePath(QStringLiteral("client.conf")), config.toUtf8(), all & ~QFile::ExeOwner))
            return false;
        for (const char* name : {"starts", "run", "home"}) {
            const QByteArray path = QFile::encodeName(dir.filePath(QLatin1StringView(name)));
            if (::mkdir(path.constData(), 0700) != 0 || ::chown(path.constData(), user, user) != 0)
                return false;
        }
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
        const QString givenBase = qEnvironmentVariable(kBaseVariable);
        if (!givenBase.isEmpty()) {
            // The unprivileged run.
            QVERIFY(::getuid() != 0);
            play();
            return;
        }
        // Under /tmp, which every user may pass through.
        QTemporaryDir base(QStringLiteral("/tmp/pn-autospawn-XXXXXX"));
        QVERIFY(base.isValid());
        const bool root = ::getuid() == 0;
        QVERIFY(prepare(base.path(), root ? kUnprivileged : ::getuid()));
        if (root) {
            const QString program = QCoreApplication::applicationFilePath();
            QProcess reach;
            reach.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kUnprivileged),
                                                     QStringLiteral("--regid=%1").arg(kUnprivileged),
                                                     QStringLiteral("--clear-groups"), QStringLiteral("test"),
                                                     QStringLiteral("-x"), program});
            QVERIFY(reach.waitForFinished(30000));
            if (reach.exitCode() != 0)
                QSKIP(qPrintable(QStringLiteral("An unprivileged user cannot run %1 here").arg(program)));
            QProcess player;
            player.setProcessEnvironment(playerEnvironment(base.path()));
            player.setProcessChannelMode(QProcess::ForwardedChannels);
            player.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kUnprivileged),
                                                      QStringLiteral("--regid=%1").arg(kUnprivileged),
                                                      QStringLiteral("--clear-groups"), program,
                                                      QStringLiteral("playStartsNoServer")});
            QVERIFY(player.waitForFinished(120000));
            QCOMPARE(player.exitStatus(), QProcess::NormalExit);
            QCOMPARE(player.exitCode(), 0);
        } else {
            const QProcessEnvironment environment = playerEnvironment(base.path());
            for (const QString& name : environment.keys())
                qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
            for (const char* name : {"PULSE_SERVER", "DISPLAY"})
                qunsetenv(name);
            play();
        }
        QCOMPARE(QDir(startsDir(base.path())).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSoundNoAutospawn)
#include "test_sound_no_autospawn.moc"
