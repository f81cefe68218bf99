#include "core/attendance/AttendanceStore.h"

#include "core/attendance/AttendanceRules.h"
#include "core/database/Database.h"
#include "core/shell/SearchText.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

// An empty text is stored as '' (NULL would count as no card at all).
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

std::optional<int> figureOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

QString allMonthColumns()
{
    QStringList columns;
    for (int m = 1; m <= 12; ++m)
        columns << AttendanceRules::monthColumn(m);
    return columns.join(QStringLiteral(", "));
}

QString checkedColumn(int month)
{
    const QString column = AttendanceRules::monthColumn(month);
    if (column.isEmpty())
        throw std::invalid_argument("month out of range");
    return column;
}

// One prepared statement run for many rows.
class Batch
{
public:
    Batch(Database &db, const QString &sql)
        : m_query(db.connection())
        , m_server(db.isPostgresql())
    {
        if (!m_query.prepare(sql))
            throw failure();
    }
    void run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i) {
            // The server's texts cannot hold NUL (a damaged punch file): refused rather than cut short.
            if (m_server && values.at(i).typeId() == QMetaType::QString && values.at(i).toString().contains(QChar(0)))
                throw DatabaseError(QStringLiteral("文本中含有空字符（NUL），数据库服务器无法保存。"));
            m_query.bindValue(i, values.at(i));
        }
        if (!m_query.exec())
            throw failure();
    }
    int changed() const { return m_query.numRowsAffected(); }

private:
    // The engine's message and code, so another desk's conflict can be told from a real failure.
    DatabaseError failure() const
    {
        const QSqlError error = m_query.lastError();
        return DatabaseError(error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                             error.nativeErrorCode());
    }

    QSqlQuery m_query;
    bool m_server;
};

} // namespace

int AttendanceStore::CarryPlan::childCount() const
{
    return int(std::count_if(lines.cbegin(), lines.cend(), [](const CarryLine &line) { return line.known(); }));
}

QStringList AttendanceStore::CarryPlan::unknownCards() const
{
    QStringList cards;
    for (const CarryLine &line : lines) {
        if (!line.known())
            cards << line.card;
    }
    return cards;
}

QStringList AttendanceStore::CarryPlan::overfullCards() const
{
    QStringList cards;
    for (const CarryLine &line : lines) {
        if (line.known() && line.days > AttendanceRules::maxFigure && !cards.contains(line.card))
            cards << line.card;
    }
    return cards;
}

AttendanceStore::AttendanceStore(Database &db)
    : m_db(db)
{}

QList<AttendanceStore::RegisterRow> AttendanceStore::registerRows(ChildStore::Filter filter, const QString &text)
{
    using Filter = ChildStore::Filter;
    QString condition;
    QVariantList values;
    switch (filter) {
    case Filter::All:
        condition = QStringLiteral("isly=0 ORDER BY id");
        break;
    case Filter::Grade:
        // A child without a class comes first, as SQLite sorts NULL.
        condition = QStringLiteral("nj=? AND isly=0 ORDER BY bj NULLS FIRST, xh");
        values = {text};
        break;
    case Filter::Class:
        condition = QStringLiteral("bj=? AND isly=0 ORDER BY xh");
        values = {text};
        break;
    case Filter::Name:
        condition = QStringLiteral("xm=? AND isly=0 ORDER BY id");
        values = {text};
        break;
    case Filter::Search: {
        // Pinyin initials only; % and _ typed by the user are matched as they are.
        condition = u"bm " + m_db.like() + u" ? ESCAPE '\\' AND isly=0 ORDER BY id";
        values = {SearchText::containsPattern(SearchText::cleaned(text))};
        break;
    }
    }
    QList<RegisterRow> rows;
    m_db.forEachRow(QStringLiteral("SELECT xh, xm, bj, ") + allMonthColumns() + QStringLiteral(" FROM yeda WHERE ") +
                        condition,
                    values, [&rows](const QSqlQuery &query) {
                        RegisterRow row;
                        row.childNumber = query.value(0).toString();
                        row.childName = query.value(1).toString();
                        row.className = query.value(2).toString();
                        for (int m = 0; m < 12; ++m)
                            row.figures[std::size_t(m)] = figureOf(query.value(3 + m));
                        rows.append(row);
                    });
    return rows;
}

bool AttendanceStore::storeFigures(const QString &childNumber, const QMap<int, int> &figures)
{
    if (figures.isEmpty())
        return false;
    QStringList assignments;
    QVariantList values;
    for (auto it = figures.cbegin(); it != figures.cend(); ++it) {
        if (it.value() < 0 || it.value() > AttendanceRules::maxFigure)
            throw std::invalid_argument("attendance figure out of range");
        assignments << checkedColumn(it.key()) + QStringLiteral("=?");
        values << it.value();
    }
    values << childNumber;
    return m_db.execute(QStringLiteral("UPDATE yeda SET ") + assignments.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE xh=? AND isly=0"),
                        values);
}

void AttendanceStore::storeCounts(const PunchFile::Counts &counts)
{
    Transaction transaction(m_db);
    // The counts are one shared set: two desks importing at once replace it one after the other.
    m_db.lockUntilCommit(QStringLiteral("tevanu-attendance-counts"));
    m_db.execute(QStringLiteral("DELETE FROM tempkq"));
    m_db.execute(QStringLiteral("DELETE FROM tempkqtotal"));
    // Many rows per statement: binding row by row costs more than SQLite's own work.
    constexpr qsizetype rowsPerStatement = 250;
    auto statement = [](qsizetype rows) -> QString {
        QStringList values(rows, QStringLiteral("(?, ?)"));
        return QStringLiteral("INSERT INTO tempkq (kqsj, kqid) VALUES ") + values.join(u',');
    };
    const qsizetype pairs = counts.pairs.size();
    std::optional<Batch> full;
    for (qsizetype first = 0; first < pairs; first += rowsPerStatement) {
        const qsizetype rows = std::min(rowsPerStatement, pairs - first);
        QVariantList values;
        values.reserve(rows * 2);
        for (qsizetype i = first; i < first + rows; ++i)
            values << text(counts.pairs.at(i).first) << text(counts.pairs.at(i).second);
        if (rows == rowsPerStatement) {
            if (!full)
                full.emplace(m_db, statement(rowsPerStatement));
            full->run(values);
        } else {
            Batch(m_db, statement(rows)).run(values);
        }
    }
    // Totals in card order (the blank card first), whichever way the engine groups.
    m_db.execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) SELECT kqid, count(kqid) FROM tempkq "
                                "GROUP BY kqid ORDER BY kqid"));
    transaction.commit();
}

QList<PunchFile::CardDays> AttendanceStore::storedCounts()
{
    QList<PunchFile::CardDays> counts;
    m_db.forEachRow(QStringLiteral("SELECT kqid, kqts FROM tempkqtotal ORDER BY ID"), {},
                    [&counts](const QSqlQuery &query) {
                        counts.append({query.value(0).toString(), query.value(1).toInt()});
                    });
    return counts;
}

AttendanceStore::CarryPlan AttendanceStore::carryPlan(int month, bool countsPresentDays, int fullDays)
{
    const QString column = checkedColumn(month);
    CarryPlan plan;
    plan.month = month;
    // Children without a card (blank kqcode) never match, not even the blank card of an empty punch line.
    m_db.forEachRow(QStringLiteral("SELECT t.kqid, t.kqts, y.xh, y.xm, y.bj, y.") + column +
                        QStringLiteral(" FROM tempkqtotal t LEFT JOIN yeda y ON y.kqcode = t.kqid AND y.isly = 0 "
                                       "AND trim(y.kqcode) <> '' ORDER BY y.id IS NULL, t.kqid, y.xh, y.id"),
                    {}, [&plan, countsPresentDays, fullDays](const QSqlQuery &query) {
                        CarryLine line;
                        line.card = query.value(0).toString();
                        line.days = query.value(1).toInt();
                        if (!query.value(2).isNull()) {
                            line.childNumber = query.value(2).toString();
                            line.childName = query.value(3).toString();
                            line.className = query.value(4).toString();
                            line.stored = figureOf(query.value(5));
                            line.figure = AttendanceRules::carriedFigure(line.days, countsPresentDays, fullDays);
                        }
                        plan.lines.append(line);
                    });
    return plan;
}

int AttendanceStore::carry(const CarryPlan &plan)
{
    const QString column = checkedColumn(plan.month);
    if (!plan.overfullCards().isEmpty())
        throw std::invalid_argument("cards punched on more dates than a month has");
    Transaction transaction(m_db);
    Batch update(m_db,
                 QStringLiteral("UPDATE yeda SET ") + column + QStringLiteral("=? WHERE xh=? AND kqcode=? AND isly=0"));
    int written = 0;
    for (const CarryLine &line : plan.lines) {
        if (!line.known())
            continue;
        update.run({*line.figure, line.childNumber, line.card});
        written += update.changed();
    }
    transaction.commit();
    return written;
}
