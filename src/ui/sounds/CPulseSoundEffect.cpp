/*
 * Loads a 16-bit PCM WAVE file once and plays it through PulseAudio, with a new connection for
 * each play. play() starts connecting; the callbacks then create the stream, write the samples and
 * wait for the drain on the mainloop's thread. They end a play through finishLocked, which queues
 * onFinished to the object's own thread, where the connection is closed. m_play numbers the plays
 * so that a late result can be told from the current one. Methods ending in Locked need the
 * mainloop lock held.
 */
#include "ui/sounds/CPulseSoundEffect.h"

#include "core/logging/Log.h"

#include <QFile>
#include <QtEndian>

namespace {

// A tracking sound lasts about a second; the bound only keeps a broken file
// from taking memory.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// A server that takes the connection and then never answers ends the play
// after this long, so that later plays are not dropped as "still playing".
constexpr int kAnswerBoundMs = 10000;

QString pulseError(pa_context* context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// The sample format and the samples of a RIFF WAVE file of 16-bit PCM; an
// empty result with the reason in error otherwise.
QByteArray readPcm16Wav(const QString& path, pa_sample_spec* spec, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    if (file.size() > kMaxFileBytes) {
        *error = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("not a WAVE file");
        return {};
    }
    bool haveFormat = false;
    // Chunks follow the 12-byte file header, each with a 4-byte id, a 4-byte little-endian size
    // and its body. The condition makes sure that id and size can be read.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const auto* chunk = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const qsizetype size = qFromLittleEndian<quint32>(chunk + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the file has left ends the search, so a truncated
        // sound is refused instead of played in part.
        if (size > bytes.size() - body)
            break;
        // The last field read below is two bytes at offset 14, hence the minimum of 16.
        if (bytes.mid(at, 4) == "fmt " && size >= 16) {
            const auto* format = chunk + 8;
            const quint16 encoding = qFromLittleEndian<quint16>(format);
            // The spec has 8 bits for the channel count. Without the cap 258 channels would wrap
            // to 2; 255 is refused by the validity check.
            spec->channels = quint8(qMin<quint16>(qFromLittleEndian<quint16>(format + 2), 255));
            spec->rate = qFromLittleEndian<quint32>(format + 4);
            spec->format = PA_SAMPLE_S16LE;
            haveFormat = encoding == 1 && qFromLittleEndian<quint16>(format + 14) == 16;
            if (!haveFormat || !pa_sample_spec_valid(spec)) {
                *error = QStringLiteral("not 16-bit PCM of a rate and channel count a sound server plays");
                return {};
            }
        } else if (bytes.mid(at, 4) == "data" && haveFormat) {
            // Reached only once the format is known; a data chunk before it is passed over. The
            // server takes whole frames, so a remainder is cut: with 4-byte stereo frames, 4098
            // bytes become 4096.
            const qsizetype frame = qsizetype(pa_frame_size(spec));
            const QByteArray samples = bytes.mid(body, size - size % frame);
            if (samples.isEmpty())
                *error = QStringLiteral("no samples");
            return samples;
        }
        // A chunk of odd size is followed by a padding byte: one of 5 bytes at offset 12 puts the
        // next at 12 + 8 + 5 + 1 = 26.
        at = body + size + size % 2;
    }
    *error = QStringLiteral("no format or sample data");
    return {};
}

} // namespace

CPulseSoundEffect::CPulseSoundEffect(const QUrl& source)
    : m_name(source.fileName())
{
    // QFile reads resources by a path with a leading colon, so qrc:/sounds/wobble.wav becomes
    // :/sounds/wobble.wav.
    const QString path = source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path() : source.toLocalFile();
    QString error;
    m_samples = readPcm16Wav(path, &m_spec, &error);
    // Without samples play() returns at once, so an unusable file is logged here and not at every
    // play.
    if (m_samples.isEmpty())
        logError(QStringLiteral("The sound %1 cannot be played: %2").arg(source.toString(), error));
    m_answerBound.setSingleShot(true);
    m_answerBound.setInterval(kAnswerBoundMs);
    connect(&m_answerBound, &QTimer::timeout, this, &CPulseSoundEffect::onNoAnswer);
}

CPulseSoundEffect::~CPulseSoundEffect()
{
    // The loop exists only after a first play.
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    closeLocked();
    pa_threaded_mainloop_unlock(m_loop);
    // Stopping waits for the sound thread and must be done without the lock, which that thread may
    // need to finish.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void CPulseSoundEffect::play()
{
    if (m_playing || m_samples.isEmpty())
        return;
    // The sound thread is started by the first play and kept for later ones. After a failure
    // m_loop is null again, so the next play retries.
    if (!m_loop) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
            if (m_loop)
                pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
            reportFailure(QStringLiteral("the sound thread could not start"));
            return;
        }
    }
    m_playing = true;
    m_answerBound.start();
    pa_threaded_mainloop_lock(m_loop);
    // Changed under the lock because finishLocked reads the number and the flag on the sound
    // thread.
    ++m_play;
    m_finishSent = false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Pendulo");
    if (!m_context) {
        finishLocked(QStringLiteral("no connection could be made"));
    } else {
        pa_context_set_state_callback(m_context, &CPulseSoundEffect::onContextState, this);
        // No server: the failure comes through the state callback or here.
        // Never autospawned: that forks a sound server on the GUI thread,
        // which the user did not ask for.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            finishLocked(pulseError(m_context));
    }
    pa_threaded_mainloop_unlock(m_loop);
}

// PulseAudio runs its callbacks with the mainloop lock held, so this and the two callbacks below
// may call finishLocked directly and must not take the lock themselves.
void CPulseSoundEffect::onContextState(pa_context* context, void* self)
{
    auto* effect = static_cast<CPulseSoundEffect*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        effect->m_stream = pa_stream_new(context, "Tracking sound", &effect->m_spec, nullptr);
        if (!effect->m_stream) {
            effect->finishLocked(pulseError(context));
            return;
        }
        pa_stream_set_state_callback(effect->m_stream, &CPulseSoundEffect::onStreamState, self);
        if (pa_stream_connect_playback(effect->m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            effect->finishLocked(pulseError(context));
        return;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        effect->finishLocked(pulseError(context));
        return;
    default:
        return;
    }
}

void CPulseSoundEffect::onStreamState(pa_stream* stream, void* self)
{
    auto* effect = static_cast<CPulseSoundEffect*>(self);
    pa_context* context = pa_stream_get_context(stream);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY: {
        // The whole sound at once: it is far below the stream's buffer.
        if (pa_stream_write(stream, effect->m_samples.constData(), size_t(effect->m_samples.size()), nullptr, 0,
                            PA_SEEK_RELATIVE)
            < 0) {
            effect->finishLocked(pulseError(context));
            return;
        }
        // The drain reports back once everything written has been played. Its reference can be
        // dropped immediately, as the operation goes on without it.
        pa_operation* drain = pa_stream_drain(stream, &CPulseSoundEffect::onDrained, self);
        if (!drain)
            effect->finishLocked(pulseError(context));
        else
            pa_operation_unref(drain);
        return;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        effect->finishLocked(pulseError(context));
        return;
    default:
        return;
    }
}

void CPulseSoundEffect::onDrained(pa_stream* stream, int success, void* self)
{
    auto* effect = static_cast<CPulseSoundEffect*>(self);
    effect->finishLocked(success ? QString() : pulseError(pa_stream_get_context(stream)));
}

// Takes an empty failure for a sound that played to its end. Nothing is closed here: the timer and
// m_playing belong to the object's thread.
void CPulseSoundEffect::finishLocked(const QString& failure)
{
    if (m_finishSent)
        return;
    // A failed connect can be reported by both the state callback and the return value; only the
    // first report of a play counts.
    m_finishSent = true;
    // Copied now, because m_play may have moved on when the queued call runs.
    const quint64 play = m_play;
    QMetaObject::invokeMethod(this, [this, play, failure] { onFinished(play, failure); }, Qt::QueuedConnection);
}

void CPulseSoundEffect::onFinished(quint64 play, const QString& failure)
{
    pa_threaded_mainloop_lock(m_loop);
    // If play 3 timed out, onNoAnswer has raised m_play to 4, and a queued result for 3 must not
    // close a newer connection or stop its timer.
    const bool current = play == m_play;
    if (current)
        closeLocked();
    pa_threaded_mainloop_unlock(m_loop);
    if (!current)
        return;
    m_answerBound.stop();
    m_playing = false;
    if (!failure.isEmpty()) {
        reportFailure(failure);
    } else if (!m_failure.isEmpty()) {
        // Forgetting the cause lets the same failure be logged again if it returns later.
        m_failure.clear();
        logInfo(QStringLiteral("The sound server plays the sound %1 again").arg(m_name));
    }
}

void CPulseSoundEffect::onNoAnswer()
{
    pa_threaded_mainloop_lock(m_loop);
    ++m_play;   // a late answer of this play is dropped
    closeLocked();
    pa_threaded_mainloop_unlock(m_loop);
    m_playing = false;
    reportFailure(QStringLiteral("the sound server did not answer within %1 s").arg(kAnswerBoundMs / 1000));
}

// Does nothing when no connection is open. The callbacks are removed before disconnecting, because
// the disconnect changes the state and would otherwise call them and report a finish. The stream
// goes before the context it belongs to.
void CPulseSoundEffect::closeLocked()
{
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
}

// Once per cause while the sounds fail, not at every start and stop.
void CPulseSoundEffect::reportFailure(const QString& failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    logWarning(QStringLiteral("The sound %1 was not played: %2; it plays again once a sound server answers")
                   .arg(m_name, failure));
}
