#pragma once

#include "core/database/DatabaseTarget.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
struct pg_result;

// A failed statement; what() and text() carry the engine's own message, code() the engine's error code
// (PostgreSQL's SQLSTATE, SQLite's result code) when there is one.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &text, QString code = {})
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_code(std::move(code))
    {}
    const QString &text() const { return m_text; }
    const QString &code() const { return m_code; }
    // Another desk's transaction got in the way (serialization failure or deadlock): the whole unit of work can
    // simply run again.
    bool isRetryable() const { return m_code == QLatin1String("40001") || m_code == QLatin1String("40P01"); }

private:
    QString m_text;
    QString m_code;
};

// One row of a raw read, straight from the engine (no QVariant, no record): SQLite's statement, or the server's
// one-row result in its text form (over the positioned query when the connection is busy with another read).
// Valid only inside the visit.
class RawRow
{
public:
    explicit RawRow(sqlite3_stmt *statement)
        : m_statement(statement)
    {}
    explicit RawRow(const pg_result *serverRow)
        : m_serverRow(serverRow)
    {}
    explicit RawRow(const QSqlQuery *query)
        : m_query(query)
    {}

    bool isNull(int column) const;
    // The column's UTF-8 bytes (a number as SQLite writes it); valid until the next row.
    QByteArrayView bytes(int column) const;
    QString text(int column) const;
    // NULL, empty or only ASCII blanks.
    bool isBlank(int column) const;
    // Numbers as QVariant would convert them: stored numbers as they are, texts parsed, NULL and others 0.
    qint64 toLongLong(int column) const;
    double toDouble(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    const pg_result *m_serverRow = nullptr;
    const QSqlQuery *m_query = nullptr;
    mutable QList<QByteArray> m_texts; // PostgreSQL: the texts handed out for the current row
};

// The one shared connection to the program's database: the home's SQLite file, or a PostgreSQL database that
// several desks share. Every statement binds its values as parameters; values are never spliced into SQL text.
// Where the two engines' SQL differs, the store keeps both statements side by side and picks one with
// isPostgresql().
class Database
{
public:
    explicit Database(QString connectionName = QStringLiteral("tevanu"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // SQLite: opens (creating the file and its folder when missing) with WAL and synchronous=FULL. A file whose
    // data was moved to a server (markMovedToServer) is refused with a DatabaseError naming the server and the
    // code movedToServerCode, before anything is written to it.
    void open(const QString &fileName);
    // Either engine. PostgreSQL connects with TLS when the server offers it.
    void open(const DatabaseTarget &target);
    void close();
    bool isOpen() const;
    const DatabaseTarget &target() const { return m_target; }
    bool isPostgresql() const { return m_target.isPostgresql(); }
    // SQLite: the database file; empty on PostgreSQL.
    const QString &fileName() const { return m_fileName; }
    // The operator that matches a pattern ignoring the case of Latin letters, as SQLite's LIKE does.
    QString like() const { return isPostgresql() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"); }
    // Inside a transaction: waits until no other desk holds `name` and holds it until the transaction ends
    // (PostgreSQL's transaction advisory lock; on SQLite the open write transaction already excludes others).
    void lockUntilCommit(const QString &name);
    QSqlDatabase connection() const;
    const QString &connectionName() const { return m_connectionName; }
    sqlite3 *handle() const;

    // Runs one statement; true when it changed more than zero rows.
    bool execute(const QString &sql, const QVariantList &values = {});
    // Runs a statement that returns rows, in order.
    QList<QSqlRecord> select(const QString &sql, const QVariantList &values = {});
    std::optional<QSqlRecord> selectOne(const QString &sql, const QVariantList &values = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Streams rows to `visit` without collecting them (for large reads).
    void forEach(const QString &sql, const QVariantList &values, const std::function<void(const QSqlRecord &)> &visit);
    // The same, handing over the positioned query itself: values by column index, no record copied per row.
    void forEachRow(const QString &sql, const QVariantList &values,
                    const std::function<void(const QSqlQuery &)> &visit);

    // The same straight from the engine, for the large batch reads: values bound as in every statement (texts,
    // whole numbers, reals, NULL), columns read without QVariant (on PostgreSQL through libpq, a row at a time).
    void forEachRaw(const QString &sql, const QVariantList &values, const std::function<void(const RawRow &)> &visit);

    // Refreshes the planner's statistics of every table (ANALYZE on both engines; on SQLite from a sample of each
    // index, so it takes a moment even on a large file). Call after rows change in bulk: an import, a restore, a
    // clearing, a migration. Inside a transaction on PostgreSQL the statistics become visible with its commit.
    void analyze();

    // Catalogue look-ups (names compared ignoring case).
    bool hasTable(const QString &table);
    bool hasColumn(const QString &table, const QString &column);
    bool hasIndex(const QString &index);
    QStringList columnNames(const QString &table);

    // Records in the SQLite file `fileName` that its data now lives on `server` (a table of its own, the data left
    // as it was), so that the file is never opened again by accident. Throws DatabaseError.
    static void markMovedToServer(const QString &fileName, const DatabaseTarget &server, const QDateTime &moment);
    static inline const QString movedToServerCode = QStringLiteral("moved-to-server");

    // Every statement text is handed to the observer before it runs (tests use it).
    void setStatementObserver(std::function<void(const QString &)> observer) { m_observer = std::move(observer); }

    // Consistent snapshot of the live database into `target` (SQLite's backup API; pg_dump's custom format on
    // PostgreSQL). Written under a temporary name and renamed when complete.
    void backupTo(const QString &target);

    bool inTransaction() const { return m_transactionDepth > 0; }

    // Who works through this connection, named in the record of changes: the logged-in user in the program, the
    // operating-system user in tevanu-admin.
    void setActingUser(const QString &name) { m_actingUser = name; }
    const QString &actingUser() const { return m_actingUser; }
    // PostgreSQL, outside a transaction: when the server closed the connection (a restart, a network cut), opens
    // it again; true when it did. Statements call it themselves after a failure.
    bool reconnectIfLost();

private:
    friend class Transaction;
    void run(const QString &sql);
    // PostgreSQL: sends a statement with its values as parameters through libpq on the driver's own connection, in
    // one round trip, and hands each row of the server's answer to `visit` until it returns false (the rest is read
    // and dropped); the number of rows the statement changed. Nothing (nothing sent, or no row visited) when the
    // connection is closed, busy, or found lost before any row outside a transaction, for a change outside a
    // transaction, or for a value the driver writes otherwise: the statement then goes through the driver (which
    // also connects again).
    std::optional<int> sendToServer(const QString &sql, const QVariantList &values,
                                    const std::function<bool(const pg_result *)> &visit);
    // The same, each row seen as the driver's positioned query; false when it went nowhere.
    bool forEachServerRow(const QString &sql, const QVariantList &values,
                          const std::function<bool(const QSqlQuery &)> &visit);
    // forEachRow through the driver.
    void forEachDriverRow(const QString &sql, const QVariantList &values,
                          const std::function<void(const QSqlQuery &)> &visit);
    friend class PreparedStatement;

    QString m_connectionName;
    DatabaseTarget m_target;
    QString m_fileName;
    int m_transactionDepth = 0;
    QString m_actingUser;
    std::function<void(const QString &)> m_observer;
};

// A statement prepared once and then run many times with new values: SQLite parses it once, a server plans it once
// and is afterwards sent only the values (one round trip a run instead of three). For the rows of a batch or the
// lines of one payment, inside one unit of work; values are converted as Database::execute converts them.
class PreparedStatement
{
public:
    PreparedStatement(Database &db, const QString &sql);
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    // Runs the statement with `values` (as many as it has placeholders); throws DatabaseError.
    void run(const QVariantList &values);

private:
    Database &m_db;
    QString m_sql;
    std::optional<QSqlQuery> m_query;
};

// A unit of work that rolls back unless committed. Nested units become savepoints.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    int m_depth;
    bool m_done = false;
};

// `name` as a quoted SQL identifier (double quotes, inner quotes doubled), the same on both engines: for names
// that come from a catalogue or a setting and can be nothing but a name.
QString quotedIdentifier(const QString &name);

// Runs `work` (which opens and commits its own Transaction) and runs it again, up to a few times, when another
// desk's transaction made it fail with a retryable error; any other error, or the last retryable one, is thrown.
// Inside an open transaction it runs once: only the outermost unit of work can be repeated.
template <typename Work> auto retryingTransaction(Database &db, Work &&work) -> decltype(work())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const DatabaseError &error) {
            if (!error.isRetryable() || db.inTransaction() || attempt >= 8)
                throw;
        }
    }
}
