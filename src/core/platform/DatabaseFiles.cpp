#include "core/platform/DatabaseFiles.h"

#include "core/platform/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <sqlite3.h>

namespace DatabaseFiles {

QString GetTempPathFileName()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/~SMXXXXXX.tmp"));
    if (!file.open())
        return {};
    return file.fileName(); // removed again when `file` goes out of scope
}

namespace {

// Runs one statement on a raw connection; returns the engine's message on failure.
QString execRaw(sqlite3 *db, const QByteArray &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return text;
}

QString quotedLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

} // namespace

bool CompactDatabase(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    const QString compacted = fileName + QStringLiteral(".compact");
    QFile::remove(compacted);
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
              == SQLITE_OK;
    // Fold the write-ahead log into the file first, then write a compacted copy beside it.
    ok = ok && execRaw(db, "PRAGMA wal_checkpoint(TRUNCATE)").isEmpty();
    ok = ok && execRaw(db, "VACUUM INTO " + quotedLiteral(compacted).toUtf8()).isEmpty();
    sqlite3_close(db);
    if (!ok) {
        QFile::remove(compacted);
        return false;
    }
    // rename(2) replaces the target atomically: readers see the old file or the new one, never half.
    if (std::rename(QFile::encodeName(compacted).constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(compacted);
        return false;
    }
    QFile::remove(fileName + QStringLiteral("-wal"));
    QFile::remove(fileName + QStringLiteral("-shm"));
    return true;
}

bool FileCopy(const QString &source, const QString &destination)
{
    if (source == destination)
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    char block[2048];
    for (;;) {
        const qint64 got = in.read(block, sizeof block);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (out.write(block, got) != got)
            return false;
    }
    if (!out.flush())
        return false;
    out.setFileTime(QFileInfo(in).lastModified(), QFileDevice::FileModificationTime);
    out.close();
    QFile::setPermissions(destination, QFileInfo(in).permissions());
    return true;
}

QString backupStamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyyMdhhmmss"));
}

QString Fileback(Database &db, const QString &folder, const QDateTime &moment)
{
    if (!QDir().mkpath(folder))
        throw DatabaseError(QStringLiteral("无法创建备份文件夹：") + folder);
    const QString target = QDir(folder).filePath(backupStamp(moment) + QStringLiteral(".bak"));
    db.backupTo(target);
    return target;
}

QString restoreProblem(const QString &candidate)
{
    const QFileInfo info(candidate);
    if (!info.isFile() || info.size() == 0)
        return QStringLiteral("所选文件不是本软件的数据库备份文件。");
    sqlite3 *db = nullptr;
    QString problem;
    if (sqlite3_open_v2(QFile::encodeName(candidate).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem = QStringLiteral("所选文件不是本软件的数据库备份文件。");
    } else {
        sqlite3_stmt *statement = nullptr;
        QString integrity;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            integrity = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        bool hasChildren = false;
        if (integrity == QLatin1String("ok")
            && sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)='yeda'", -1,
                                  &statement, nullptr)
                   == SQLITE_OK) {
            hasChildren = sqlite3_step(statement) == SQLITE_ROW;
            sqlite3_finalize(statement);
        }
        if (integrity.isEmpty())
            problem = QStringLiteral("所选文件不是本软件的数据库备份文件。");
        else if (integrity != QLatin1String("ok"))
            problem = QStringLiteral("所选备份文件已损坏，无法恢复。");
        else if (!hasChildren)
            problem = QStringLiteral("所选文件不是本软件的数据库备份文件。");
    }
    sqlite3_close(db);
    return problem;
}

QString filehy(Database &db, const QString &backupFile, const QDateTime &moment)
{
    const QString problem = restoreProblem(backupFile);
    if (!problem.isEmpty())
        throw DatabaseError(problem);

    const QString live = db.fileName();
    const QString keptAside = live + QStringLiteral(".before-restore-") + backupStamp(moment);
    const QString incoming = live + QStringLiteral(".restoring");

    // Keep a consistent copy of the current data aside, then put the chosen file in place.
    db.backupTo(keptAside);
    QFile::remove(incoming);
    if (!QFile::copy(backupFile, incoming))
        throw DatabaseError(QStringLiteral("无法复制备份文件：") + backupFile);
    db.close();
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    const bool replaced =
        std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(live).constData()) == 0;
    db.open(live);
    if (!replaced) {
        QFile::remove(incoming);
        throw DatabaseError(QStringLiteral("无法替换数据库文件：") + live);
    }
    return keptAside;
}

} // namespace DatabaseFiles
