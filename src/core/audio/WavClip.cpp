/*
 * Turns RIFF/WAVE bytes into a WavClip and reads samples back out of it. parse walks the chunks
 * after the 12-byte header and keeps the format from "fmt " and the bytes from "data"; load only
 * reads a file and hands it to parse. frameCount, sampleAt and peak all work on the stored bytes
 * using the parsed channel count and sample width.
 */
#include "core/audio/WavClip.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

std::optional<WavClip> WavClip::parse(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavClip clip;
    bool haveFormat = false;
    qsizetype at = 12;
    // Each chunk has an 8-byte header: a 4-byte id and a little-endian size. A trailing piece
    // shorter than 8 bytes ends the walk without an error.
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = u32(file.constData() + at + 4);
        const qsizetype body = at + 8;
        // Here body is never past the end, because of the loop condition, so this check keeps
        // every later read inside the file.
        if (size > file.size() - body)
            return std::nullopt; // truncated chunk
        if (id == "fmt ") {
            if (size < 16)
                return std::nullopt;
            const char *f = file.constData() + body;
            const quint16 tag = u16(f);
            if (tag != 1) // PCM only
                return std::nullopt;
            clip.channels = u16(f + 2);
            clip.sampleRate = int(u32(f + 4));
            clip.bitsPerSample = u16(f + 14);
            haveFormat = true;
        } else if (id == "data") {
            // A data chunk that comes before any fmt chunk rejects the file. A later data chunk
            // replaces an earlier one, and a file with no data chunk parses with empty samples.
            if (!haveFormat)
                return std::nullopt;
            clip.samples = file.mid(body, size);
        }
        // For example, a chunk of size 5 puts the next header 6 bytes after its body.
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    if (!haveFormat || clip.channels < 1 || clip.sampleRate <= 0 ||
        (clip.bitsPerSample != 8 && clip.bitsPerSample != 16))
        return std::nullopt;
    return clip;
}

std::optional<WavClip> WavClip::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

qsizetype WavClip::frameCount() const
{
    const qsizetype frameBytes = qsizetype(channels) * (bitsPerSample / 8);
    // Leftover bytes of a partial frame are not counted. For example, 2 channels of 16 bits make
    // 4-byte frames, so 10 bytes give 2 frames.
    return frameBytes > 0 ? samples.size() / frameBytes : 0;
}

float WavClip::sampleAt(qsizetype frame) const
{
    // The caller must keep frame below frameCount(). An 8-bit byte of 0 gives -1.0 and 255 gives
    // 0.9921875. A 16-bit value of -32768 gives -1.0.
    const qsizetype at = frame * channels * (bitsPerSample / 8);
    if (bitsPerSample == 8)
        return (static_cast<quint8>(samples.at(at)) - 128) / 128.0f;
    return qFromLittleEndian<qint16>(samples.constData() + at) / 32768.0f;
}

float WavClip::peak() const
{
    float result = 0;
    for (qsizetype i = 0, n = frameCount(); i < n; ++i)
        result = std::max(result, std::abs(sampleAt(i)));
    return result;
}
