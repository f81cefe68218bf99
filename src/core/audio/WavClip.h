#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A PCM clip read from a RIFF/WAVE file: its format and its sample bytes.
struct WavClip
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0; // 8 (unsigned) or 16 (signed little-endian)
    QByteArray samples;

    // Parses a RIFF/WAVE file holding uncompressed PCM; nullopt for anything else.
    static std::optional<WavClip> parse(const QByteArray &file);
    // Reads and parses a file or resource (":/voice/ONE.wav").
    static std::optional<WavClip> load(const QString &fileName);

    qsizetype frameCount() const;
    // Sample `frame` of channel 0 scaled to -1 … 1.
    float sampleAt(qsizetype frame) const;
    // The largest absolute sample value, 0 … 1.
    float peak() const;
};
