/*
 * Chooses and prepares the folder that holds the program's data. resolve picks the folder by
 * precedence: argument, environment variable, executable folder, then a folder under the user's
 * home. The constructor stores it as a clean absolute path without a trailing separator, which
 * path() and file() then add. prepare creates the standard subfolders and copies in any
 * compiled-in resource files that are missing.
 */
#include "core/shell/AppHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// A relative folder is made absolute against the current working directory at construction time.
AppHome::AppHome(QString folder) : m_folder(QDir::cleanPath(QDir(folder).absolutePath())) {}

AppHome AppHome::resolve(const QString &homeArgument, const QString &executableFolder)
{
    if (!homeArgument.isEmpty())
        return AppHome(homeArgument);
    const QString fromEnvironment = qEnvironmentVariable("TEVANU_HOME");
    if (!fromEnvironment.isEmpty())
        return AppHome(fromEnvironment);
    const QFileInfo executable(executableFolder);
    // An installed program (in a system folder) keeps its data in the user's home, even when run as root.
    const QString folder = QDir::cleanPath(executableFolder);
    const bool installed = folder == u"/usr/bin" || folder == u"/usr/local/bin" || folder == u"/bin" ||
                           folder.startsWith(QStringLiteral("/opt/"));
    if (!executableFolder.isEmpty() && !installed && executable.isDir() && executable.isWritable())
        return AppHome(executableFolder);
    return AppHome(QDir::homePath() + QStringLiteral("/.local/share/tevanu"));
}

void AppHome::prepare() const
{
    QDir home(m_folder);
    for (const char *sub : {"data", "config", "prt", "image", "bakpath"})
        home.mkpath(QLatin1String(sub));

    // Shipped files live under the resource prefix ":/home"; the user's copies are never overwritten.
    const QString root = QStringLiteral(":/home");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Strips ":/home/" from the path, so ":/home/prt/a.txt" becomes "prt/a.txt".
        const QString relative = source.mid(root.size() + 1);
        const QString target = file(relative);
        if (QFileInfo::exists(target))
            continue;
        // Resource files may sit in nested subfolders that the fixed list above does not create.
        home.mkpath(QFileInfo(target).absolutePath());
        // Permissions are set after the copy so the owner can write the copy; files copied from
        // resources do not otherwise end up writable.
        if (QFile::copy(source, target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}
