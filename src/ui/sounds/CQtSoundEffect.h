/*
 * Fulfils the abstract sound effect's interface with a QSoundEffect member; the const effect()
 * accessor lets a caller inspect that object but not drive it.
 */
#pragma once
// A sound effect played by Qt Multimedia.
#include "ui/sounds/CAbstractSoundEffect.h"

#include <QSoundEffect>
#include <QUrl>

class CQtSoundEffect : public CAbstractSoundEffect
{
public:
    explicit CQtSoundEffect(const QUrl& source);

    bool isPlaying() const override;
    void play() override;

    const QSoundEffect& effect() const { return m_effect; }

private:
    QSoundEffect m_effect;
};
