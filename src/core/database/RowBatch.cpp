#include "core/database/RowBatch.h"

#include "core/database/Database.h"

#include <algorithm>

namespace {

// The parameters of one statement. On a server, as many as SQLite's historical bound allows: each batch is a round
// trip. On SQLite, where a statement costs no trip, fewer: parsing a statement costs time that grows with the
// square of its parameters (each one is named and looked up among those before it).
int maximumParameters(const Database &db)
{
    return db.isPostgresql() ? 999 : 120;
}

} // namespace

RowBatch::RowBatch(Database &db, const QString &table, const QStringList &columns)
    : m_db(db)
    , m_head(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
             QStringLiteral(") VALUES "))
    , m_columns(columns.size())
    , m_rowsPerStatement(std::max(1, maximumParameters(db) / int(std::max<qsizetype>(1, columns.size()))))
{}

RowBatch::~RowBatch() = default;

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

void RowBatch::add(const QVariantList &row)
{
    Q_ASSERT(row.size() == m_columns);
    m_values.append(row);
    if (m_values.size() < qsizetype(m_rowsPerStatement) * m_columns)
        return;
    if (!m_full)
        m_full = std::make_unique<PreparedStatement>(m_db, statement(m_rowsPerStatement));
    m_full->run(m_values);
    m_values.clear();
}

void RowBatch::flush()
{
    if (m_values.isEmpty())
        return;
    m_db.execute(statement(int(m_values.size() / m_columns)), m_values);
    m_values.clear();
}
