#pragma once

#include <QString>

#include <functional>

// Plays short named sound clips one after the other. The real one plays through the sound card; a test
// hands in one that records the names.
class ClipPlayer
{
public:
    virtual ~ClipPlayer() = default;

    // Queues the clip `name` right after the clips before it and returns once it is handed to the output
    // (it may still be sounding), or early once `stopRequested` returns true; then all queued sound is
    // dropped. A clip that cannot be played (no audio output, unknown name) is skipped without an error.
    virtual void play(const QString &name, const std::function<bool()> &stopRequested) = 0;

    // Returns once everything queued has been heard, or cuts it off as soon as `stopRequested` is true.
    virtual void drain(const std::function<bool()> &stopRequested) { (void)stopRequested; }
};
