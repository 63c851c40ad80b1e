#pragma once
// The part of a sound effect that the audio manager uses. The program plays
// through QSoundEffect (CQtSoundEffect); tests put a recording effect in its
// place, since without a sound device a QSoundEffect never stops playing.

class CAbstractSoundEffect
{
public:
    virtual ~CAbstractSoundEffect() = default;

    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
};
