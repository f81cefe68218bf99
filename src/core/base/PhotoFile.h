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

// The largest photo file read.
inline constexpr qint64 MaxPhotoBytes = qint64(20) << 20;

// A JPEG file is kept byte for byte; any other picture (PNG, BMP…) is compressed to JPEG. nullopt when the file
// is no regular file of at most MaxPhotoBytes, cannot be read or holds no picture; `problem` then says why.
std::optional<Photo> read(const QString &fileName, QString *problem = nullptr);

// The picture in a file of the home or the user's choice (a logo, a banner, a template's picture), read like a photo;
// a null image when there is none.
QImage image(const QString &fileName);

QByteArray toJpeg(const QImage &image);

} // namespace PhotoFile
