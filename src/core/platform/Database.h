#pragma once

#include <QByteArrayView>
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

// A failed statement; what() and text() carry the engine's own message.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One row of a raw read, straight from SQLite: no QVariant, no record. Valid only inside the visit.
class RawRow
{
public:
    explicit RawRow(sqlite3_stmt *statement)
        : m_statement(statement)
    {}

    bool isNull(int column) const;
    // The column's UTF-8 bytes (a number as SQLite writes it); valid until the next row.
    QByteArrayView bytes(int column) const;
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }
    // Numbers as QVariant would convert them: stored numbers as they are, texts parsed, NULL and others 0.
    qint64 toLongLong(int column) const;
    double toDouble(int column) const;

private:
    sqlite3_stmt *m_statement;
};

// The one shared connection to the program's SQLite file.
// Every statement binds its values as parameters; values are never spliced into SQL text.
class Database
{
public:
    explicit Database(QString connectionName = QStringLiteral("tevanu"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating the file and its folder when missing) with WAL and synchronous=FULL.
    void open(const QString &fileName);
    void close();
    bool isOpen() const;
    const QString &fileName() const { return m_fileName; }
    QSqlDatabase connection() const;
    sqlite3 *handle() const;

    // Runs one statement; true when it changed more than zero rows.
    bool executesql(const QString &sql, const QVariantList &values = {});
    // Runs a statement that returns rows, in order.
    QList<QSqlRecord> select(const QString &sql, const QVariantList &values = {});
    std::optional<QSqlRecord> selectOne(const QString &sql, const QVariantList &values = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Streams rows to `visit` without collecting them (for large reads).
    void forEach(const QString &sql, const QVariantList &values, const std::function<void(const QSqlRecord &)> &visit);
    // The same, handing over the positioned query itself: values by column index, no record copied per row.
    void forEachRow(const QString &sql, const QVariantList &values, const std::function<void(const QSqlQuery &)> &visit);

    // The same straight from SQLite, for the large batch reads: values bound as in every statement (texts,
    // whole numbers, reals, NULL), columns read without QVariant.
    void forEachRaw(const QString &sql, const QVariantList &values, const std::function<void(const RawRow &)> &visit);

    // Catalogue look-ups (names compared ignoring case).
    bool hasTable(const QString &table);
    bool hasColumn(const QString &table, const QString &column);
    bool hasIndex(const QString &index);
    QStringList columnNames(const QString &table);

    // Every statement text is handed to the observer before it runs (tests use it).
    void setStatementObserver(std::function<void(const QString &)> observer) { m_observer = std::move(observer); }

    // Consistent snapshot of the live database into `target` (SQLite's backup API).
    void backupTo(const QString &target);

private:
    friend class Transaction;
    void run(const QString &sql);

    QString m_connectionName;
    QString m_fileName;
    int m_transactionDepth = 0;
    std::function<void(const QString &)> m_observer;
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
