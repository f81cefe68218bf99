/*
 * Runs PostgreSQL's client programs for a server target and checks backup archives before a
 * restore. run finds the tool through program, passes the password in a private temporary password
 * file and a trimmed environment, and collects the output, error text and exit code; toolMessage
 * turns a failed Result into text. dump writes a custom-format archive under a temporary name and
 * renames it into place. dumpContents reads an archive's table of contents and keeps only entries
 * of the kinds in allowedKinds, skipping the running-total routines and triggers. writeDataScript
 * has pg_restore write those entries' data as a script, and runScript runs a script with psql in
 * one transaction.
 */
#include "core/database/PostgresTools.h"

#include "core/base/OutsideFile.h"
#include "core/database/Database.h"
#include "core/database/PaidLineTotals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVersionNumber>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace PostgresTools {

namespace {

// One field of a password file line: ':' and '\' are escaped with '\'.
QString passFileField(QString value)
{
    // Backslashes are doubled first, so the ones added before ':' are not doubled again: a:b\c
    // becomes a\:b\\c.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u':', QStringLiteral("\\:"));
    return value;
}

QString toolMessage(const Result &result, const QString &name)
{
    // An exit code of -1 with no error text gives the could-not-run message; otherwise the tool's
    // own error text is used, or the name and exit code when it printed nothing.
    if (result.exitCode == -1 && result.errors.isEmpty())
        return QStringLiteral("无法运行 %1。").arg(name);
    const QString text = QString::fromUtf8(result.errors).trimmed();
    return text.isEmpty() ? QStringLiteral("%1 失败（%2）。").arg(name).arg(result.exitCode) : text;
}

} // namespace

QString program(const QString &name)
{
    // PATH comes first, then the newest version directory under /usr/lib/postgresql.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted by version number, not as text: directories 9.6, 15 and 16 are tried as 16, 15, 9.6,
    // where a text sort would put 9.6 first.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString &version : std::as_const(found)) {
        const QString candidate = versions.filePath(version + QStringLiteral("/bin/") + name);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    // Empty when the tool is nowhere; run turns that into an install hint.
    return {};
}

Result run(const DatabaseTarget &target, const QString &name, const QStringList &arguments, int timeoutSeconds,
           qint64 fileSizeLimit)
{
    Result result;
    const QString executable = program(name);
    if (executable.isEmpty()) {
        result.errors = QStringLiteral("未找到 PostgreSQL 程序 %1，请安装 postgresql-client。").arg(name).toUtf8();
        return result;
    }
    // The password file is created readable by this user only (libpq ignores it otherwise).
    QTemporaryFile passFile(QDir::tempPath() + QStringLiteral("/tevanu-pgpass-XXXXXX"));
    if (!passFile.open()) {
        result.errors = QByteArrayLiteral("cannot create a private password file");
        return result;
    }
    passFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // One line that matches any host, port, database and user. The file lives until run returns,
    // so it is removed only after the tool has finished.
    passFile.write((QStringLiteral("*:*:*:*:") + passFileField(target.password) + u'\n').toUtf8());
    passFile.flush();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PGPASSWORD is removed so an inherited value cannot take precedence over the password file.
    environment.remove(QStringLiteral("PGPASSWORD"));
    environment.insert(QStringLiteral("PGPASSFILE"), passFile.fileName());
    environment.insert(QStringLiteral("PGSSLMODE"), QStringLiteral("prefer"));
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    process.setProcessEnvironment(environment);
    if (fileSizeLimit > 0) {
        // Set in the child between fork and exec; the kernel stops it (SIGXFSZ) before a file passes the limit.
        process.setChildProcessModifier([fileSizeLimit] {
            // Soft and hard limits are both set, so the child cannot raise the limit again.
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    // --no-password makes the tool fail instead of prompting, since standard input is closed
    // below.
    QStringList all{QStringLiteral("--no-password")};
    if (!target.host.isEmpty())
        all << QStringLiteral("--host") << target.host;
    // The port is always passed; host and user only when set, leaving libpq's defaults otherwise.
    all << QStringLiteral("--port") << QString::number(target.port);
    if (!target.user.isEmpty())
        all << QStringLiteral("--username") << target.user;
    all << arguments;
    process.start(executable, all);
    if (!process.waitForStarted(30000)) {
        result.errors = process.errorString().toUtf8();
        return result;
    }
    // Closing standard input gives a tool that reads it end of input at once instead of a wait.
    process.closeWriteChannel();
    // On timeout the tool is killed, and the result carries only the timeout message.
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished(5000);
        result.errors = QStringLiteral("%1 未在规定时间内完成。").arg(name).toUtf8();
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    // A crash, including the stop at the file-size limit, reads as -1; writeDataScript uses that
    // with the script's size to tell an over-large archive.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

void dump(const DatabaseTarget &target, const QString &file)
{
    QString partial;
    {
        // The partial file sits beside the target, so the rename stays on one file system; the
        // scope closes it while keeping the file, and pg_dump then writes to that name.
        QTemporaryFile temporary(file + QStringLiteral(".XXXXXX.part"));
        temporary.setAutoRemove(false);
        if (!temporary.open())
            throw DatabaseError(QStringLiteral("无法写入文件：") + file);
        partial = temporary.fileName();
    }
    const Result result =
        run(target, QStringLiteral("pg_dump"),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
             // The server's running totals are counted afresh from the lines after a restore.
             QStringLiteral("--exclude-table-data=") + PaidLineTotals::table, QStringLiteral("--file"), partial,
             QStringLiteral("--dbname"), target.name});
    // A failed dump leaves no partial file behind.
    if (!result.ok()) {
        QFile::remove(partial);
        throw DatabaseError(QStringLiteral("备份失败：") + toolMessage(result, QStringLiteral("pg_dump")));
    }
    // The finished dump takes its name in one rename (the caller chose a name no backup has).
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(partial);
        throw DatabaseError(QStringLiteral("无法写入文件：") + file);
    }
}

namespace {

// The kinds of table-of-contents entries pg_dump writes for this program's schema (counters are identity columns,
// so there are no column defaults or owned sequences). ACL entries are allowed because
// the restore never runs them (--no-privileges); ENCODING, STDSTRINGS and SEARCHPATH are the archive's settings.
const QStringList &allowedKinds()
{
    // Built once, on first use.
    static const QStringList kinds = [] {
        QStringList list{QStringLiteral("TABLE"),        QStringLiteral("TABLE DATA"), QStringLiteral("SEQUENCE"),
                         QStringLiteral("SEQUENCE SET"), QStringLiteral("VIEW"),       QStringLiteral("CONSTRAINT"),
                         QStringLiteral("INDEX"),        QStringLiteral("ACL"),        QStringLiteral("ENCODING"),
                         QStringLiteral("STDSTRINGS"),   QStringLiteral("SEARCHPATH")};
        // Longest first, so "TABLE DATA" is not taken for a "TABLE" named "DATA…".
        std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return list;
    }();
    return kinds;
}

// "FUNCTION public <name>(<arguments>) <owner>" or "TRIGGER public <table> <name> <owner>" of the routines and
// triggers that keep the server's running totals.
bool isOwnRoutineOrTrigger(const QString &entry)
{
    // The entry is split on single spaces, so "FUNCTION public name(args) owner" gives four words,
    // and the part before '(' is checked against routineNames; a name or argument list that holds
    // a space yields more words and is not matched.
    const QStringList words = entry.split(u' ');
    if (words.size() == 4 && words.at(0) == QLatin1String("FUNCTION") && words.at(1) == QLatin1String("public")) {
        const QString routine = words.at(2);
        return routine.endsWith(u')') && PaidLineTotals::routineNames().contains(routine.section(u'(', 0, 0));
    }
    return words.size() == 5 && words.at(0) == QLatin1String("TRIGGER") && words.at(1) == QLatin1String("public") &&
           PaidLineTotals::isOwnTrigger(words.at(2), words.at(3));
}

const QString notOurDump = QStringLiteral("所选文件不是本软件的数据库备份文件。");

} // namespace

QList<DumpEntry> dumpContents(const DatabaseTarget &server, const QString &file, QString &problem)
{
    problem.clear();
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("无法读取所选文件：") + file;
        return {};
    }
    // The first bytes tell a SQLite database file from a custom-format PostgreSQL archive, which
    // begins with PGDMP.
    const QByteArray head = probe.read(16);
    probe.close();
    if (head.startsWith(QByteArrayLiteral("SQLite format 3"))) {
        problem = QStringLiteral("所选文件是单机数据库文件的备份，不能恢复到服务器数据库。");
        return {};
    }
    if (!head.startsWith(QByteArrayLiteral("PGDMP"))) {
        problem = notOurDump;
        return {};
    }

    // An absolute path can never be taken for an option.
    const Result listing =
        run(server, QStringLiteral("pg_restore"),
            {QStringLiteral("--format=custom"), QStringLiteral("--list"), QFileInfo(file).absoluteFilePath()}, 600);
    // -1 means the tool did not run or did not exit normally, so its message is shown; any other
    // failure is taken as a damaged archive.
    if (listing.exitCode == -1) {
        problem = toolMessage(listing, QStringLiteral("pg_restore"));
        return {};
    }
    if (!listing.ok()) {
        problem = QStringLiteral("所选备份文件已损坏，无法恢复。");
        return {};
    }

    // "id; tableoid oid KIND SCHEMA NAME OWNER", comments start with ';'.
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ (.+)$"));
    bool custom = false;
    QList<DumpEntry> entries;
    const QStringList lines = QString::fromUtf8(listing.output).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Lines starting with ';' are comments, and one of them must name the custom format.
        if (line.startsWith(u';')) {
            if (line.contains(QLatin1String("Format: CUSTOM")))
                custom = true;
            continue;
        }
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch()) {
            problem = notOurDump;
            return {};
        }
        const QString rest = match.captured(1);
        DumpEntry item{line, {}, {}, {}};
        // The longest kinds are tried first, so "TABLE DATA public jflsb …" gets the kind TABLE
        // DATA, not TABLE.
        for (const QString &allowed : allowedKinds()) {
            if (rest.startsWith(allowed + u' ')) {
                item.kind = allowed;
                break;
            }
        }
        if (item.kind.isEmpty() && isOwnRoutineOrTrigger(rest))
            continue; // the server's running totals: a restore never runs anything from the archive, it makes its own
        if (item.kind.isEmpty()) {
            problem =
                QStringLiteral("所选备份文件含有本软件不会写入的内容（%1），不能恢复。").arg(rest.section(u' ', 0, -2));
            return {};
        }
        // Schema and name are the first two words after the kind; "-" marks an entry without a
        // schema and is accepted.
        item.schema = rest.mid(item.kind.size() + 1).section(u' ', 0, 0);
        item.name = rest.mid(item.kind.size() + 1).section(u' ', 1, 1);
        if (item.schema != QLatin1String("public") && item.schema != QLatin1String("-")) {
            problem = QStringLiteral("所选备份文件含有本软件不会写入的内容（模式 %1），不能恢复。").arg(item.schema);
            return {};
        }
        entries << item;
    }
    // A listing with no custom-format comment or with no entries is refused.
    if (!custom || entries.isEmpty()) {
        problem = notOurDump;
        return {};
    }
    return entries;
}

QString dumpProblem(const DatabaseTarget &server, const QString &file)
{
    QString problem;
    // Only the verdict is kept; the entries are discarded.
    dumpContents(server, file, problem);
    return problem;
}

QString writeDataScript(const DatabaseTarget &server, const QString &file, const QList<DumpEntry> &entries,
                        const QString &script, qint64 limit)
{
    // The restore list names the entries to write, one line each, as --list printed them.
    const QString list = script + QStringLiteral(".list");
    {
        // NewOnly leaves any existing file untouched, and the list is removed again once
        // pg_restore has run, whatever its result.
        QFile out(list);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QStringLiteral("无法写入临时文件：") + list;
        for (const DumpEntry &item : entries)
            out.write(item.line.toUtf8() + '\n');
        if (!out.flush())
            return QStringLiteral("无法写入临时文件：") + list;
    }
    const Result result =
        run(server, QStringLiteral("pg_restore"),
            {QStringLiteral("--format=custom"), QStringLiteral("--data-only"), QStringLiteral("--no-owner"),
             QStringLiteral("--no-privileges"), QStringLiteral("--use-list"), QFileInfo(list).absoluteFilePath(),
             QStringLiteral("--file"), QFileInfo(script).absoluteFilePath(), QFileInfo(file).absoluteFilePath()},
            3600, limit);
    QFile::remove(list);
    if (result.ok())
        return {};
    // The kernel stops pg_restore at the size limit, which reads as -1; a script that has reached
    // the limit tells this apart from other failures.
    if (result.exitCode == -1 && QFileInfo(script).size() >= limit)
        return QStringLiteral("所选备份文件的数据超过 %1，不能恢复。").arg(OutsideFile::sizeText(limit));
    return QStringLiteral("所选备份文件无法载入：") + toolMessage(result, QStringLiteral("pg_restore"));
}

QString runScript(const DatabaseTarget &target, const QString &script)
{
    // No start-up file of the user's (-X); every statement in one transaction, the first error ends it.
    const Result result = run(target, QStringLiteral("psql"),
                              {QStringLiteral("-X"), QStringLiteral("--quiet"), QStringLiteral("--set=ON_ERROR_STOP=1"),
                               QStringLiteral("--single-transaction"), QStringLiteral("--dbname"), target.name,
                               QStringLiteral("--file"), QFileInfo(script).absoluteFilePath()});
    // Empty on success; otherwise psql's own error text.
    return result.ok() ? QString() : toolMessage(result, QStringLiteral("psql"));
}

} // namespace PostgresTools
