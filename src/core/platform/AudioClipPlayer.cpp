/*
 * Plays short WAV clips, looked up by name, on the default audio output and blocks until each one
 * ends. play loads a clip once under its upper-cased name and caches its format and samples,
 * resampling with convert into the device's preferred format when the file's own is not supported.
 * It then feeds the samples from memory to an audio sink while a nested event loop polls for the
 * end or for a stop request.
 */
#include "core/platform/AudioClipPlayer.h"

#include "core/platform/WavClip.h"

#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

QAudioFormat formatOf(const WavClip &clip)
{
    QAudioFormat format;
    format.setChannelCount(clip.channels);
    format.setSampleRate(clip.sampleRate);
    format.setSampleFormat(clip.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

} // namespace

AudioClipPlayer::AudioClipPlayer(const QString &folder)
    : m_folder(folder)
    , m_device(QMediaDevices::defaultAudioOutput())
{}

QByteArray AudioClipPlayer::convert(const WavClip &clip, const QAudioFormat &format)
{
    const qsizetype inFrames = clip.frameCount();
    const int channels = std::max(1, format.channelCount());
    const int bytes = format.bytesPerSample();
    if (inFrames == 0 || bytes == 0 || format.sampleRate() <= 0)
        return {};
    // Resampling by linear interpolation: output frame j reads input position j*step. From 22050
    // Hz to 44100 Hz step is 0.5, and 100 input frames give floor(99/0.5)+1 = 199 output frames,
    // the last one landing exactly on input frame 99.
    const double step = double(clip.sampleRate) / format.sampleRate();
    const auto outFrames = qsizetype(std::floor((inFrames - 1) / step)) + 1;
    QByteArray out(outFrames * channels * bytes, Qt::Uninitialized);
    char *to = out.data();
    for (qsizetype j = 0; j < outFrames; ++j) {
        const double position = j * step;
        const auto i = qsizetype(position);
        const float fraction = float(position - double(i));
        const float a = clip.sampleAt(i);
        // The last input frame has no neighbour, so its value is held.
        const float b = i + 1 < inFrames ? clip.sampleAt(i + 1) : a;
        const float value = std::clamp(a + (b - a) * fraction, -1.0f, 1.0f);
        // The same interpolated value is written to every output channel of the frame.
        for (int c = 0; c < channels; ++c, to += bytes) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                *reinterpret_cast<quint8 *>(to) = quint8(std::lround(value * 127.0f) + 128);
                break;
            case QAudioFormat::Int16:
                qToLittleEndian<qint16>(qint16(std::lround(value * 32767.0f)), to);
                break;
            case QAudioFormat::Int32:
                qToLittleEndian<qint32>(qint32(std::llround(double(value) * 2147483647.0)), to);
                break;
            default:
                memcpy(to, &value, sizeof value);
                break;
            }
        }
    }
    return out;
}

void AudioClipPlayer::play(const QString &name, const std::function<bool()> &stopRequested)
{
    if (m_device.isNull())
        return;
    // The name is upper-cased both as cache key and as file name, so "ding" and "DING" share one
    // entry and one DING.wav.
    const QString key = name.toUpper();
    auto cached = m_cache.constFind(key);
    if (cached == m_cache.cend()) {
        const std::optional<WavClip> clip = WavClip::load(m_folder + u'/' + key + QStringLiteral(".wav"));
        // A clip that fails to load is not cached, so the next call tries the file again; an empty
        // conversion is cached and then plays nothing.
        if (!clip)
            return;
        QAudioFormat format = formatOf(*clip);
        QByteArray pcm = clip->samples;
        if (!m_device.isFormatSupported(format)) {
            format = m_device.preferredFormat();
            pcm = convert(*clip, format);
        }
        // A little silence at the end, so an output that reports "idle" early never clips the last sound.
        const int silence = format.sampleFormat() == QAudioFormat::UInt8 ? 0x80 : 0;
        // 30000 µs is 30 ms; 0x80 is the middle value and so silence for unsigned 8-bit, 0 is
        // silence for the other formats.
        if (!pcm.isEmpty())
            pcm.append(format.bytesForDuration(30000), char(silence));
        cached = m_cache.insert(key, {format, pcm});
    }
    const auto &[format, pcm] = *cached;
    if (pcm.isEmpty())
        return;

    QByteArray data = pcm; // QBuffer wants a non-const array; this copy shares the data
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QAudioSink sink(m_device, format);
    sink.start(&buffer);
    if (sink.error() != QAudio::NoError)
        return;
    // Done once the clip's own duration has passed and the output has run dry; cut short for a newer
    // announcement; given up on an output that never finishes.
    const qint64 duration = format.durationForBytes(pcm.size()) / 1000;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const qint64 ms = elapsed.elapsed();
        // duration is in milliseconds and includes the appended silence: a 500 ms clip gives 530,
        // so a sink that stays active is given up after 2530 ms.
        if (stopRequested() || sink.error() != QAudio::NoError || ms > duration + 2000 ||
            (ms >= duration && sink.state() != QAudio::ActiveState))
            loop.quit();
    });
    // Polled every 15 ms; loop.exec returns only when the lambda above quits the loop.
    poll.start(15);
    loop.exec();
    sink.stop();
}
