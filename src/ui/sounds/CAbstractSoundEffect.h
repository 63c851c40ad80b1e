#pragma once
// The part of a sound effect that the audio manager uses. The program plays
// through the sound server (CPulseSoundEffect); tests of the play rules put a
// recording effect in its place.

class CAbstractSoundEffect
{
public:
    virtual ~CAbstractSoundEffect() = default;

    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
};
