// The tracking sounds: the play rules over recording effects, and the
// synthesised resources read by the program's own effects (no sound server
// here: test_audio_playback plays them through one).
#include "core/settings/CSetting.h"
#include "core/settings/CSettingList.h"
#include "ui/sounds/CCommonAudioManager.h"
#include "ui/sounds/CPulseSoundEffect.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace PN::Core::Settings;

namespace {

// Stands in for a real effect. A play never ends by itself: it lasts until the test clears the
// playing flag, which lets a test hold a sound open or end it at an exact point.
class CRecordingSoundEffect : public CAbstractSoundEffect
{
public:
    explicit CRecordingSoundEffect(const QUrl& source) : source(source) {}
    bool isPlaying() const override { return playing; }
    void play() override
    {
        ++plays;
        playing = true;
    }

    QUrl source;
    bool playing = false;
    int plays = 0;
};

// All zeros is also what readWav() returns for a file it rejects, so a bad file fails the first
// comparison, where the format has to be 1.
struct SWavInfo
{
    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0, dataBytes = 0;
};

// Reads the canonical RIFF header that the generator writes.
SWavInfo readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // Accepts one layout: 12 bytes of RIFF header, 8 of chunk header and 16 of format data put the
    // "data" id at 12 + 8 + 16 = 36, its size at 40 and the samples at 44. The length check comes
    // first, so the fixed offsets below stay inside the buffer.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " || bytes.mid(36, 4) != "data")
        return {};
    // Reading from a byte pointer works at any alignment and on hosts of either byte order.
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    SWavInfo info;
    info.format = qFromLittleEndian<quint16>(d + 20);
    info.channels = qFromLittleEndian<quint16>(d + 22);
    info.rate = qFromLittleEndian<quint32>(d + 24);
    info.bits = qFromLittleEndian<quint16>(d + 34);
    info.dataBytes = qFromLittleEndian<quint32>(d + 40);
    // The data chunk must run exactly to the end of the file; a cut file or a further chunk after
    // the samples is rejected.
    if (info.dataBytes != quint32(bytes.size() - 44)) return {};
    return info;
}

} // namespace

class TestAudioManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<CSettingList> m_settings;
    // Borrowed pointers: the manager owns the effects, so these are valid only while the manager
    // of the current test lives. init() clears them for that reason.
    CRecordingSoundEffect* m_started = nullptr;
    CRecordingSoundEffect* m_stopped = nullptr;

    // The factory notes each effect's address before ownership passes to the manager. Its
    // conditional yields the member to assign to: the started source goes to m_started, whatever
    // else to m_stopped.
    std::unique_ptr<CCommonAudioManager> makeManager()
    {
        return std::make_unique<CCommonAudioManager>(CCommonAudioManager::Deps(m_settings), [this](const QUrl& source) {
            auto effect = std::make_unique<CRecordingSoundEffect>(source);
            (source == CCommonAudioManager::startedSoundSource ? m_started : m_stopped) = effect.get();
            return effect;
        });
    }
    void setSounds(bool on) { m_settings->setting(PlaySounds)->setValue(on); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_shared<CSettingList>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_started = m_stopped = nullptr;
    }

    void soundsComeFromTheResources()
    {
        auto manager = makeManager();
        // Nothing has been played yet, so both effects must be created together with the manager.
        QVERIFY(m_started && m_stopped);
        QCOMPARE(m_started->source, QUrl(QStringLiteral("qrc:/sounds/xylophone.wav")));
        QCOMPARE(m_stopped->source, QUrl(QStringLiteral("qrc:/sounds/wobble.wav")));
    }

    void playsOnlyWhenSoundsAreOn_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("plays");
        QTest::newRow("on") << true << 1;
        QTest::newRow("off") << false << 0;
    }
    void playsOnlyWhenSoundsAreOn()
    {
        QFETCH(bool, on);
        QFETCH(int, plays);
        auto manager = makeManager();
        // Written after the manager was made, so a value cached at construction would fail one of
        // the rows.
        setSounds(on);
        manager->playTrackingStartedSound();
        manager->playTrackingStoppedSound();
        QCOMPARE(m_started->plays, plays);
        QCOMPARE(m_stopped->plays, plays);
    }

    // The setting is read at every request.
    void switchingSoundsTakesEffectAtTheNextRequest()
    {
        // The same manager serves both requests; the one refused while sounds were off must not be
        // made up for later, so the count goes from 0 to 1.
        auto manager = makeManager();
        setSounds(false);
        manager->playTrackingStartedSound();
        QCOMPARE(m_started->plays, 0);
        setSounds(true);
        manager->playTrackingStartedSound();
        QCOMPARE(m_started->plays, 1);
    }

    // A request while the sound plays is dropped, not queued; the other sound
    // plays over it.
    void aPlayingSoundIsNeverRestarted()
    {
        auto manager = makeManager();
        manager->playTrackingStartedSound();
        manager->playTrackingStartedSound();
        QCOMPARE(m_started->plays, 1);

        manager->playTrackingStoppedSound();
        // The first sound is still marked as playing although the other one has started since, so
        // this request is dropped as well and both counts stay at 1.
        manager->playTrackingStartedSound();
        QCOMPARE(m_stopped->plays, 1);
        QCOMPARE(m_started->plays, 1);

        // Plays the part of the sound coming to its end; the next request is accepted again.
        m_started->playing = false;
        manager->playTrackingStartedSound();
        QCOMPARE(m_started->plays, 2);
    }

    void generatedFilesAreShortStereoPcm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("seconds");
        QTest::newRow("started") << ":/sounds/xylophone.wav" << 0.8;
        QTest::newRow("stopped") << ":/sounds/wobble.wav" << 0.46;
    }
    void generatedFilesAreShortStereoPcm()
    {
        QFETCH(QString, path);
        QFETCH(double, seconds);
        const SWavInfo info = readWav(path);
        QCOMPARE(info.format, quint16(1));
        QCOMPARE(info.channels, quint16(2));
        QCOMPARE(info.rate, quint32(44100));
        QCOMPARE(info.bits, quint16(16));
        // One second takes 44100 frames of 2 channels with 2 bytes each, 176400 bytes, so 0.8 s is
        // 141120 bytes. The tolerance of 0.01 s allows for 1764 bytes either way.
        const double duration = double(info.dataBytes) / (44100.0 * 2 * 2);
        QVERIFY2(qAbs(duration - seconds) < 0.01, qPrintable(QString::number(duration)));
    }

    // The program's effects read both resources.
    void programEffectsLoadBothSounds()
    {
        for (const QUrl& source : {CCommonAudioManager::startedSoundSource, CCommonAudioManager::stoppedSoundSource}) {
            CPulseSoundEffect effect(source);
            // Loading is finished when the constructor returns and needs no sound server.
            QVERIFY(effect.isLoaded());
            QVERIFY(!effect.isPlaying());
        }
    }

    // A file that is no 16-bit PCM WAVE file is refused at once and never plays.
    void unreadableSoundNeverPlays_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("RIFF, but no sound at all");
        QByteArray wav;
        QFile started(QStringLiteral(":/sounds/xylophone.wav"));
        if (started.open(QIODevice::ReadOnly))
            wav = started.readAll();
        // Offset 34 is the low byte of the bits per sample, so 16 becomes 8 while the rest of the
        // file stays intact.
        QTest::newRow("8-bit samples") << QByteArray(wav).replace(34, 1, "\x08");
        // The first 36 bytes end just before the "data" id: a complete format description with
        // nothing to play.
        QTest::newRow("no data chunk") << wav.left(36);
    }
    void unreadableSoundNeverPlays()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("sound.wav"));
        QFile file(path);
        // The rows share one file name, so the content of the row before has to be cut off.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
        // Closing flushes the bytes to disk before the effect opens the same path.
        file.close();
        CPulseSoundEffect effect(QUrl::fromLocalFile(path));
        QVERIFY(!effect.isLoaded());
        // Asked right after the call, without an event loop: an effect that did not load must not
        // count as playing even for a moment.
        effect.play();
        QVERIFY(!effect.isPlaying());
    }

    // The program's own effects: nothing plays while sounds are off. With no
    // sound server the play ends at once, and the next one tries again.
    void realEffectsFollowTheSetting()
    {
        CAbstractSoundEffect* started = nullptr;
        CCommonAudioManager manager(CCommonAudioManager::Deps(m_settings), [&](const QUrl& source) {
            auto effect = CCommonAudioManager::programEffect(source);
            // Borrowed from the manager, which lives until the end of this function.
            if (source == CCommonAudioManager::startedSoundSource) started = effect.get();
            return effect;
        });
        setSounds(false);
        manager.playTrackingStartedSound();
        QVERIFY(!started->isPlaying());
        setSounds(true);
        manager.playTrackingStartedSound();
        // The effect counts as playing from the request on, before it is known whether a server
        // answers.
        QVERIFY(started->isPlaying());
        // The end is reported through the event loop, which this wait keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(!started->isPlaying(), 20000);
        manager.playTrackingStartedSound();
        // A failed play must leave the effect ready for use, so a new request starts it once more.
        QVERIFY(started->isPlaying());
    }
};

// An event loop is needed for the real effects but no display, so the application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestAudioManager)
#include "test_audio_manager.moc"
