#include "core/platform/DatabaseFiles.h"

#include "core/platform/Database.h"
#include "core/shell/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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
    bool ok =
        sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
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
    return moment.toString(QStringLiteral("yyyyMMddhhmmss"));
}

namespace {

// rename(2) that fails instead of replacing an existing target. Falls back to link(2) + unlink(2) where the
// file system lacks the flag, and to a checked rename where it has no hard links either (FAT drives).
bool renameNoReplace(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST || QFileInfo::exists(target))
        return false;
    return std::rename(from.constData(), to.constData()) == 0;
}

// A name for a file being written in `folder`: hidden, unique, never a ".bak".
QString temporaryNameIn(const QString &folder, const QString &stem)
{
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".~") + stem + QStringLiteral(".XXXXXX.part")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

} // namespace

QString publishUnique(const QString &source, const QString &target)
{
    const QFileInfo info(target);
    const QString stem = info.dir().filePath(info.completeBaseName());
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 0; n < 100; ++n) {
        const QString candidate =
            n == 0 ? target : stem + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')) + suffix;
        if (renameNoReplace(source, candidate))
            return candidate;
        if (!QFileInfo::exists(candidate))
            return {}; // the rename failed for another reason than a taken name
    }
    return {};
}

QString Fileback(Database &db, const QString &folder, const QDateTime &moment)
{
    if (!QDir().mkpath(folder))
        throw DatabaseError(QStringLiteral("无法创建备份文件夹：") + folder);
    const QString stamp = backupStamp(moment);
    const QString partial = temporaryNameIn(folder, stamp);
    if (partial.isEmpty())
        throw DatabaseError(QStringLiteral("无法在备份文件夹中写入文件：") + folder);
    try {
        db.backupTo(partial);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    const QString published = publishUnique(partial, QDir(folder).filePath(stamp + QStringLiteral(".bak")));
    if (published.isEmpty()) {
        QFile::remove(partial);
        throw DatabaseError(QStringLiteral("无法在备份文件夹中写入文件：") + folder);
    }
    return published;
}

namespace {

const QString notOurs = QStringLiteral("所选文件不是本软件的数据库备份文件。");

// Copies a file the user chose into our own folder, readable and writable by us whatever its mode was.
void copyPrivately(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("无法读取所选文件：") + source);
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DatabaseError(QStringLiteral("无法复制所选文件：") + source);
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size())
            throw DatabaseError(QStringLiteral("无法复制所选文件：") + source);
    }
    if (in.error() != QFileDevice::NoError || !out.flush())
        throw DatabaseError(QStringLiteral("无法复制所选文件：") + source);
}

// The first row of a statement on a raw connection as text; `ok` false when it failed.
QString firstText(sqlite3 *db, const char *sql, bool &ok)
{
    sqlite3_stmt *statement = nullptr;
    QString text;
    ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
    if (ok) {
        const int rc = sqlite3_step(statement);
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        if (rc == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return text;
}

// Turns the chosen backup into a checked database file inside `work` and returns its path.
QString prepareRestore(const QString &candidate, const QString &work)
{
    const QFileInfo info(candidate);
    if (!info.isFile() || info.size() == 0)
        throw DatabaseError(notOurs);

    // A copy of our own, with the write-ahead log and a hot journal that belong to it, so that nothing is
    // ever written beside the user's file and its committed rows come along.
    const QString incoming = QDir(work).filePath(QStringLiteral("incoming.db"));
    copyPrivately(candidate, incoming);
    for (const char *companion : {"-wal", "-journal"}) {
        if (QFileInfo(candidate + QLatin1String(companion)).isFile())
            copyPrivately(candidate + QLatin1String(companion), incoming + QLatin1String(companion));
    }

    // The copy, with its log folded in, is checked and then written out afresh by the engine: the new file
    // has an ordinary header (whatever versions the chosen one declared) and no free pages of the old one.
    const QString checked = QDir(work).filePath(QStringLiteral("checked.db"));
    sqlite3 *raw = nullptr;
    QString problem;
    if (sqlite3_open_v2(QFile::encodeName(incoming).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        problem = notOurs;
    } else {
        bool ok = false;
        const QString integrity = firstText(raw, "PRAGMA integrity_check", ok);
        if (!ok || integrity.isEmpty())
            problem = notOurs;
        else if (integrity != QLatin1String("ok"))
            problem = QStringLiteral("所选备份文件已损坏，无法恢复。");
        else if (sqlite3_exec(raw, QByteArray("VACUUM INTO " + quotedLiteral(checked).toUtf8()).constData(), nullptr,
                              nullptr, nullptr) != SQLITE_OK)
            problem = QStringLiteral("所选备份文件已损坏，无法恢复。");
    }
    sqlite3_close(raw);
    if (!problem.isEmpty())
        throw DatabaseError(problem);

    // The program's own tables and columns, and nothing that runs by itself.
    static int serial = 0;
    Database copy(QStringLiteral("restore-check-%1").arg(++serial));
    copy.open(checked);
    const QStringList missing = Schema::structureProblems(copy);
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("所选文件不是本软件的数据库备份文件（%1）。")
                                .arg(missing.mid(0, 3).join(QStringLiteral("；"))));
    Schema::dropForeignObjects(copy);
    Schema::migrate(copy);
    if (!Schema::missingParts(copy).isEmpty())
        throw DatabaseError(notOurs);
    copy.executesql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    copy.close();
    QFile::remove(checked + QStringLiteral("-wal"));
    QFile::remove(checked + QStringLiteral("-shm"));
    return checked;
}

} // namespace

QString restoreProblem(const QString &candidate)
{
    QTemporaryDir work;
    if (!work.isValid())
        return QStringLiteral("无法创建临时文件夹。");
    try {
        prepareRestore(candidate, work.path());
    } catch (const DatabaseError &error) {
        return error.text();
    }
    return {};
}

QString filehy(Database &db, const QString &backupFile, const QDateTime &moment)
{
    const QString live = db.fileName();
    // The private folder lies beside the live file, so the final rename stays on one file system.
    QTemporaryDir work(QFileInfo(live).absolutePath() + QStringLiteral("/.restore-XXXXXX"));
    if (!work.isValid())
        throw DatabaseError(QStringLiteral("无法创建临时文件夹：") + QFileInfo(live).absolutePath());
    const QString checked = prepareRestore(backupFile, work.path());

    // Keep a consistent copy of the current data aside, then put the checked copy in place.
    const QString partial = temporaryNameIn(work.path(), QStringLiteral("kept"));
    db.backupTo(partial);
    const QString keptAside = publishUnique(partial, live + QStringLiteral(".before-restore-") + backupStamp(moment));
    if (keptAside.isEmpty())
        throw DatabaseError(QStringLiteral("无法保存当前数据库的副本：") + live);
    db.close();
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    // rename(2) replaces the live file atomically: it is the old file or the checked copy, never half of one.
    const bool replaced = std::rename(QFile::encodeName(checked).constData(), QFile::encodeName(live).constData()) == 0;
    db.open(live);
    if (!replaced)
        throw DatabaseError(QStringLiteral("无法替换数据库文件：") + live);
    return keptAside;
}

} // namespace DatabaseFiles
