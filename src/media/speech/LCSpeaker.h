#pragma once
// What the speech manager asks of both speakers (the system voice and a web voice) beyond
// speaking a sentence. Main thread only.

class LCSpeaker
{
public:
    virtual ~LCSpeaker() = default;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void pauseOrContinue() = 0;
    virtual bool isSpeaking() const = 0;
    virtual bool isPaused() const = 0;
};
