#include "core/database/DatabaseFiles.h"

#include "core/base/OutsideFile.h"
#include "core/database/Database.h"
#include "core/database/DumpData.h"
#include "core/database/PostgresTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <atomic>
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

bool worthCompacting(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    sqlite3 *db = nullptr;
    qint64 pages = 0;
    qint64 free = 0;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto pragma = [db](const char *sql) -> qint64 {
            sqlite3_stmt *statement = nullptr;
            qint64 value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                value = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
            return value;
        };
        pages = pragma("PRAGMA page_count");
        free = pragma("PRAGMA freelist_count");
    }
    sqlite3_close(db);
    return pages > 0 && free * 5 >= pages;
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

// Copies a file the user chose into our own folder, readable and writable by us whatever its mode was. Only a
// regular file of a sensible size is read.
void copyPrivately(const QString &source, const QString &destination)
{
    QString problem;
    const std::unique_ptr<QFile> in = OutsideFile::open(source, MaxBackupBytes, problem);
    if (!in)
        throw DatabaseError(problem);
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DatabaseError(QStringLiteral("无法复制所选文件：") + source);
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray block;
    qint64 copied = 0;
    while (!(block = in->read(1 << 20)).isEmpty()) {
        copied += block.size();
        if (copied > MaxBackupBytes)
            throw DatabaseError(OutsideFile::tooLarge(source, MaxBackupBytes));
        if (out.write(block) != block.size())
            throw DatabaseError(QStringLiteral("无法复制所选文件：") + source);
    }
    if (in->error() != QFileDevice::NoError || !out.flush())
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

int connectionSerial()
{
    static std::atomic_int serial = 0;
    return ++serial;
}

// Turns the chosen backup into a checked database file inside `work`, opened as `copy`.
void prepareRestore(const QString &candidate, const QString &work, const RestoreRules &rules, Database &copy)
{
    const QFileInfo info(candidate);
    if (!info.isFile() || info.size() == 0)
        throw DatabaseError(notOurs);

    // A copy of our own, with the write-ahead log and a hot journal that belong to it, so that nothing is
    // ever written beside the user's file and its committed rows come along.
    const QString incoming = QDir(work).filePath(QStringLiteral("incoming.db"));
    copyPrivately(candidate, incoming);
    {
        QFile probe(incoming);
        if (probe.open(QIODevice::ReadOnly) && probe.read(5) == QByteArrayLiteral("PGDMP"))
            throw DatabaseError(QStringLiteral("所选文件是服务器数据库的备份，不能恢复到单机数据库文件。"));
    }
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
    QFile::remove(incoming);

    copy.open(checked);
    rules.adoptCopy(copy);
}

// ---- PostgreSQL: a backup is a pg_dump archive; a restore makes the program's tables in a database of its own,
// loads only the archive's table data into them, checks the result there and only then gives it the live
// database's name.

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
        : m_db(QStringLiteral("restore-server-%1").arg(connectionSerial()))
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

// The settings the server keeps per role and database (ALTER ROLE … SET, ALTER DATABASE … SET) that concern the
// restore: those of this role, of every role, and of `database`.
QStringList roleSettings(Database &db, const QString &database)
{
    QStringList settings;
    db.forEach(QStringLiteral("SELECT s.setdatabase::text || '/' || s.setrole::text || '/' || s.setconfig::text "
                              "FROM pg_db_role_setting s LEFT JOIN pg_database d ON d.oid = s.setdatabase "
                              "WHERE s.setrole IN (0, (SELECT oid FROM pg_roles WHERE rolname = current_user)) "
                              "OR d.datname = ? ORDER BY 1"),
               {database}, [&](const QSqlRecord &row) { settings << row.value(0).toString(); });
    return settings;
}

// What must never come with a backup and could act by itself or hide rows: checked in the restored database after
// its data was loaded. Empty when there is none.
QString foreignObjects(Database &copy)
{
    const struct
    {
        const char *what;
        const char *sql;
    } checks[] = {
        {"行级安全策略", "SELECT count(*) FROM pg_policy"},
        {"行级安全设置",
         "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
         "n.nspname NOT IN ('pg_catalog', 'information_schema') AND (c.relrowsecurity OR c.relforcerowsecurity)"},
        {"不记日志的数据表", "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                             "n.nspname NOT IN ('pg_catalog', 'information_schema') AND c.relpersistence <> 'p'"},
        {"规则", "SELECT count(*) FROM pg_rules WHERE schemaname NOT IN ('pg_catalog', 'information_schema')"},
        {"触发器", "SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal"},
        {"函数", "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
                 "n.nspname NOT IN ('pg_catalog', 'information_schema')"},
        {"数据库设置", "SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase "
                       "WHERE d.datname = current_database()"},
    };
    QStringList found;
    for (const auto &check : checks) {
        if (copy.scalar(QString::fromUtf8(check.sql)).toLongLong() > 0)
            found << QString::fromUtf8(check.what);
    }
    return found.join(QStringLiteral("、"));
}

// Makes a new database on the live database's server with the program's tables, loads the data of the chosen dump
// into them and checks the result there; `copy` is left open on it and its name returned. Any failure drops the
// new database and throws DatabaseError.
QString prepareServerRestore(const DatabaseTarget &live, const QString &candidate, const QString &work,
                             const QDateTime &moment, const RestoreRules &rules, Database &copy)
{
    const QFileInfo info(candidate);
    if (!info.isFile() || info.size() == 0)
        throw DatabaseError(notOurs);
    // Our own copy: the file that was checked is the file that is loaded.
    const QString incoming = QDir(work).filePath(QStringLiteral("incoming.dump"));
    copyPrivately(candidate, incoming);
    QString problem;
    const QList<PostgresTools::DumpEntry> contents = PostgresTools::dumpContents(live, incoming, problem);
    if (!problem.isEmpty())
        throw DatabaseError(problem);

    // Only the tables' data is taken from the archive; what it says of tables is compared with ours below.
    QList<PostgresTools::DumpEntry> data;
    QStringList dumpedTables;
    for (const PostgresTools::DumpEntry &entry : contents) {
        if (entry.kind == QLatin1String("TABLE DATA"))
            data << entry;
        if (entry.kind == QLatin1String("TABLE"))
            dumpedTables << entry.name;
    }
    const QString dataScript = QDir(work).filePath(QStringLiteral("data.sql"));
    // However well the archive compresses, its data may not fill the disk.
    const qint64 limit = std::max<qint64>(qint64(256) << 20, info.size() * 64);
    problem = PostgresTools::writeDataScript(live, incoming, data, dataScript, limit);
    QFile::remove(incoming);
    if (!problem.isEmpty())
        throw DatabaseError(problem);
    const QString loadScript = QDir(work).filePath(QStringLiteral("load.sql"));
    QMap<QString, QStringList> dumped;
    problem = DumpData::translate(dataScript, loadScript, dumped);
    QFile::remove(dataScript);
    if (!problem.isEmpty())
        throw DatabaseError(problem);
    for (const QString &table : std::as_const(dumpedTables)) {
        if (!dumped.contains(table))
            dumped.insert(table, {}); // a table without data: its name is checked all the same
    }

    QString name;
    QStringList settingsBefore;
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
        settingsBefore = roleSettings(server.db(), name);
    }
    try {
        DatabaseTarget target = live;
        target.name = name;
        copy.open(target);
        {
            Transaction transaction(copy);
            rules.makeTables(copy);
            transaction.commit();
        }
        problem = rules.dumpProblem(copy, dumped);
        if (!problem.isEmpty())
            throw DatabaseError(problem);
        problem = PostgresTools::runScript(target, loadScript);
        if (!problem.isEmpty())
            throw DatabaseError(QStringLiteral("所选备份文件无法载入：") + problem);
        QFile::remove(loadScript);
        continueCounters(copy);
        const QString foreign = foreignObjects(copy);
        if (!foreign.isEmpty())
            throw DatabaseError(
                QStringLiteral("恢复的数据库中出现了本软件不会建立的内容（%1），已放弃恢复。").arg(foreign));
        if (roleSettings(copy, name) != settingsBefore)
            throw DatabaseError(QStringLiteral("恢复时数据库服务器上的用户设置被改动，已放弃恢复，请联系管理员检查。"));
        rules.adoptCopy(copy);
    } catch (...) {
        copy.close();
        dropQuietly(live, name);
        throw;
    }
    return name;
}

// Gives the checked database the live database's name; the live one is kept as "<name>_before_restore_<stamp>".
// Both renames happen in one transaction, which the server refuses while any other session uses the live database.
// Only other desks count: the server's own autovacuum worker visits every database now and then, and the rename
// ends it itself.
QString switchServerDatabase(Database &db, const QString &restored, const QDateTime &moment)
{
    const DatabaseTarget live = db.target();
    ServerConnection server(live);
    const qint64 own = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const int others =
        server.db()
            .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND pid <> ? "
                                   "AND backend_type = 'client backend'"),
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

const QString restoreFolderPrefix = QStringLiteral(".restore-");

} // namespace

void continueCounters(Database &db, const QHash<QString, qint64> &atLeast)
{
    QList<QPair<QString, QString>> identities;
    db.forEach(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns WHERE "
                              "table_schema = current_schema() AND is_identity = 'YES'"),
               {}, [&](const QSqlRecord &row) {
                   identities.append({row.value(0).toString(), row.value(1).toString()});
               });
    for (const auto &[table, column] : std::as_const(identities)) {
        const qint64 highest = std::max(db.scalar(QStringLiteral("SELECT COALESCE(max(%1),0) FROM %2")
                                                      .arg(quotedIdentifier(column), quotedIdentifier(table)))
                                            .toLongLong(),
                                        atLeast.value(table.toLower(), 0));
        if (highest > 0)
            db.scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?)"),
                      {quotedIdentifier(table), column, highest});
        else
            db.scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), 1, false)"),
                      {quotedIdentifier(table), column});
    }
}

struct PreparedRestore::State
{
    State(Database &live, const QDateTime &moment, RestoreRules rules)
        : live(live)
        , moment(moment)
        , rules(std::move(rules))
    {}
    Database &live;
    QDateTime moment;
    RestoreRules rules;
    Database copy{QStringLiteral("restore-copy-%1").arg(connectionSerial())};
    std::unique_ptr<QTemporaryDir> work;
    QString serverCopy; // PostgreSQL: the database the data was loaded into
    bool committed = false;
};

PreparedRestore::PreparedRestore(Database &live, const QString &backupFile, const QDateTime &moment, RestoreRules rules)
    : m_state(std::make_unique<State>(live, moment, std::move(rules)))
{
    State &s = *m_state;
    if (live.isPostgresql()) {
        s.work = std::make_unique<QTemporaryDir>();
        if (!s.work->isValid())
            throw DatabaseError(QStringLiteral("无法创建临时文件夹。"));
        s.serverCopy = prepareServerRestore(live.target(), backupFile, s.work->path(), moment, s.rules, s.copy);
        return;
    }
    // The private folder lies beside the live file, so the final rename stays on one file system.
    const QString folder = QFileInfo(live.fileName()).absolutePath();
    s.work = std::make_unique<QTemporaryDir>(folder + u'/' + restoreFolderPrefix + QStringLiteral("XXXXXX"));
    if (!s.work->isValid())
        throw DatabaseError(QStringLiteral("无法创建临时文件夹：") + folder);
    prepareRestore(backupFile, s.work->path(), s.rules, s.copy);
}

PreparedRestore::~PreparedRestore()
{
    State &s = *m_state;
    s.copy.close();
    if (!s.committed && !s.serverCopy.isEmpty())
        dropQuietly(s.live.target(), s.serverCopy);
}

Database &PreparedRestore::copy()
{
    return m_state->copy;
}

QString PreparedRestore::commit()
{
    State &s = *m_state;
    if (s.rules.carryOver)
        s.rules.carryOver(s.live, s.copy);
    if (s.live.isPostgresql()) {
        s.copy.close();
        const QString keptAside = switchServerDatabase(s.live, s.serverCopy, s.moment);
        s.committed = true;
        return keptAside;
    }

    const QString live = s.live.fileName();
    const QString checked = s.copy.fileName();
    s.copy.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    s.copy.close();
    QFile::remove(checked + QStringLiteral("-wal"));
    QFile::remove(checked + QStringLiteral("-shm"));

    // Keep a consistent copy of the current data aside, then put the checked copy in place.
    const QString partial = temporaryNameIn(s.work->path(), QStringLiteral("kept"));
    s.live.backupTo(partial);
    const QString keptAside = publishUnique(partial, live + QStringLiteral(".before-restore-") + backupStamp(s.moment));
    if (keptAside.isEmpty())
        throw DatabaseError(QStringLiteral("无法保存当前数据库的副本：") + live);
    s.live.close();
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    // rename(2) replaces the live file atomically: it is the old file or the checked copy, never half of one.
    const bool replaced = std::rename(QFile::encodeName(checked).constData(), QFile::encodeName(live).constData()) == 0;
    s.live.open(live);
    if (!replaced)
        throw DatabaseError(QStringLiteral("无法替换数据库文件：") + live);
    s.committed = true;
    return keptAside;
}

QString restoreProblem(Database &live, const QString &candidate, const RestoreRules &rules)
{
    try {
        PreparedRestore prepared(live, candidate, QDateTime::currentDateTime(), rules);
    } catch (const DatabaseError &error) {
        return error.text();
    }
    return {};
}

QString restoreBackup(Database &db, const QString &backupFile, const QDateTime &moment, const RestoreRules &rules)
{
    PreparedRestore prepared(db, backupFile, moment, rules);
    return prepared.commit();
}

void removeRestoreLeftovers(const QString &databaseFile)
{
    const QDir folder = QFileInfo(databaseFile).absoluteDir();
    const QFileInfoList leftovers =
        folder.entryInfoList({restoreFolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &leftover : leftovers) {
        // Only the folders restores make (".restore-" and six characters), never a link that leads elsewhere.
        if (!leftover.isSymLink() && leftover.fileName().size() == restoreFolderPrefix.size() + 6)
            QDir(leftover.absoluteFilePath()).removeRecursively();
    }
}

} // namespace DatabaseFiles
