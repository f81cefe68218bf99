/*
 * Plays named WAV clips from one folder through a single audio output, one after another without
 * gaps. samplesOf loads each clip once, converts it to the output format when the formats differ,
 * and caches the result. play opens the output on first use, writes the samples as the sink frees
 * room, and advances the time at which all queued sound ends. drain waits for that time and then
 * closes the output. Every wait pumps events on the calling thread, and stopRequested is polled so
 * the caller can cut playback short.
 */
#include "core/audio/AudioClipPlayer.h"

#include "core/audio/WavClip.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

QAudioFormat formatOf(const WavClip &clip)
{
    QAudioFormat format;
    format.setChannelCount(clip.channels);
    format.setSampleRate(clip.sampleRate);
    // Clips of 8 bits per sample map to UInt8, and any other width maps to Int16.
    format.setSampleFormat(clip.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

// The format the clips are recorded in.
QAudioFormat clipFormat()
{
    QAudioFormat format;
    format.setChannelCount(1);
    format.setSampleRate(22050);
    format.setSampleFormat(QAudioFormat::UInt8);
    return format;
}

// How long the output may take no data before it is given up as stuck.
constexpr qint64 stallLimitMs = 3000;

// An output that cannot go on. Running out of data (underrun) is no failure: more may follow.
bool failed(const QAudioSink &sink)
{
    return sink.error() != QAudio::NoError && sink.error() != QAudio::UnderrunError;
}

void waitForOutput()
{
    QCoreApplication::processEvents();
    QThread::msleep(5);
}

} // namespace

AudioClipPlayer::AudioClipPlayer(const QAudioDevice &device, const QString &folder)
    : m_folder(folder)
    , m_device(device)
{
    // The recording format is preferred so that clips play unconverted; otherwise the device's
    // preferred format is used and each clip is converted once.
    if (!m_device.isNull())
        m_format = m_device.isFormatSupported(clipFormat()) ? clipFormat() : m_device.preferredFormat();
}

AudioClipPlayer::~AudioClipPlayer()
{
    closeOutput();
}

// Resamples by linear interpolation, writing each value to every output channel. Example: a 22050
// Hz clip of 1000 frames played at 44100 Hz has step 0.5 and gives floor(999 / 0.5) + 1 = 1999
// frames; frame 3 lies at position 1.5 and takes the mean of samples 1 and 2.
QByteArray AudioClipPlayer::convert(const WavClip &clip, const QAudioFormat &format)
{
    const qsizetype inFrames = clip.frameCount();
    const int channels = std::max(1, format.channelCount());
    const int bytes = format.bytesPerSample();
    if (inFrames == 0 || bytes == 0 || format.sampleRate() <= 0)
        return {};
    const double step = double(clip.sampleRate) / format.sampleRate();
    // The frame count is chosen so that the last position is at most inFrames − 1 and never reads
    // past the clip.
    const auto outFrames = qsizetype(std::floor((inFrames - 1) / step)) + 1;
    QByteArray out(outFrames * channels * bytes, Qt::Uninitialized);
    char *to = out.data();
    for (qsizetype j = 0; j < outFrames; ++j) {
        const double position = j * step;
        const auto i = qsizetype(position);
        const float fraction = float(position - double(i));
        const float a = clip.sampleAt(i);
        const float b = i + 1 < inFrames ? clip.sampleAt(i + 1) : a;
        const float value = std::clamp(a + (b - a) * fraction, -1.0f, 1.0f);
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

QByteArray AudioClipPlayer::samplesOf(const QString &name)
{
    // Names are upper-cased, so spellings that differ only in case share one file and one cache
    // entry. A clip that is missing or unreadable caches an empty array: it is not loaded again,
    // and play returns silently.
    const QString key = name.toUpper();
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    QByteArray samples;
    if (const std::optional<WavClip> clip = WavClip::load(m_folder + u'/' + key + QStringLiteral(".wav")))
        samples = formatOf(*clip) == m_format ? clip->samples : convert(*clip, m_format);
    m_cache.insert(key, samples);
    return samples;
}

bool AudioClipPlayer::openOutput()
{
    // An open output is kept across clips so consecutive clips play back to back; opening restarts
    // the clock and the queued time.
    if (m_stream)
        return true;
    m_sink = std::make_unique<QAudioSink>(m_device, m_format);
    m_stream = m_sink->start();
    if (!m_stream || m_sink->error() != QAudio::NoError) {
        closeOutput();
        return false;
    }
    m_clock.start();
    m_queuedUntil = 0;
    return true;
}

void AudioClipPlayer::closeOutput()
{
    if (m_sink)
        m_sink->stop(); // drops whatever is still buffered
    m_sink.reset();
    m_stream = nullptr;
}

void AudioClipPlayer::play(const QString &name, const std::function<bool()> &stopRequested)
{
    if (m_device.isNull() || !m_format.isValid())
        return;
    const QByteArray samples = samplesOf(name);
    if (samples.isEmpty() || !openOutput())
        return;
    // Written as the output frees room; the clip's sound ends its duration after the earlier clips'.
    m_queuedUntil = std::max(m_queuedUntil, m_clock.elapsed()) + m_format.durationForBytes(samples.size()) / 1000;
    // m_queuedUntil is in milliseconds, since durationForBytes gives microseconds. Example: a clip
    // lasting 1000 ms, queued at 1800 ms while earlier sound ends at 2500 ms, moves it to 3500 ms.
    qsizetype written = 0;
    qint64 lastProgress = m_clock.elapsed();
    while (written < samples.size()) {
        // A stop request, a failed sink or 3 s without any write accepted closes the output, which
        // drops the sound still buffered.
        if (stopRequested() || failed(*m_sink) || m_clock.elapsed() - lastProgress > stallLimitMs) {
            closeOutput();
            return;
        }
        // Writes never exceed bytesFree, so a write does not block and the loop can keep polling.
        const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), samples.size() - written);
        const qint64 n = room > 0 ? m_stream->write(samples.constData() + written, room) : 0;
        if (n > 0) {
            written += n;
            lastProgress = m_clock.elapsed();
        } else {
            waitForOutput();
        }
    }
}

void AudioClipPlayer::drain(const std::function<bool()> &stopRequested)
{
    if (!m_stream)
        return;
    // Heard once the output runs dry after the queued duration; an output that never says so is
    // given up a little later.
    while (!stopRequested() && !failed(*m_sink)) {
        const qint64 now = m_clock.elapsed();
        const bool dry = m_sink->state() == QAudio::IdleState || m_sink->error() == QAudio::UnderrunError;
        // Ends when the queued time has passed and the sink reports idle or underrun, or at the
        // latest 3 s after the queued time.
        if (now >= m_queuedUntil && (dry || now >= m_queuedUntil + stallLimitMs))
            break;
        waitForOutput();
    }
    closeOutput();
}
