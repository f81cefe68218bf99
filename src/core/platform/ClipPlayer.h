#pragma once

#include <QString>

#include <functional>

// Plays short named sound clips, one at a time. The real one plays through the sound card; a test hands
// in one that records the names.
class ClipPlayer
{
public:
    virtual ~ClipPlayer() = default;

    // Plays the clip `name` and returns when it has finished, or early once `stopRequested` returns true.
    // A clip that cannot be played (no audio output, unknown name) returns at once without an error.
    virtual void play(const QString &name, const std::function<bool()> &stopRequested) = 0;
};
