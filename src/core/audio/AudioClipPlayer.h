#pragma once

#include "core/audio/ClipPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>

#include <memory>

class QAudioSink;
class QIODevice;
struct WavClip;

// Plays the WAV clips `<folder>/<NAME>.wav` (names looked up in upper case) on an audio output as one
// continuous stream, so consecutive clips follow without gaps; a null device (a machine without sound)
// plays nothing. Must be created, used and destroyed on one thread, which it blocks while feeding the output.
class AudioClipPlayer : public ClipPlayer
{
public:
    explicit AudioClipPlayer(const QAudioDevice &device, const QString &folder = QStringLiteral(":/voice"));
    ~AudioClipPlayer() override;

    void play(const QString &name, const std::function<bool()> &stopRequested) override;
    void drain(const std::function<bool()> &stopRequested) override;

    // The clip's samples in `format` (channels copied, rate converted linearly, sample format mapped).
    static QByteArray convert(const WavClip &clip, const QAudioFormat &format);

private:
    QByteArray samplesOf(const QString &name);
    bool openOutput();
    void closeOutput();

    QString m_folder;
    QAudioDevice m_device;
    QAudioFormat m_format; // of the output; the clips are converted to it when they differ
    QHash<QString, QByteArray> m_cache;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_stream = nullptr;
    QElapsedTimer m_clock;    // runs while the output is open
    qint64 m_queuedUntil = 0; // when, on m_clock, the queued sound will have been heard (ms)
};
