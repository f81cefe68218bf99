/*
 * Reads a picture file through OutsideFile within MaxPhotoBytes and decodes it from memory with
 * QImageReader. It then chooses the bytes to store: the original bytes when the reader reports
 * JPEG, otherwise a re-encoding by toJpeg. image takes the same bounded read but returns only the
 * decoded picture and drops the reason for any failure.
 */
#include "core/base/PhotoFile.h"

#include "core/base/OutsideFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace PhotoFile {

std::optional<Photo> read(const QString &fileName, QString *problem)
{
    QString why;
    const QByteArray bytes = OutsideFile::read(fileName, MaxPhotoBytes, why);
    // Failure is judged by the message, not by the bytes. An empty regular file gets past this
    // point and is then refused as unrecognised.
    if (!why.isEmpty()) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The format is taken before the image is read. Only the reader's "jpeg" keeps the original
    // bytes; any other format is encoded again.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) {
        if (problem)
            *problem = QStringLiteral("“%1”不是可以识别的图片文件。").arg(QFileInfo(fileName).fileName());
        return std::nullopt;
    }
    return Photo{image, format == "jpeg" ? bytes : toJpeg(image)};
}

QImage image(const QString &fileName)
{
    QString problem;
    const QByteArray bytes = OutsideFile::read(fileName, MaxPhotoBytes, problem);
    return problem.isEmpty() ? QImage::fromData(bytes) : QImage();
}

QByteArray toJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is converted to RGB32 before saving, and JPEG is written at quality 90.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace PhotoFile
