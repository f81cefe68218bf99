#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Photos chosen from a file and stored as JPEG (children's and vehicles' photos).
namespace PhotoFile {

struct Photo
{
    QImage image;
    QByteArray jpeg; // what is stored
};

// A JPEG file is kept byte for byte; any other picture (PNG, BMP…) is compressed to JPEG. nullopt when the file
// cannot be read or holds no picture.
std::optional<Photo> read(const QString &fileName);

QByteArray toJpeg(const QImage &image);

} // namespace PhotoFile
