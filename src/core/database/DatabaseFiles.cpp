#include "core/database/DatabaseFiles.h"

#include "core/database/Database.h"
#include "core/database/PostgresTools.h"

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

QString temporaryFileName()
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

bool compactFile(const QString &fileName)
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

bool copyFile(const QString &source, const QString &destination)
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

QString writeBackup(Database &db, const QString &folder, const QDateTime &moment)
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
QString prepareRestore(const QString &candidate, const QString &work, const CopyCheck &adoptCopy)
{
    const QFileInfo info(candidate);
    if (!info.isFile() || info.size() == 0)
        throw DatabaseError(notOurs);
    QFile probe(candidate);
    if (probe.open(QIODevice::ReadOnly) && probe.read(5) == QByteArrayLiteral("PGDMP"))
        throw DatabaseError(QStringLiteral("所选文件是服务器数据库的备份，不能恢复到单机数据库文件。"));
    probe.close();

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

    static int serial = 0;
    Database copy(QStringLiteral("restore-check-%1").arg(++serial));
    copy.open(checked);
    adoptCopy(copy);
    copy.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    copy.close();
    QFile::remove(checked + QStringLiteral("-wal"));
    QFile::remove(checked + QStringLiteral("-shm"));
    return checked;
}

} // namespace

namespace {

// ---- PostgreSQL: a backup is a pg_dump archive; a restore loads it into a database of its own, checks it there and
// only then gives it the live database's name.

const QString otherDesks = QStringLiteral("其他电脑正在使用该数据，请先退出软件。");

// PostgreSQL cuts longer names at 63 bytes; names made here are cut first (at a character boundary), so two of them
// never meet in the same truncated name.
QString databaseName(QString base, const QString &suffix)
{
    while (!base.isEmpty() && (base + suffix).toUtf8().size() > 63) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + suffix;
}

// A connection to the server's maintenance database, for creating, renaming and dropping whole databases (a
// database cannot be renamed or dropped while one is connected to it).
class ServerConnection
{
public:
    explicit ServerConnection(const DatabaseTarget &live)
        : m_db(QStringLiteral("restore-server-%1").arg(++serial))
    {
        // Never the live database itself, which is renamed from here.
        const bool livePostgres = live.name == QLatin1String("postgres");
        DatabaseTarget target = live;
        target.name = livePostgres ? QStringLiteral("template1") : QStringLiteral("postgres");
        try {
            m_db.open(target);
        } catch (const DatabaseError &) {
            if (livePostgres)
                throw;
            target.name = QStringLiteral("template1");
            m_db.open(target);
        }
    }
    Database &db() { return m_db; }

    bool exists(const QString &name)
    {
        return m_db.scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), {name}).toInt() > 0;
    }
    // `base` + `suffix`, or with "_01" … "_99" added when that name is taken.
    QString freeName(const QString &base, const QString &suffix)
    {
        for (int n = 0; n < 100; ++n) {
            const QString name =
                databaseName(base, n == 0 ? suffix : suffix + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')));
            if (!exists(name))
                return name;
        }
        throw DatabaseError(QStringLiteral("无法为恢复的数据库取得一个未用的名称。"));
    }
    void create(const QString &name)
    {
        m_db.execute(QStringLiteral("CREATE DATABASE ") + quotedIdentifier(name) +
                     QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"));
    }
    void drop(const QString &name)
    {
        m_db.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + quotedIdentifier(name));
    }

private:
    static inline int serial = 0;
    Database m_db;
};

// Drops a database made for a restore that did not go through; a failure here must not hide the first one.
void dropQuietly(const DatabaseTarget &live, const QString &name)
{
    try {
        ServerConnection(live).drop(name);
    } catch (const std::exception &) {
    }
}

// Loads the chosen dump into a new database on the live database's server, checks and migrates it there, and
// returns the new database's name. Any failure drops the new database and throws DatabaseError.
QString prepareServerRestore(const DatabaseTarget &live, const QString &candidate, const QString &work,
                             const QDateTime &moment, const CopyCheck &adoptCopy)
{
    const QFileInfo info(candidate);
    if (!info.isFile() || info.size() == 0)
        throw DatabaseError(notOurs);
    // Our own copy: the file that was checked is the file that is loaded.
    const QString incoming = QDir(work).filePath(QStringLiteral("incoming.dump"));
    copyPrivately(candidate, incoming);
    const QString problem = PostgresTools::dumpProblem(live, incoming);
    if (!problem.isEmpty())
        throw DatabaseError(problem);

    QString name;
    {
        ServerConnection server(live);
        name = server.freeName(live.name, QStringLiteral("_restoring_") + backupStamp(moment));
        try {
            server.create(name);
        } catch (const DatabaseError &error) {
            // Usually a role without the right to create databases (CREATEDB).
            throw DatabaseError(QStringLiteral("无法在数据库服务器上新建数据库以载入备份：") + error.text(),
                                error.code());
        }
    }
    try {
        DatabaseTarget target = live;
        target.name = name;
        PostgresTools::restore(target, incoming);
        static int serial = 0;
        Database copy(QStringLiteral("restore-check-server-%1").arg(++serial));
        copy.open(target);
        adoptCopy(copy);
        copy.close();
    } catch (...) {
        dropQuietly(live, name);
        throw;
    }
    return name;
}

// Gives the checked database the live database's name; the live one is kept as "<name>_before_restore_<stamp>".
// Both renames happen in one transaction, which the server refuses while any other session uses the live database.
QString switchServerDatabase(Database &db, const QString &restored, const QDateTime &moment)
{
    const DatabaseTarget live = db.target();
    ServerConnection server(live);
    const qint64 own = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const int others =
        server.db()
            .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND pid <> ?"),
                    {live.name, own})
            .toInt();
    if (others > 0)
        throw DatabaseError(otherDesks);
    const QString keptAside = server.freeName(live.name, QStringLiteral("_before_restore_") + backupStamp(moment));
    db.close();
    try {
        Transaction transaction(server.db());
        server.db().execute(QStringLiteral("ALTER DATABASE ") + quotedIdentifier(live.name) +
                            QStringLiteral(" RENAME TO ") + quotedIdentifier(keptAside));
        server.db().execute(QStringLiteral("ALTER DATABASE ") + quotedIdentifier(restored) +
                            QStringLiteral(" RENAME TO ") + quotedIdentifier(live.name));
        transaction.commit();
    } catch (const DatabaseError &error) {
        db.open(live);
        // 55006: another session connected to the live database in the meantime.
        if (error.code() == QLatin1String("55006"))
            throw DatabaseError(otherDesks);
        throw DatabaseError(QStringLiteral("无法切换到恢复的数据库：") + error.text());
    }
    db.open(live);
    return keptAside;
}

} // namespace

QString restoreProblem(const DatabaseTarget &live, const QString &candidate, const CopyCheck &adoptCopy)
{
    QTemporaryDir work;
    if (!work.isValid())
        return QStringLiteral("无法创建临时文件夹。");
    try {
        if (live.isPostgresql())
            dropQuietly(live,
                        prepareServerRestore(live, candidate, work.path(), QDateTime::currentDateTime(), adoptCopy));
        else
            prepareRestore(candidate, work.path(), adoptCopy);
    } catch (const DatabaseError &error) {
        return error.text();
    }
    return {};
}

QString restoreBackup(Database &db, const QString &backupFile, const QDateTime &moment, const CopyCheck &adoptCopy)
{
    if (db.isPostgresql()) {
        QTemporaryDir work;
        if (!work.isValid())
            throw DatabaseError(QStringLiteral("无法创建临时文件夹。"));
        const QString restored = prepareServerRestore(db.target(), backupFile, work.path(), moment, adoptCopy);
        try {
            return switchServerDatabase(db, restored, moment);
        } catch (...) {
            dropQuietly(db.target(), restored);
            throw;
        }
    }

    const QString live = db.fileName();
    // The private folder lies beside the live file, so the final rename stays on one file system.
    QTemporaryDir work(QFileInfo(live).absolutePath() + QStringLiteral("/.restore-XXXXXX"));
    if (!work.isValid())
        throw DatabaseError(QStringLiteral("无法创建临时文件夹：") + QFileInfo(live).absolutePath());
    const QString checked = prepareRestore(backupFile, work.path(), adoptCopy);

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
