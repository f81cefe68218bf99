#pragma once

#include "core/platform/ClipPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QHash>

struct WavClip;

// Plays the WAV clips `<folder>/<NAME>.wav` (names looked up in upper case) on the default audio output.
// Must be created, used and destroyed on one thread; playback blocks that thread in a local event loop.
class AudioClipPlayer : public ClipPlayer
{
public:
    explicit AudioClipPlayer(const QString &folder = QStringLiteral(":/voice"));

    void play(const QString &name, const std::function<bool()> &stopRequested) override;

    bool hasOutput() const { return !m_device.isNull(); }

    // The clip's samples in `format` (channels copied, rate converted linearly, sample format mapped).
    static QByteArray convert(const WavClip &clip, const QAudioFormat &format);

private:
    QString m_folder;
    QAudioDevice m_device;
    QHash<QString, std::pair<QAudioFormat, QByteArray>> m_cache;
};
