#pragma once
// A sound effect played through the desktop's sound server (PulseAudio, or
// PipeWire's server of the same protocol), with a connection of its own for
// each play: a sound server that went away and came back is found again at
// the next play. Qt Multimedia's effects share one connection per process,
// and Qt 6.4 gives it up for good when the server is still away at its one
// reconnection attempt, 3 s after the loss.
// Plays uncompressed 16-bit PCM WAV files; main thread only.
#include "ui/sounds/CAbstractSoundEffect.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <pulse/pulseaudio.h>

class CPulseSoundEffect : public QObject, public CAbstractSoundEffect
{
public:
    // Reads the sound at once (a qrc: URL or a local file); a sound it
    // cannot read is logged and never plays.
    explicit CPulseSoundEffect(const QUrl& source);
    ~CPulseSoundEffect() override;

    bool isLoaded() const { return !m_samples.isEmpty(); }
    // From play() until the server has played the sound to its end, or the
    // play failed (logged).
    bool isPlaying() const override { return m_playing; }
    void play() override;

private:
    // The sound server's callbacks, on the loop's thread with its lock held.
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    void finishLocked(const QString& failure);

    void onFinished(quint64 play, const QString& failure);
    void onNoAnswer();
    void closeLocked();
    void reportFailure(const QString& failure);

    QString m_name;
    QByteArray m_samples;
    pa_sample_spec m_spec = {};
    pa_threaded_mainloop* m_loop = nullptr;
    // Under the loop's lock.
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    quint64 m_play = 0;
    bool m_finishSent = false;
    // Main thread.
    bool m_playing = false;
    QTimer m_answerBound;
    QString m_failure;   // the last failure told in the log; empty while sounds play
};
