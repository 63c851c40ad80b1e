// The tracking sounds played by the program's own effects through a PulseAudio
// server of the test's own, whose only sink is a null sink: each sound plays
// to its end, the two can play at the same time, and after the server was
// killed and started again the sounds reach the new server.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "ui/sounds/CAbstractSoundEffect.h"
#include "ui/sounds/CCommonAudioManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <csignal>
#include <sys/prctl.h>

using namespace PN::Core::Settings;

class TestAudioPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> m_pulse;
    // `pactl subscribe` on the running server: what reaches it.
    std::unique_ptr<QProcess> m_events;
    QByteArray m_eventText;
    QTemporaryDir m_dir;
    std::shared_ptr<CSettingList> m_settings;
    CAbstractSoundEffect* m_started = nullptr;
    CAbstractSoundEffect* m_stopped = nullptr;
    std::unique_ptr<CCommonAudioManager> m_manager;

    static QString socketPath() { return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("pulse/native")); }

    // A server with a null sink, answering before this returns.
    bool startServer()
    {
        m_pulse = std::make_unique<QProcess>();
        m_pulse->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server goes with the test, even when the test dies.
        m_pulse->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_pulse->start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                        QStringLiteral("--load=module-null-sink sink_name=pn_null"),
                        QStringLiteral("--load=module-native-protocol-unix"), QStringLiteral("--log-level=error")});
        if (!m_pulse->waitForStarted(10000) || !QTest::qWaitFor([] { return QFileInfo::exists(socketPath()); }, 20000))
            return false;
        // Every play from here on shows as a new sink input.
        m_eventText.clear();
        m_events = std::make_unique<QProcess>();
        m_events->setProcessChannelMode(QProcess::MergedChannels);
        m_events->start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
        // pactl says nothing until an event: a client of its own shows it connected.
        return m_events->waitForStarted(10000) && QTest::qWaitFor([this] { return clientEvents() > 0; }, 20000);
    }

    void stopServer(bool kill)
    {
        if (m_events) {
            m_events->kill();
            m_events->waitForFinished(10000);
        }
        if (kill)
            m_pulse->kill();
        else
            m_pulse->terminate();
        if (!m_pulse->waitForFinished(10000)) {
            m_pulse->kill();
            m_pulse->waitForFinished(10000);
        }
        // A killed server leaves its socket; the next one is known by its own.
        QFile::remove(socketPath());
    }

    qsizetype countEvents(const QByteArray& text)
    {
        if (m_events)
            m_eventText += m_events->readAll();
        return m_eventText.count(text);
    }
    qsizetype newSinkInputs() { return countEvents("Event 'new' on sink-input"); }
    qsizetype clientEvents()
    {
        // The probe is a client too.
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        probe.waitForFinished(10000);
        return countEvents("Event 'new' on client");
    }

    // Starts and stops tracking once, and waits until both sounds have ended.
    void startAndStop()
    {
        m_manager->playTrackingStartedSound();
        m_manager->playTrackingStoppedSound();
        QTRY_VERIFY_WITH_TIMEOUT(!m_started->isPlaying() && !m_stopped->isPlaying(), 20000);
    }

private slots:
    void initTestCase()
    {
        // The private runtime directory of the test holds the server's socket.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
        QVERIFY2(startServer(), "pulseaudio did not start");

        QVERIFY(m_dir.isValid());
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_manager = std::make_unique<CCommonAudioManager>(CCommonAudioManager::Deps(m_settings), [this](const QUrl& source) {
            auto effect = CCommonAudioManager::programEffect(source);
            (source == CCommonAudioManager::startedSoundSource ? m_started : m_stopped) = effect.get();
            return effect;
        });
    }

    void cleanupTestCase()
    {
        m_manager.reset();
        stopServer(false);
    }

    void soundPlaysToItsEnd()
    {
        const qsizetype before = newSinkInputs();
        QElapsedTimer clock;
        clock.start();
        m_manager->playTrackingStartedSound();
        QVERIFY(m_started->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!m_started->isPlaying(), 20000);
        // It played for real: no sooner than the sound lasts, and through the server.
        QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(newSinkInputs(), before + 1, 10000);
    }

    void stoppedSoundPlaysOverTheStartedOne()
    {
        const qsizetype before = newSinkInputs();
        m_manager->playTrackingStartedSound();
        m_manager->playTrackingStoppedSound();
        QVERIFY(m_started->isPlaying());
        QVERIFY(m_stopped->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!m_started->isPlaying() && !m_stopped->isPlaying(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(newSinkInputs(), before + 2, 10000);
    }

    void nothingPlaysWhileSoundsAreOff()
    {
        m_settings->setting(PlaySounds)->setValue(false);
        m_manager->playTrackingStartedSound();
        m_manager->playTrackingStoppedSound();
        QVERIFY(!m_started->isPlaying());
        QVERIFY(!m_stopped->isPlaying());
        m_settings->setting(PlaySounds)->setValue(true);
    }

    // The server killed while the program runs, tracking started and stopped
    // while it is away, then the server started again.
    void soundsReachAServerStartedAgain()
    {
        startAndStop();
        stopServer(true);
        startAndStop();
        // The outage itself, not a wait for the program: away for longer than
        // a client's first attempt to connect again (Qt Multimedia's is at
        // 3 s), as a server restarted by hand is.
        QTest::qWait(4000);
        startAndStop();
        QVERIFY2(startServer(), "pulseaudio did not start again");

        startAndStop();
        startAndStop();
        QTRY_COMPARE_WITH_TIMEOUT(newSinkInputs(), 4, 10000);
    }
};

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "test_audio_playback.moc"
