#include "core/database/Database.h"

#include "core/database/PostgresTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTemporaryFile>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

QString errorText(const QSqlError &error)
{
    const QString engine = error.databaseText().trimmed();
    const QString text = engine.isEmpty() ? error.text().trimmed() : engine;
    return text.isEmpty() ? QStringLiteral("数据库操作失败") : text;
}

DatabaseError failure(const QSqlError &error)
{
    return DatabaseError(errorText(error), error.nativeErrorCode());
}

// The server's own text, with its code, as the detail under a message for the clerk.
QString technicalDetail(const QString &text, const QString &code)
{
    return QStringLiteral("\n（技术信息：") + text.simplified() + (code.isEmpty() ? QString() : u" (" + code + u')') +
           QStringLiteral("）");
}

const QString tryAgain = QStringLiteral("本次操作没有完成，请稍后重试。");

// What the clerk is told of a server failure that is not about the data itself (the server restarted, the connection
// was lost, another desk held the rows too long); empty for any other failure.
QString serverTrouble(const QString &code, bool connectionGone)
{
    if (code == QLatin1String("57P01") || code == QLatin1String("57P02"))
        return QStringLiteral("数据库服务器重新启动了，连接已中断。") + tryAgain;
    if (code == QLatin1String("57P03"))
        return QStringLiteral("数据库服务器正在启动，暂时不能连接。") + tryAgain;
    if (code == QLatin1String("53300"))
        return QStringLiteral("数据库服务器的连接数已满。") + tryAgain;
    if (code == QLatin1String("55P03"))
        return QStringLiteral("其他电脑正在处理同一数据，等待超时。") + tryAgain;
    if (code == QLatin1String("57014"))
        return QStringLiteral("数据库服务器处理超时，已取消。") + tryAgain;
    if (code.startsWith(QLatin1String("08")) || connectionGone)
        return QStringLiteral("与数据库服务器的连接中断了（网络断开或服务器重新启动）。") + tryAgain;
    return {};
}

// PostgreSQL: the connection no longer answers at all (a failed transaction still answers, with an error code).
bool connectionGone(Database &db)
{
    QSqlQuery probe(db.connection());
    if (probe.exec(QStringLiteral("SELECT 1")))
        return false;
    const QString code = probe.lastError().nativeErrorCode();
    return code.isEmpty() || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0"));
}

// A server's failure as the clerk reads it: its trouble said in Chinese with the server's text as a detail (a lost
// connection without a code gets 08006); the server's own text for a failure about the data.
DatabaseError serverFailure(const QString &text, const QString &code, bool lost)
{
    const QString trouble = serverTrouble(code, code.isEmpty() && lost);
    if (trouble.isEmpty())
        return DatabaseError(text, code);
    return DatabaseError(trouble + technicalDetail(text, code), code.isEmpty() ? QStringLiteral("08006") : code);
}

// The failure of a statement as the clerk reads it (the engine's own text on SQLite).
DatabaseError statementFailure(Database &db, const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (!db.isPostgresql())
        return failure(error);
    return serverFailure(errorText(error), code, code.isEmpty() && connectionGone(db));
}

// The same for a statement sent through libpq: `result` is its failed result, or null when it could not be sent.
DatabaseError serverStatementFailure(PGconn *server, const PGresult *result)
{
    const QString code = QString::fromUtf8(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(server)).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("数据库操作失败");
    return serverFailure(text, code, PQstatus(server) == CONNECTION_BAD);
}

// libpq numbers its placeholders: each ? outside quotes becomes $1, $2, ... in order.
QByteArray numberedPlaceholders(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    QByteArray numbered;
    numbered.reserve(text.size() + 16);
    char quote = 0;
    int count = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            numbered += '$' + QByteArray::number(++count);
            continue;
        }
        numbered += c;
    }
    return numbered;
}

// Type numbers of the server's results that are read otherwise than as text.
constexpr Oid booleanType = 16;
constexpr Oid byteaType = 17;
constexpr Oid bigintType = 20;
constexpr Oid smallintType = 21;
constexpr Oid integerType = 23;
constexpr Oid regprocType = 24;
constexpr Oid xidType = 28;
constexpr Oid cidType = 29;
constexpr Oid realType = 700;
constexpr Oid doubleType = 701;
constexpr Oid abstimeType = 702;
constexpr Oid reltimeType = 703;
constexpr Oid dateType = 1082;
constexpr Oid timeType = 1083;
constexpr Oid timestampType = 1114;
constexpr Oid timestampZoneType = 1184;
constexpr Oid timeZoneType = 1266;
constexpr Oid bitType = 1560;
constexpr Oid varbitType = 1562;
constexpr Oid numericType = 1700;
constexpr Oid voidType = 2278;

// The type the driver gives a column of the server's type `type` (its own table, read as the driver reads it:
// 2278 among the whole numbers, every type it does not name a text).
QMetaType driverTypeOf(Oid type)
{
    switch (type) {
    case booleanType:
        return QMetaType(QMetaType::Bool);
    case bigintType:
        return QMetaType(QMetaType::LongLong);
    case smallintType:
    case integerType:
    case voidType:
    case regprocType:
    case xidType:
    case cidType:
        return QMetaType(QMetaType::Int);
    case numericType:
    case realType:
    case doubleType:
        return QMetaType(QMetaType::Double);
    case abstimeType:
    case reltimeType:
    case dateType:
        return QMetaType(QMetaType::QDate);
    case timeType:
    case timeZoneType:
        return QMetaType(QMetaType::QTime);
    case timestampType:
    case timestampZoneType:
        return QMetaType(QMetaType::QDateTime);
    case byteaType:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// A column of the server's one-row result as the driver converts it (a positive bigint becomes an unsigned number
// there too), so that a statement reads the same whichever way it was sent.
QVariant driverValue(const PGresult *row, int column, QSql::NumericalPrecisionPolicy precision)
{
    if (column < 0 || column >= PQnfields(row))
        return {};
    const Oid serverType = PQftype(row, column);
    const QMetaType type = driverTypeOf(serverType);
    if (PQgetisnull(row, 0, column))
        return QVariant(type, nullptr);
    const char *value = PQgetvalue(row, 0, column);
    const QByteArray text = QByteArray::fromRawData(value, PQgetlength(row, 0, column));
    switch (type.id()) {
    case QMetaType::Bool:
        return QVariant(value[0] == 't');
    case QMetaType::QString:
        return QString::fromUtf8(text);
    case QMetaType::LongLong:
        if (value[0] == '-')
            return text.toLongLong();
        return text.toULongLong();
    case QMetaType::Int:
        return std::atoi(value);
    case QMetaType::Double: {
        if (serverType == numericType && precision == QSql::HighPrecision)
            return QString::fromLatin1(text);
        bool ok = false;
        double number = text.toDouble(&ok);
        if (!ok) {
            if (qstricmp(value, "NaN") == 0)
                number = qQNaN();
            else if (qstricmp(value, "Infinity") == 0)
                number = qInf();
            else if (qstricmp(value, "-Infinity") == 0)
                number = -qInf();
            else
                return {};
        }
        if (serverType == numericType && precision == QSql::LowPrecisionInt64)
            return QVariant(qlonglong(number));
        if (serverType == numericType && precision == QSql::LowPrecisionInt32)
            return QVariant(int(number));
        return number;
    }
    case QMetaType::QDate:
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QDateTime: {
        const QString stamp = QString::fromLatin1(text);
        const QStringView time = QStringView(stamp).mid(11);
        if (time.contains(u'-') || time.contains(u'+') || time.endsWith(u'Z'))
            return QDateTime::fromString(stamp, Qt::ISODate);
        return QDateTime::fromString(stamp + u'Z', Qt::ISODate);
    }
    case QMetaType::QByteArray: {
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &length);
        const QByteArray unescaped(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return unescaped;
    }
    default:
        return {};
    }
}

// The row of a statement sent through libpq, seen through QSqlQuery as the driver's own row would be: values,
// NULLs and the record with the driver's types. The statement's loop shows it one row after the other.
class ServerRow final : public QSqlResult
{
public:
    explicit ServerRow(const QSqlDriver *driver)
        : QSqlResult(driver)
    {
        setForwardOnly(true);
    }
    void show(const PGresult *row, int index)
    {
        m_row = row;
        setSelect(true);
        setActive(true);
        setAt(index);
    }

protected:
    QVariant data(int column) override { return driverValue(m_row, column, numericalPrecisionPolicy()); }
    bool isNull(int column) override { return !m_row || PQgetisnull(m_row, 0, column); }
    bool reset(const QString &) override { return false; }
    bool fetch(int index) override { return index == at(); }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override
    {
        QSqlRecord fields;
        if (!m_row)
            return fields;
        for (int column = 0; column < PQnfields(m_row); ++column) {
            QSqlField field(QString::fromUtf8(PQfname(m_row, column)), driverTypeOf(PQftype(m_row, column)));
            int length = PQfsize(m_row, column);
            int precision = PQfmod(m_row, column);
            switch (PQftype(m_row, column)) {
            case timestampType:
            case timestampZoneType:
                precision = 3;
                break;
            case numericType:
                if (precision != -1) {
                    length = precision >> 16;
                    precision = (precision - 4) & 0xffff;
                }
                break;
            case bitType:
            case varbitType:
                length = precision;
                precision = -1;
                break;
            default:
                if (length == -1 && precision >= 4) {
                    length = precision - 4;
                    precision = -1;
                }
            }
            field.setLength(length);
            field.setPrecision(precision);
            fields.append(field);
        }
        return fields;
    }

private:
    const PGresult *m_row = nullptr;
};

} // namespace

Database::Database(QString connectionName)
    : m_connectionName(std::move(connectionName))
{}

Database::~Database()
{
    close();
}

void Database::open(const DatabaseTarget &target)
{
    if (!target.isPostgresql()) {
        open(target.file);
        return;
    }
    close();
    m_target = target;
    m_fileName.clear();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        db.setHostName(target.host);
        db.setPort(target.port);
        db.setDatabaseName(target.name);
        db.setUserName(target.user);
        db.setPassword(target.password);
        // TLS whenever the server offers it; never wait forever for a server that does not answer.
        db.setConnectOptions(QStringLiteral("sslmode=prefer;connect_timeout=10;keepalives=1;keepalives_idle=60"));
        if (!db.open()) {
            const DatabaseError error = failure(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw error;
        }
    }
    // Texts compare and sort as on SQLite whatever the server's defaults; a statement or a lock never waits
    // longer than a clerk would.
    run(QStringLiteral("SET client_encoding = 'UTF8'"));
    run(QStringLiteral("SET standard_conforming_strings = on"));
    run(QStringLiteral("SET lock_timeout = '60s'"));
}

namespace {

const QString movedTable = QStringLiteral("moved_to_server");

} // namespace

void Database::open(const QString &fileName)
{
    close();
    m_target = DatabaseTarget::sqlite(fileName);
    m_fileName = fileName;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            const QString text = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DatabaseError(text);
        }
    }
    // A file whose data moved to a server holds only the past: refused before anything is written to it.
    if (hasTable(movedTable)) {
        const auto row = selectOne(QStringLiteral("SELECT server, moved_at FROM moved_to_server LIMIT 1"));
        const QString server = row ? row->value(0).toString() : QString();
        const QString when = row ? row->value(1).toString() : QString();
        close();
        throw DatabaseError(QStringLiteral("本机数据文件“%1”中的数据已于 %2 迁移到数据库服务器 %3，此文件不再使用。"
                                           "请在设置文件 config/Config.ini 的 [database] 部分填写该服务器。")
                                .arg(QDir::toNativeSeparators(fileName), when, server),
                            movedToServerCode);
    }
    run(QStringLiteral("PRAGMA journal_mode=WAL"));
    run(QStringLiteral("PRAGMA synchronous=FULL"));
    // Up to 64 MB of the file's pages kept by SQLite itself (2 MB by default): a year's lines of a large office are
    // read again from its own cache, not copied in from the system's page by page.
    run(QStringLiteral("PRAGMA cache_size=-65536"));
}

void Database::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_transactionDepth = 0;
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

sqlite3 *Database::handle() const
{
    if (isPostgresql())
        return nullptr;
    const QVariant v = connection().driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.data());
    return nullptr;
}

namespace {

// PostgreSQL gets each value as SQLite stores it: yes/no as 0/1, dates and times as the same ISO texts.
QVariant asStored(const QVariant &value)
{
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return QVariant(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    case QMetaType::QString:
        // The server's texts cannot hold NUL; refused here with a clear message rather than cut short.
        if (value.toString().contains(QChar(0)))
            throw DatabaseError(QStringLiteral("文本中含有空字符（NUL），数据库服务器无法保存。"));
        return value;
    default:
        return value;
    }
}

// A statement that only reads or opens a transaction changes nothing when it is sent again.
bool isHarmlessToRepeat(const QString &sql)
{
    const QString head = sql.trimmed().left(6).toUpper();
    return head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("BEGIN")) ||
           head.startsWith(QLatin1String("SET ")) || head.startsWith(QLatin1String("SHOW"));
}

// One try at a statement. On failure returns nothing, with the error and whether the statement surely did not run.
std::optional<QSqlQuery> attempt(Database &db, const QString &sql, const QVariantList &values, QSqlError &error,
                                 bool &notRun)
{
    QSqlQuery query(db.connection());
    query.setForwardOnly(true);
    const bool server = db.isPostgresql();
    // PostgreSQL prepares only queries and data changes; a statement without values (transaction control,
    // settings, the schema's own statements) is sent as it stands, in one round trip.
    if (server && values.isEmpty()) {
        if (query.exec(sql))
            return query;
        error = query.lastError();
        notRun = isHarmlessToRepeat(sql);
        return std::nullopt;
    }
    if (!query.prepare(sql)) {
        error = query.lastError();
        notRun = true;
        return std::nullopt;
    }
    for (const QVariant &value : values)
        query.addBindValue(server ? asStored(value) : value);
    if (query.exec())
        return query;
    error = query.lastError();
    notRun = false;
    return std::nullopt;
}

QSqlQuery prepared(Database &db, const QString &sql, const QVariantList &values)
{
    if (!db.isOpen() && !db.reconnectIfLost()) {
        if (db.isPostgresql() && QSqlDatabase::contains(db.connectionName()))
            throw DatabaseError(
                QStringLiteral("无法连接数据库服务器 %1（网络断开或服务器没有运行）。").arg(db.target().describe()) +
                    tryAgain + technicalDetail(QStringLiteral("数据库未打开"), {}),
                QStringLiteral("08006"));
        throw DatabaseError(QStringLiteral("数据库未打开"));
    }
    QSqlError error;
    bool notRun = false;
    if (std::optional<QSqlQuery> query = attempt(db, sql, values, error, notRun))
        return std::move(*query);
    // A server restarted or a network cut since the last statement: connect again, and send the statement
    // again when it surely did not run (never inside a transaction, whose earlier work is gone with the connection).
    if (db.isPostgresql() && !db.inTransaction() && db.reconnectIfLost() && notRun) {
        if (std::optional<QSqlQuery> query = attempt(db, sql, values, error, notRun))
            return std::move(*query);
    }
    throw statementFailure(db, error);
}

} // namespace

PreparedStatement::PreparedStatement(Database &db, const QString &sql)
    : m_db(db)
    , m_sql(sql)
{}

void PreparedStatement::run(const QVariantList &values)
{
    if (m_db.m_observer)
        m_db.m_observer(m_sql);
    // The first run prepares, with everything Database::execute does around it (a lost connection, errors).
    if (!m_query) {
        m_query = prepared(m_db, m_sql, values);
        return;
    }
    const bool server = m_db.isPostgresql();
    for (qsizetype i = 0; i < values.size(); ++i)
        m_query->bindValue(int(i), server ? asStored(values.at(i)) : values.at(i));
    if (!m_query->exec())
        throw statementFailure(m_db, m_query->lastError());
}

// A statement with values goes to a server in one round trip where it can (sendToServer); the driver prepares,
// executes and deallocates it, three. Statements without values are one round trip either way.

bool Database::execute(const QString &sql, const QVariantList &values)
{
    if (m_observer)
        m_observer(sql);
    if (!values.isEmpty()) {
        if (const std::optional<int> changed = sendToServer(sql, values, [](const PGresult *) { return false; }))
            return *changed > 0;
    }
    QSqlQuery query = prepared(*this, sql, values);
    return query.numRowsAffected() > 0;
}

QList<QSqlRecord> Database::select(const QString &sql, const QVariantList &values)
{
    QList<QSqlRecord> rows;
    forEach(sql, values, [&rows](const QSqlRecord &row) { rows.append(row); });
    return rows;
}

std::optional<QSqlRecord> Database::selectOne(const QString &sql, const QVariantList &values)
{
    if (m_observer)
        m_observer(sql);
    std::optional<QSqlRecord> first;
    if (!values.isEmpty() && forEachServerRow(sql, values, [&first](const QSqlQuery &row) {
            first = row.record();
            return false;
        }))
        return first;
    QSqlQuery query = prepared(*this, sql, values);
    if (query.next())
        return query.record();
    return std::nullopt;
}

QVariant Database::scalar(const QString &sql, const QVariantList &values)
{
    if (m_observer)
        m_observer(sql);
    QVariant first;
    if (!values.isEmpty() && forEachServerRow(sql, values, [&first](const QSqlQuery &row) {
            first = row.value(0);
            return false;
        }))
        return first;
    QSqlQuery query = prepared(*this, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

void Database::forEach(const QString &sql, const QVariantList &values,
                       const std::function<void(const QSqlRecord &)> &visit)
{
    forEachRow(sql, values, [&visit](const QSqlQuery &row) { visit(row.record()); });
}

void Database::forEachRow(const QString &sql, const QVariantList &values,
                          const std::function<void(const QSqlQuery &)> &visit)
{
    if (m_observer)
        m_observer(sql);
    if (!values.isEmpty() && forEachServerRow(sql, values, [&visit](const QSqlQuery &row) {
            visit(row);
            return true;
        }))
        return;
    forEachDriverRow(sql, values, visit);
}

void Database::forEachDriverRow(const QString &sql, const QVariantList &values,
                                const std::function<void(const QSqlQuery &)> &visit)
{
    QSqlQuery query = prepared(*this, sql, values);
    while (query.next())
        visit(query);
    if (query.lastError().isValid())
        throw statementFailure(*this, query.lastError());
}

bool RawRow::isNull(int column) const
{
    if (m_serverRow)
        return PQgetisnull(m_serverRow, 0, column);
    if (m_query)
        return m_query->isNull(column);
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QByteArrayView RawRow::bytes(int column) const
{
    if (m_serverRow) {
        if (PQgetisnull(m_serverRow, 0, column))
            return {};
        return QByteArrayView(PQgetvalue(m_serverRow, 0, column), PQgetlength(m_serverRow, 0, column));
    }
    if (m_query) {
        if (m_texts.size() <= column)
            m_texts.resize(column + 1);
        m_texts[column] = m_query->value(column).toString().toUtf8();
        return QByteArrayView(m_texts.at(column));
    }
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}

QString RawRow::text(int column) const
{
    if (m_query)
        return m_query->value(column).toString(); // the driver's own text, not decoded twice
    return QString::fromUtf8(bytes(column));
}

bool RawRow::isBlank(int column) const
{
    if (!m_query)
        return bytes(column).trimmed().isEmpty();
    if (m_query->isNull(column))
        return true;
    const QString value = m_query->value(column).toString();
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    });
}

qint64 RawRow::toLongLong(int column) const
{
    if (m_serverRow) {
        // As the driver converts: whole numbers and texts of them as they are, booleans 0/1, reals and decimals
        // rounded as a QVariant rounds them, anything else 0.
        const QByteArrayView value = bytes(column);
        bool ok = false;
        const qint64 whole = QByteArray::fromRawData(value.data(), value.size()).toLongLong(&ok);
        if (ok)
            return whole;
        switch (PQftype(m_serverRow, column)) {
        case booleanType:
            return value == "t" ? 1 : 0;
        case realType:
        case doubleType:
        case numericType:
            return QVariant(toDouble(column)).toLongLong();
        default:
            return 0;
        }
    }
    if (m_query)
        return m_query->value(column).toLongLong();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_statement, column);
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column)).toLongLong();
    case SQLITE_TEXT:
        return text(column).toLongLong();
    default:
        return 0;
    }
}

double RawRow::toDouble(int column) const
{
    if (m_serverRow) {
        const QByteArrayView value = bytes(column);
        if (PQftype(m_serverRow, column) == booleanType)
            return value == "t" ? 1 : 0;
        return QByteArray::fromRawData(value.data(), value.size()).toDouble();
    }
    if (m_query)
        return m_query->value(column).toDouble();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        return text(column).toDouble();
    default:
        return 0;
    }
}

namespace {

// Values as libpq's text parameters, each the text the driver would write for it (the same value reaches the
// server either way). None for a value the driver writes otherwise than as such a text (bytes, a fraction, an
// integral real too large for plain digits): that statement goes through the driver.
struct ServerParameters
{
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
};

std::optional<ServerParameters> serverParameters(const QVariantList &values)
{
    ServerParameters parameters;
    // Reserved: each value points into its text.
    parameters.texts.reserve(std::size_t(values.size()));
    for (const QVariant &value : values) {
        const QVariant stored = asStored(value);
        if (stored.isNull()) {
            parameters.values.push_back(nullptr);
            continue;
        }
        switch (stored.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            parameters.texts.push_back(QByteArray::number(stored.toLongLong()));
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            parameters.texts.push_back(QByteArray::number(stored.toULongLong()));
            break;
        case QMetaType::Double: {
            const double number = stored.toDouble();
            if (!(std::abs(number) <= 9007199254740992.0) || number != std::trunc(number))
                return std::nullopt;
            parameters.texts.push_back(QByteArray::number(qint64(number)));
            break;
        }
        case QMetaType::QString:
            parameters.texts.push_back(stored.toString().toUtf8());
            break;
        default:
            return std::nullopt;
        }
        parameters.values.push_back(parameters.texts.back().constData());
    }
    return parameters;
}

} // namespace

std::optional<int> Database::sendToServer(const QString &sql, const QVariantList &values,
                                          const std::function<bool(const pg_result *)> &visit)
{
    // Outside a transaction only a read goes this way: a statement that fails with the connection cannot tell
    // whether it ran, and the driver's way (prepared first) can send a change again after connecting anew.
    if (!isPostgresql() || (!inTransaction() && !isHarmlessToRepeat(sql)))
        return std::nullopt;
    const QVariant handle = isOpen() ? connection().driver()->handle() : QVariant();
    // The driver names libpq's connection by its struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return std::nullopt;
    PGconn *server = *static_cast<PGconn *const *>(handle.data());
    if (!server || PQstatus(server) != CONNECTION_OK || PQtransactionStatus(server) == PQTRANS_ACTIVE)
        return std::nullopt;
    const std::optional<ServerParameters> parameters = serverParameters(values);
    if (!parameters)
        return std::nullopt;
    const QByteArray statement = numberedPlaceholders(sql);
    // A server that restarted since the last statement shows only now: before any row, outside a transaction, the
    // read is left to the driver, which connects again and sends it once more.
    const auto lostBeforeAnyRow = [&] {
        return PQstatus(server) == CONNECTION_BAD && !inTransaction();
    };
    if (!PQsendQueryParams(server, statement.constData(), int(parameters->values.size()), nullptr,
                           parameters->values.data(), nullptr, nullptr, 0)) {
        if (lostBeforeAnyRow())
            return std::nullopt;
        throw serverStatementFailure(server, nullptr);
    }
    PQsetSingleRowMode(server);
    // Whatever happens in a visit, the connection is left idle for the next statement.
    struct Drain
    {
        PGconn *server;
        ~Drain()
        {
            while (PGresult *rest = PQgetResult(server))
                PQclear(rest);
        }
    } drain{server};
    std::optional<DatabaseError> failed;
    bool visited = false;
    bool visiting = true;
    int changed = 0;
    while (PGresult *result = PQgetResult(server)) {
        const std::unique_ptr<PGresult, decltype(&PQclear)> owned(result, &PQclear);
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            if (!failed && visiting) {
                visited = true;
                visiting = visit(result);
            }
        } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            changed = QByteArray(PQcmdTuples(result)).toInt();
        } else if (!failed) {
            failed = serverStatementFailure(server, result);
        }
    }
    if (failed && !visited && lostBeforeAnyRow())
        return std::nullopt;
    if (failed)
        throw *failed;
    return changed;
}

bool Database::forEachServerRow(const QString &sql, const QVariantList &values,
                                const std::function<bool(const QSqlQuery &)> &visit)
{
    ServerRow *row = nullptr;
    std::optional<QSqlQuery> query;
    int index = 0;
    return sendToServer(sql, values,
                        [&](const PGresult *result) {
                            if (!query) {
                                row = new ServerRow(connection().driver());
                                query.emplace(row); // owns the row
                            }
                            row->show(result, index++);
                            return visit(*query);
                        })
        .has_value();
}

void Database::forEachRaw(const QString &sql, const QVariantList &values,
                          const std::function<void(const RawRow &)> &visit)
{
    if (m_observer)
        m_observer(sql);
    if (isPostgresql()) {
        const auto visitRow = [&visit](const PGresult *row) {
            visit(RawRow(row));
            return true;
        };
        if (!sendToServer(sql, values, visitRow))
            forEachDriverRow(sql, values, [&visit](const QSqlQuery &query) { visit(RawRow(&query)); });
        return;
    }
    sqlite3 *db = isOpen() ? handle() : nullptr;
    if (!db)
        throw DatabaseError(QStringLiteral("数据库未打开"));
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guard(statement, &sqlite3_finalize);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        int rc = SQLITE_OK;
        switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            break;
        default: {
            const QByteArray bytes = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    const RawRow row(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        visit(row);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void Database::analyze()
{
    if (isPostgresql()) {
        // The tables of our own schema only: the server's shared catalogues belong to another role.
        QStringList tables;
        forEachRow(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1"), {},
                   [&tables](const QSqlQuery &row) { tables << quotedIdentifier(row.value(0).toString()); });
        if (!tables.isEmpty())
            execute(QStringLiteral("ANALYZE ") + tables.join(QStringLiteral(", ")));
        return;
    }
    // A sample of each index is enough for the planner and keeps this short on a file of millions of rows.
    execute(QStringLiteral("PRAGMA analysis_limit=1000"));
    execute(QStringLiteral("ANALYZE"));
}

bool Database::hasTable(const QString &table)
{
    // The tables and views information_schema.tables lists (those this role may use), read from the catalogue
    // itself: the view costs a server more to plan than the look-up, and every receipt number asks.
    if (isPostgresql())
        return scalar(QStringLiteral(
                          "SELECT count(*) FROM pg_catalog.pg_class c WHERE c.relnamespace = "
                          "to_regnamespace(current_schema()) AND c.relkind IN ('r', 'v', 'f', 'p') AND "
                          "lower(c.relname) = lower(?) AND (pg_has_role(c.relowner, 'USAGE') OR "
                          "has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, "
                          "TRIGGER') OR has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))"),
                      {table})
                   .toInt() > 0;
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') "
                                 "AND lower(name)=lower(?)"),
                  {table})
               .toInt() > 0;
}

bool Database::hasIndex(const QString &index)
{
    if (isPostgresql())
        return scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() "
                                     "AND lower(indexname) = lower(?)"),
                      {index})
                   .toInt() > 0;
    return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND lower(name)=lower(?)"),
                  {index})
               .toInt() > 0;
}

QStringList Database::columnNames(const QString &table)
{
    QStringList names;
    const QString sql = isPostgresql()
                            ? QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                             "table_schema = current_schema() AND lower(table_name) = lower(?) "
                                             "ORDER BY ordinal_position")
                            : QStringLiteral("SELECT name FROM pragma_table_info(?)");
    forEach(sql, {table}, [&names](const QSqlRecord &row) { names.append(row.value(0).toString()); });
    return names;
}

bool Database::hasColumn(const QString &table, const QString &column)
{
    return columnNames(table).contains(column, Qt::CaseInsensitive);
}

void Database::run(const QString &sql)
{
    if (m_observer)
        m_observer(sql);
    prepared(*this, sql, {});
}

bool Database::reconnectIfLost()
{
    // A connection closed on purpose is no longer registered; one the server dropped still is.
    if (!isPostgresql() || m_transactionDepth > 0 || !QSqlDatabase::contains(m_connectionName))
        return false;
    if (isOpen()) {
        QSqlQuery probe(connection());
        if (probe.exec(QStringLiteral("SELECT 1")))
            return false;
    }
    try {
        open(m_target);
    } catch (const DatabaseError &) {
        return false;
    }
    return true;
}

void Database::lockUntilCommit(const QString &name)
{
    if (m_transactionDepth == 0)
        throw DatabaseError(QStringLiteral("lockUntilCommit outside a transaction"));
    if (isPostgresql())
        scalar(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?))"), {name});
}

void Database::backupTo(const QString &target)
{
    if (isPostgresql()) {
        PostgresTools::dump(m_target, target);
        return;
    }
    sqlite3 *source = handle();
    if (!source)
        throw DatabaseError(QStringLiteral("数据库未打开"));
    // Written under a temporary name beside the target and renamed when complete: a killed or failed
    // backup never leaves a half-written file under the target's name.
    QString partial;
    {
        QTemporaryFile file(target + QStringLiteral(".XXXXXX.part"));
        file.setAutoRemove(false);
        if (!file.open())
            throw DatabaseError(QStringLiteral("无法写入文件：") + target);
        partial = file.fileName();
    }
    sqlite3 *destination = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(partial).constData(), &destination, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(destination));
        sqlite3_close(destination);
        QFile::remove(partial);
        throw DatabaseError(text);
    }
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    int rc = SQLITE_ERROR;
    if (backup) {
        // Copy everything in one step: the snapshot is consistent even while other connections write.
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
    QString text;
    if (rc != SQLITE_DONE)
        text = QString::fromUtf8(sqlite3_errmsg(destination));
    // A backup file is a plain single-file database, readable without its WAL.
    if (rc == SQLITE_DONE &&
        sqlite3_exec(destination, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        rc = SQLITE_ERROR;
    if (sqlite3_close(destination) != SQLITE_OK)
        rc = SQLITE_ERROR;
    if (rc == SQLITE_DONE &&
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        rc = SQLITE_ERROR;
        text = QStringLiteral("无法写入文件：") + target;
    }
    if (rc != SQLITE_DONE) {
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        throw DatabaseError(text.isEmpty() ? QStringLiteral("备份失败") : text);
    }
}

void Database::markMovedToServer(const QString &fileName, const DatabaseTarget &server, const QDateTime &moment)
{
    Database file(QStringLiteral("mark-moved-%1").arg(QCoreApplication::applicationPid()));
    file.open(fileName);
    Transaction transaction(file);
    file.execute(QStringLiteral("CREATE TABLE moved_to_server (server TEXT NOT NULL, moved_at TEXT NOT NULL)"));
    file.execute(QStringLiteral("INSERT INTO moved_to_server (server, moved_at) VALUES (?, ?)"),
                 {server.describe(), moment.toString(QStringLiteral("yyyy-MM-dd hh:mm"))});
    transaction.commit();
    // The mark is in the file itself, not only in its write-ahead log.
    file.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

QString quotedIdentifier(const QString &name)
{
    QString doubled = name;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

Transaction::Transaction(Database &db)
    : m_db(db)
    , m_depth(db.m_transactionDepth)
{
    if (m_depth == 0)
        m_db.run(m_db.isPostgresql() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_db.run(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_db.m_transactionDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_depth == 0)
            m_db.run(QStringLiteral("ROLLBACK"));
        else {
            m_db.run(QStringLiteral("ROLLBACK TO sp%1").arg(m_depth));
            m_db.run(QStringLiteral("RELEASE sp%1").arg(m_depth));
        }
    } catch (const DatabaseError &) {
        // The connection is gone; the engine rolls the open transaction back itself.
    }
    m_db.m_transactionDepth = m_depth;
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (m_depth == 0)
        m_db.run(QStringLiteral("COMMIT"));
    else
        m_db.run(QStringLiteral("RELEASE sp%1").arg(m_depth));
    m_done = true;
    m_db.m_transactionDepth = m_depth;
}
