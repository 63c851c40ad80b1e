/*
 * Hands the source, the play command and the playing query straight to QSoundEffect.
 */
#include "ui/sounds/CQtSoundEffect.h"

CQtSoundEffect::CQtSoundEffect(const QUrl& source)
{
    m_effect.setSource(source);
}

bool CQtSoundEffect::isPlaying() const
{
    return m_effect.isPlaying();
}

void CQtSoundEffect::play()
{
    m_effect.play();
}
