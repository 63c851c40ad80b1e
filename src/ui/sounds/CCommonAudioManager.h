#pragma once
// Plays the started sound when tracking turns on and the stopped sound when it
// turns off, while the user's play-sounds setting is on. A sound that is still
// playing is never restarted or queued. Main thread only.
#include "ui/sounds/CAbstractAudioManager.h"

#include <di++/di++>

#include <QUrl>
#include <functional>
#include <memory>

class CAbstractSettingList;
class CAbstractSoundEffect;

class CCommonAudioManager : public CAbstractAudioManager
{
public:
    using Deps = di::Deps<CAbstractSettingList>;
    using EffectFactory = std::function<std::unique_ptr<CAbstractSoundEffect>(const QUrl& source)>;

    static const QUrl startedSoundSource;   // qrc:/sounds/xylophone.wav
    static const QUrl stoppedSoundSource;   // qrc:/sounds/wobble.wav

    // The effect the program plays a sound with (CPulseSoundEffect).
    static std::unique_ptr<CAbstractSoundEffect> programEffect(const QUrl& source);

    explicit CCommonAudioManager(const Deps& deps);
    // makeEffect creates the two effects from their sources (programEffect by default).
    CCommonAudioManager(const Deps& deps, const EffectFactory& makeEffect);
    ~CCommonAudioManager() override;

    void playTrackingStartedSound() override;
    void playTrackingStoppedSound() override;

private:
    void playIfAllowed(CAbstractSoundEffect& effect);

    Deps m_deps;
    std::unique_ptr<CAbstractSoundEffect> m_startedSound;
    std::unique_ptr<CAbstractSoundEffect> m_stoppedSound;
};
