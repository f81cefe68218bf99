#include "core/database/RowBatch.h"

#include "core/database/Database.h"

#include <QSqlError>

#include <algorithm>

namespace {

// SQLite's historical bound on the parameters of one statement; far below PostgreSQL's.
constexpr int maximumParameters = 999;

} // namespace

RowBatch::RowBatch(Database &db, const QString &table, const QStringList &columns)
    : m_db(db)
    , m_head(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
             QStringLiteral(") VALUES "))
    , m_columns(columns.size())
    , m_rowsPerStatement(std::max(1, maximumParameters / int(std::max<qsizetype>(1, columns.size()))))
{}

QString RowBatch::statement(int rows) const
{
    QString one = QStringLiteral("(?");
    for (qsizetype c = 1; c < m_columns; ++c)
        one += QStringLiteral(", ?");
    one += u')';
    QString sql = m_head;
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            sql += QStringLiteral(", ");
        sql += one;
    }
    return sql;
}

void RowBatch::send(QSqlQuery &query, qsizetype firstValue, int rows)
{
    const qsizetype count = qsizetype(rows) * m_columns;
    for (qsizetype i = 0; i < count; ++i)
        query.bindValue(int(i), m_values.at(firstValue + i));
    if (!query.exec())
        throw DatabaseError(query.lastError().text(), query.lastError().nativeErrorCode());
}

void RowBatch::add(const QVariantList &row)
{
    Q_ASSERT(row.size() == m_columns);
    m_values.append(row);
    if (m_values.size() < qsizetype(m_rowsPerStatement) * m_columns)
        return;
    if (!m_full) {
        m_full.emplace(m_db.connection());
        if (!m_full->prepare(statement(m_rowsPerStatement)))
            throw DatabaseError(m_full->lastError().text());
    }
    send(*m_full, 0, m_rowsPerStatement);
    m_values.clear();
}

void RowBatch::flush()
{
    if (m_values.isEmpty())
        return;
    const int rows = int(m_values.size() / m_columns);
    QSqlQuery rest(m_db.connection());
    if (!rest.prepare(statement(rows)))
        throw DatabaseError(rest.lastError().text());
    send(rest, 0, rows);
    m_values.clear();
}
