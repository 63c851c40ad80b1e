/*
 * Builds both effects once, through a factory, and sends each play request through playIfAllowed,
 * which checks the setting and whether that effect is still sounding. The two effects are
 * independent, so the stopped sound can start while the started sound is playing.
 */
#include "ui/sounds/CCommonAudioManager.h"

#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "ui/sounds/CPulseSoundEffect.h"

const QUrl CCommonAudioManager::startedSoundSource(QStringLiteral("qrc:/sounds/xylophone.wav"));
const QUrl CCommonAudioManager::stoppedSoundSource(QStringLiteral("qrc:/sounds/wobble.wav"));

CCommonAudioManager::CCommonAudioManager(const Deps& deps)
    : CCommonAudioManager(deps, &CCommonAudioManager::programEffect)
{
}

std::unique_ptr<CAbstractSoundEffect> CCommonAudioManager::programEffect(const QUrl& source)
{
    return std::make_unique<CPulseSoundEffect>(source);
}

// The factory must not return null, because the play methods dereference its results.
CCommonAudioManager::CCommonAudioManager(const Deps& deps, const EffectFactory& makeEffect)
    : m_deps(deps), m_startedSound(makeEffect(startedSoundSource)), m_stoppedSound(makeEffect(stoppedSoundSource))
{
}

// Defined here because the header only declares CAbstractSoundEffect, and unique_ptr needs the
// complete type to delete it.
CCommonAudioManager::~CCommonAudioManager() = default;

void CCommonAudioManager::playTrackingStartedSound()
{
    playIfAllowed(*m_startedSound);
}

void CCommonAudioManager::playTrackingStoppedSound()
{
    playIfAllowed(*m_stoppedSound);
}

void CCommonAudioManager::playIfAllowed(CAbstractSoundEffect& effect)
{
    // Read at every request: switching sounds off needs no notification.
    const bool allowed = m_deps.get<CAbstractSettingList>()->setting(PN::Core::Settings::PlaySounds)->value().toBool();
    if (allowed && !effect.isPlaying())
        effect.play();
}
