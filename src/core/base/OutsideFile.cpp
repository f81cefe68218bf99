/*
 * Opens files that come from outside the program with POSIX calls, so the type and size checks run
 * on the same descriptor that is then handed to a QFile. It also words the Chinese refusal
 * messages. read builds on open: it asks for at most one byte past the limit and refuses the
 * content if that extra byte arrives. sizeText and tooLarge supply the file name and size wording
 * that every message shares.
 */
#include "core/base/OutsideFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OutsideFile {

namespace {

QString shownName(const QString &path)
{
    // Falls back to the whole path when it has no file-name part, such as a path ending in a
    // slash.
    return QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
}

} // namespace

QString sizeText(qint64 bytes)
{
    // Megabytes show one decimal, while kilobytes round up. So 1025 bytes show as "2 KB" and
    // 1048576 bytes as "1.0 MB".
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" 字节");
}

QString tooLarge(const QString &path, qint64 limit)
{
    return QStringLiteral("文件“%1”太大，不能超过 %2。").arg(shownName(path), sizeText(limit));
}

std::unique_ptr<QFile> open(const QString &path, qint64 limit, QString &problem)
{
    problem.clear();
    // Converts the path to the local 8-bit encoding that the POSIX open call expects.
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused just below.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = QStringLiteral("无法打开文件“%1”：%2").arg(shownName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    struct stat status {};
    // Checks the opened descriptor rather than the path. A failing fstat gives the same "not a
    // regular file" message.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        problem = QStringLiteral("“%1”不是普通文件，不能读取。").arg(shownName(path));
        return nullptr;
    }
    if (status.st_size > limit) {
        ::close(fd);
        problem = tooLarge(path, limit);
        return nullptr;
    }
    // Clears O_NONBLOCK once the file is known to be regular, so that QFile's reads block as
    // usual. If F_GETFL fails, the flag is left as it is.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle gives ownership of the descriptor to the QFile, which closes it. The
    // descriptor is closed here only when QFile cannot take it.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        problem = QStringLiteral("无法打开文件“%1”。").arg(shownName(path));
        return nullptr;
    }
    return file;
}

QByteArray read(const QString &path, qint64 limit, QString &problem)
{
    const std::unique_ptr<QFile> file = open(path, limit, problem);
    if (!file)
        return {};
    // One byte more than allowed tells a file that grew while it was read.
    QByteArray bytes = file->read(limit + 1);
    // A read error gives an empty array and a message that names the file.
    if (file->error() != QFileDevice::NoError) {
        problem = QStringLiteral("无法读取文件“%1”：%2").arg(shownName(path), file->errorString());
        return {};
    }
    // Getting limit + 1 bytes means the file grew past the bound after fstat, so the content is
    // refused as too large.
    if (bytes.size() > limit) {
        problem = tooLarge(path, limit);
        return {};
    }
    return bytes;
}

} // namespace OutsideFile
