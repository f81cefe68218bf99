#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Database;

// Rows for one table sent many at a time: one prepared multi-row INSERT per batch instead of one statement (and,
// on a server, one round trip) per row. Table and column names come from the caller's code, never from outside;
// every value is bound. Call flush() before committing; rows still held when the batch is destroyed are dropped.
class RowBatch
{
public:
    RowBatch(Database &db, const QString &table, const QStringList &columns);

    void add(const QVariantList &row);
    void flush();

private:
    QString statement(int rows) const;
    void send(QSqlQuery &query, qsizetype firstValue, int rows);

    Database &m_db;
    QString m_head;
    qsizetype m_columns;
    int m_rowsPerStatement;
    std::optional<QSqlQuery> m_full;
    QVariantList m_values;
};
