#pragma once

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

// A failed statement; what() and text() carry the engine's own message.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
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
