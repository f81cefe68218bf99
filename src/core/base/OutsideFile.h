#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// Files that come from outside the program (punch files, spreadsheets, statements, templates, backups, photos)
// are read only when they are regular files of a bounded size: a device (/dev/zero), a named pipe or a folder is
// refused before anything is read, so no such file can hang the program or fill its memory.
namespace OutsideFile {

// The bound for the small text files of a home that users may edit or copy in (the receipt notice msg.dat).
inline constexpr qint64 MaxTextBytes = qint64(1) << 20;

// Opens `path` for reading when it is a regular file of at most `limit` bytes. Otherwise nullptr, and `problem`
// says why in Chinese, naming the file. The check is made on the opened handle, so the file cannot be swapped
// for a pipe between the check and the reading; a file that grows past `limit` while it is read is the reader's
// to refuse (read() does).
std::unique_ptr<QFile> open(const QString &path, qint64 limit, QString &problem);

// The whole content of a regular file of at most `limit` bytes; an empty array and `problem` otherwise.
QByteArray read(const QString &path, qint64 limit, QString &problem);

// "12.5 MB", "300 KB", "80 字节" — for the messages.
QString sizeText(qint64 bytes);

// The message for a file larger than `limit`.
QString tooLarge(const QString &path, qint64 limit);

} // namespace OutsideFile
