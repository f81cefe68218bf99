#include "core/admin/ServerMigration.h"

#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/database/PaidLineTotals.h"
#include "core/shell/Schema.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace ServerMigration {

qint64 Outcome::rows() const
{
    qint64 total = 0;
    for (const TableCopy &table : tables)
        total += table.rows;
    return total;
}

namespace {

enum class Kind { Integer, Text, Bytes, Other };

// One column of a server table and where its values come from in the file.
struct Column
{
    QString target;     // the server's column name
    QString sourceExpr; // the file's column, quoted, or the implicit rowid
    Kind kind = Kind::Other;
};

// Identifiers come from the two catalogues only and are always quoted.
QString q(const QString &name)
{
    return quotedIdentifier(name);
}

Kind kindOf(const QString &dataType)
{
    if (dataType == QLatin1String("bigint") || dataType == QLatin1String("integer") ||
        dataType == QLatin1String("smallint"))
        return Kind::Integer;
    if (dataType == QLatin1String("text") || dataType.startsWith(QLatin1String("character")))
        return Kind::Text;
    if (dataType == QLatin1String("bytea"))
        return Kind::Bytes;
    return Kind::Other;
}

QStringList serverTables(Database &target)
{
    QStringList tables;
    target.forEach(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                  "current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name"),
                   {}, [&](const QSqlRecord &row) { tables << row.value(0).toString(); });
    return tables;
}

// The file's tables by lower-case name (SQLite's own tables left out).
QHash<QString, QString> fileTables(Database &source)
{
    QHash<QString, QString> tables;
    source.forEach(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"),
                   {}, [&](const QSqlRecord &row) {
                       const QString name = row.value(0).toString();
                       tables.insert(name.toLower(), name);
                   });
    return tables;
}

QList<Column> columnsOf(Database &source, Database &target, const QString &table, const QString &sourceTable)
{
    QHash<QString, QString> fileColumns;
    for (const QString &name : source.columnNames(sourceTable))
        fileColumns.insert(name.toLower(), name);
    QList<Column> columns;
    target.forEach(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns WHERE "
                                  "table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"),
                   {table}, [&](const QSqlRecord &row) {
                       Column column;
                       column.target = row.value(0).toString();
                       column.kind = kindOf(row.value(1).toString());
                       const QString fileName = fileColumns.value(column.target.toLower());
                       if (!fileName.isEmpty())
                           column.sourceExpr = q(fileName);
                       else if (column.target == QLatin1String("rowid"))
                           column.sourceExpr = QStringLiteral("rowid"); // SQLite's implicit row number
                       else
                           return; // a column the file's version lacked: the server's default
                       columns << column;
                   });
    return columns;
}

// The value as the server column takes it: bytes for a bytea column whatever the file held there.
QVariant forServer(const QVariant &value, Kind kind)
{
    if (kind == Kind::Bytes && !value.isNull() && value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return value;
}

qint64 copyRows(Database &source, Database &target, const QString &table, const QString &sourceTable,
                const QList<Column> &columns)
{
    QStringList sourceExprs;
    QStringList targetNames;
    for (const Column &column : columns) {
        sourceExprs << column.sourceExpr;
        targetNames << q(column.target);
    }
    const QString rowMarks = u'(' + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')';
    const QString insertHead = QStringLiteral("INSERT INTO ") + q(table) + QStringLiteral(" (") +
                               targetNames.join(u',') + QStringLiteral(") VALUES ");
    // Many rows per statement: one round trip for each few thousand values.
    const int perStatement = std::max(1, std::min(200, int(4000 / std::max<qsizetype>(1, columns.size()))));
    const QString fullBatch = insertHead + QStringList(perStatement, rowMarks).join(u',');

    QVariantList values;
    int pending = 0;
    qint64 copied = 0;
    const auto flush = [&] {
        if (pending == 0)
            return;
        try {
            target.execute(pending == perStatement ? fullBatch : insertHead + QStringList(pending, rowMarks).join(u','),
                           values);
        } catch (const DatabaseError &error) {
            throw DatabaseError(
                QStringLiteral("数据表 %1 的数据无法写入服务器，未迁移任何数据：%2").arg(table, error.text()),
                error.code());
        }
        copied += pending;
        values.clear();
        pending = 0;
    };
    source.forEachRow(QStringLiteral("SELECT ") + sourceExprs.join(u',') + QStringLiteral(" FROM ") + q(sourceTable) +
                          QStringLiteral(" ORDER BY rowid"),
                      {}, [&](const QSqlQuery &row) {
                          for (int i = 0; i < columns.size(); ++i)
                              values << forServer(row.value(i), columns.at(i).kind);
                          if (++pending == perStatement)
                              flush();
                      });
    flush();
    return copied;
}

// Row count, the sums of the whole-number columns and the total length of the texts and bytes: on both sides the
// same figures, or the copy is not what the file holds.
QStringList figures(Database &db, const QString &table, const QList<Column> &columns, bool file)
{
    // As texts, so both engines give their exact figures (the server's sums are numeric).
    QStringList parts{QStringLiteral("CAST(count(*) AS TEXT)")};
    for (const Column &column : columns) {
        const QString name = file ? column.sourceExpr : q(column.target);
        switch (column.kind) {
        case Kind::Integer:
            parts << QStringLiteral("CAST(COALESCE(sum(%1),0) AS TEXT)").arg(name);
            break;
        case Kind::Text:
            parts << QStringLiteral("CAST(COALESCE(sum(length(%1)),0) AS TEXT)").arg(name);
            break;
        case Kind::Bytes:
            parts << (file ? QStringLiteral("CAST(COALESCE(sum(length(CAST(%1 AS BLOB))),0) AS TEXT)").arg(name)
                           : QStringLiteral("CAST(COALESCE(sum(length(%1)),0) AS TEXT)").arg(name));
            break;
        case Kind::Other:
            parts << QStringLiteral("CAST(count(%1) AS TEXT)").arg(name);
            break;
        }
    }
    const auto row = db.selectOne(QStringLiteral("SELECT ") + parts.join(u',') + QStringLiteral(" FROM ") + q(table));
    QStringList result;
    for (int i = 0; row && i < row->count(); ++i)
        result << row->value(i).toString(); // exact: a fraction in a whole-number column shows
    return result;
}

// Identity columns continue after the highest ID the file ever gave (AUTOINCREMENT remembers deleted ones too).
void continueIdentities(Database &source, Database &target, const QHash<QString, QString> &fileTableNames)
{
    QHash<QString, qint64> fileSequences;
    if (source.hasTable(QStringLiteral("sqlite_sequence")))
        source.forEach(QStringLiteral("SELECT name, seq FROM sqlite_sequence"), {}, [&](const QSqlRecord &row) {
            if (fileTableNames.contains(row.value(0).toString().toLower()))
                fileSequences.insert(row.value(0).toString().toLower(), row.value(1).toLongLong());
        });
    DatabaseFiles::continueCounters(target, fileSequences);
}

} // namespace

Outcome copy(Database &source, Database &target)
{
    if (source.isPostgresql() || !target.isPostgresql())
        throw DatabaseError(QStringLiteral("只能把单机数据库文件迁移到 PostgreSQL 服务器。"));
    const QStringList problems = Schema::structureProblems(source);
    if (!problems.isEmpty())
        throw DatabaseError(
            QStringLiteral("数据库文件不是本软件的数据库（%1）。").arg(problems.mid(0, 3).join(QStringLiteral("；"))));

    Outcome outcome;
    Transaction transaction(target);
    // A program starting on the new database at this moment waits for the whole copy.
    target.lockUntilCommit(QStringLiteral("tevanu-schema"));
    const int existing = target
                             .scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                                    "WHERE table_schema = current_schema()"))
                             .toInt();
    if (existing > 0)
        throw DatabaseError(
            QStringLiteral("目标数据库不是空的（已有 %1 个数据表或视图），请指定一个新建的空数据库。").arg(existing));

    Schema::migrateTables(target);
    const QStringList tables = serverTables(target);
    // The migration's own rows (the new-pupil grade, the ethnic groups) make way for the file's.
    for (const QString &table : tables)
        target.execute(QStringLiteral("DELETE FROM ") + q(table));

    const QHash<QString, QString> fileTableNames = fileTables(source);
    for (auto it = fileTableNames.cbegin(); it != fileTableNames.cend(); ++it) {
        if (!tables.contains(it.key()))
            outcome.skipped << it.value();
    }
    outcome.skipped.sort();

    for (const QString &table : tables) {
        const QString sourceTable = fileTableNames.value(table.toLower());
        if (sourceTable.isEmpty())
            continue; // a table the file's version did not have yet stays empty
        const QList<Column> columns = columnsOf(source, target, table, sourceTable);
        TableCopy copied{table, copyRows(source, target, table, sourceTable, columns)};
        const QStringList expected = figures(source, sourceTable, columns, true);
        const QStringList actual = figures(target, table, columns, false);
        if (expected != actual) {
            for (int i = 0; i < expected.size() && i < actual.size(); ++i) {
                if (expected.at(i) != actual.at(i)) {
                    const QString what = i == 0 ? QStringLiteral("行数") : columns.at(i - 1).target;
                    throw DatabaseError(
                        QStringLiteral("数据表 %1 的 %2 核对不符（文件 %3，服务器 %4），未迁移任何数据。")
                            .arg(table, what, expected.at(i), actual.at(i)));
                }
            }
            throw DatabaseError(QStringLiteral("数据表 %1 核对不符，未迁移任何数据。").arg(table));
        }
        outcome.tables << copied;
    }
    continueIdentities(source, target, fileTableNames);
    PaidLineTotals::ensureKept(target);
    transaction.commit();
    // The server plans its first queries from the copied rows, not blind.
    target.analyze();
    return outcome;
}

} // namespace ServerMigration
