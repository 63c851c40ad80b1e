// The tracking sounds played by Qt Multimedia through a PulseAudio server of the
// test's own, whose only sink is a null sink: each sound plays to its end, and
// the two can play at the same time.
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "ui/sounds/CCommonAudioManager.h"
#include "ui/sounds/CQtSoundEffect.h"

#include <QDir>
#include <QElapsedTimer>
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

    QProcess m_pulse;
    QTemporaryDir m_dir;
    std::shared_ptr<CSettingList> m_settings;
    CQtSoundEffect* m_started = nullptr;
    CQtSoundEffect* m_stopped = nullptr;
    std::unique_ptr<CCommonAudioManager> m_manager;

private slots:
    void initTestCase()
    {
        // The private runtime directory of the test holds the server's socket.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(!runtime.isEmpty());
        m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server goes with the test, even when the test dies.
        m_pulse.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_pulse.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                       QStringLiteral("--load=module-null-sink sink_name=pn_null"),
                       QStringLiteral("--load=module-native-protocol-unix"), QStringLiteral("--log-level=error")});
        QVERIFY2(m_pulse.waitForStarted(10000), "pulseaudio did not start");
        const QString socket = QDir(runtime).filePath(QStringLiteral("pulse/native"));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 20000));

        QVERIFY(m_dir.isValid());
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_manager = std::make_unique<CCommonAudioManager>(CCommonAudioManager::Deps(m_settings), [this](const QUrl& source) {
            auto effect = std::make_unique<CQtSoundEffect>(source);
            (source == CCommonAudioManager::startedSoundSource ? m_started : m_stopped) = effect.get();
            return effect;
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_started->effect().status(), QSoundEffect::Ready, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_stopped->effect().status(), QSoundEffect::Ready, 10000);
    }

    void cleanupTestCase()
    {
        m_manager.reset();
        m_pulse.terminate();
        if (!m_pulse.waitForFinished(10000)) m_pulse.kill();
    }

    void soundPlaysToItsEnd()
    {
        QElapsedTimer clock;
        clock.start();
        m_manager->playTrackingStartedSound();
        QTRY_VERIFY_WITH_TIMEOUT(m_started->isPlaying(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_started->isPlaying(), 20000);
        // It played for real: no sooner than the sound lasts.
        QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
    }

    void stoppedSoundPlaysOverTheStartedOne()
    {
        m_manager->playTrackingStartedSound();
        m_manager->playTrackingStoppedSound();
        QVERIFY(m_started->isPlaying());
        QVERIFY(m_stopped->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!m_started->isPlaying() && !m_stopped->isPlaying(), 20000);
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
};

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "test_audio_playback.moc"
