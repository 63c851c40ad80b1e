#pragma once
// Plays the short sounds that mark the start and the stop of tracking.

class CAbstractAudioManager
{
public:
    virtual ~CAbstractAudioManager() = default;

    virtual void playTrackingStartedSound() = 0;
    virtual void playTrackingStoppedSound() = 0;
};
