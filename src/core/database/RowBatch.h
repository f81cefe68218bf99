#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class Database;
class PreparedStatement;

// Rows for one table sent many at a time: one multi-row INSERT per batch, prepared once and run again for every
// full batch (values bound and stored as every statement stores them), instead of one statement — and, on a
// server, its round trips — per row. Table and column names come from the caller's code, never from outside. Call
// flush() before committing; rows still held when the batch is destroyed are dropped.
class RowBatch
{
public:
    RowBatch(Database &db, const QString &table, const QStringList &columns);
    ~RowBatch();

    void add(const QVariantList &row);
    void flush();

private:
    QString statement(int rows) const;

    Database &m_db;
    QString m_head;
    qsizetype m_columns;
    int m_rowsPerStatement;
    std::unique_ptr<PreparedStatement> m_full; // the statement of a whole batch, prepared once
    QVariantList m_values;
};
