/*
 * Lists mounted removable volumes by reading the mount table line by line, keeping devices under
 * /dev/, checking the removable flag of the device or of the disk above it, and pairing each mount
 * point with its label from the by-label links.
 */
#include "core/admin/RemovableVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

// Mount tables write blanks and a few other characters as "\ooo".
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The escape needs three more characters after the backslash, so "\040" becomes a blank; a
        // backslash that is not followed by three octal digits is copied as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

// Label links write blanks and other characters as "\xhh".
QString unescapeLabel(const QByteArray &name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // "\x20" becomes a blank; i += 3 skips the 'x' and both hex digits.
        if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == 'x') {
            bool ok = false;
            const int code = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(name.at(i));
    }
    return QString::fromUtf8(out);
}

bool flagSet(const QString &file)
{
    QFile flag(file);
    // True only when the file can be read and holds exactly "1" after trimming; a missing or
    // unreadable flag counts as not removable.
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

bool isRemovable(const QString &sysBlock, const QString &device)
{
    const QString own = sysBlock + u'/' + device;
    if (QFileInfo::exists(own + QStringLiteral("/removable")))
        return flagSet(own + QStringLiteral("/removable"));
    // A partition: the flag belongs to the disk it is part of (the folder above it).
    const QString resolved = QFileInfo(own).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    return flagSet(QFileInfo(resolved).absolutePath() + QStringLiteral("/removable"));
}

// device name ("sdb1") -> label, from the by-label links.
QHash<QString, QString> labels(const QString &byLabel)
{
    QHash<QString, QString> result;
    const QFileInfoList links = QDir(byLabel).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        // The key is the last part of the link target, so "../../sdb1" maps to "sdb1", the same
        // form as the device names taken from the mount table.
        const QString target = QFileInfo(link.symLinkTarget()).fileName();
        if (!target.isEmpty())
            result.insert(target, unescapeLabel(link.fileName().toUtf8()));
    }
    return result;
}

} // namespace

QString RemovableVolume::display() const
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? root : root + u'(' + trimmed + u')';
}

QList<RemovableVolume> removableVolumes(const VolumeSources &sources)
{
    QList<RemovableVolume> volumes;
    QFile mounts(sources.mounts);
    // An unreadable mount table gives an empty list.
    if (!mounts.open(QIODevice::ReadOnly))
        return volumes;
    const QHash<QString, QString> byDevice = labels(sources.byLabel);
    while (!mounts.atEnd()) {
        // Field 1, the mount point, keeps its blanks escaped in the table, so splitting on spaces
        // does not break it.
        const QList<QByteArray> fields = mounts.readLine().simplified().split(' ');
        if (fields.size() < 2 || !fields.at(0).startsWith("/dev/"))
            continue;
        const QString device = QFileInfo(QString::fromUtf8(fields.at(0))).fileName();
        if (!isRemovable(sources.sysBlock, device))
            continue;
        // A device without a by-label link gets an empty label.
        volumes.append({unescapeMountField(fields.at(1)), byDevice.value(device)});
    }
    return volumes;
}
