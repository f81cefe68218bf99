#pragma once

#include <QString>

// The program's home folder (`path`) and the files under it.
class AppHome
{
public:
    explicit AppHome(QString folder);

    // `--home DIR`, else $TEVANU_HOME, else the executable's folder when writable and not a system folder
    // (/usr/bin, /usr/local/bin, /bin, /opt/…: an installed program), else ~/.local/share/tevanu.
    static AppHome resolve(const QString &homeArgument, const QString &executableFolder);

    // The folder with a trailing separator, as every relative file name is prefixed with it.
    QString path() const { return m_folder + u'/'; }
    QString folder() const { return m_folder; }
    QString file(const QString &relative) const { return m_folder + u'/' + relative; }
    QString databaseFile() const { return file(QStringLiteral("data/yey.db")); }
    QString configFile() const { return file(QStringLiteral("config/Config.ini")); }
    QString defaultBackupFolder() const { return file(QStringLiteral("bakpath")); }
    // The lock file that keeps a second program off this home (and the admin tool from swapping its database).
    QString lockFile() const { return file(QStringLiteral("tevanu.lock")); }

    // Creates the folders and copies the shipped files (templates, pictures, hzpy.ini) that are missing,
    // so users can edit their own copies.
    void prepare() const;

private:
    QString m_folder;
};
