/*
 * Reads and writes the children's monthly attendance figures in `yeda` and the punch counts in the
 * work tables `tempkq` and `tempkqtotal`. storeCounts replaces both work tables with a punch
 * file's distinct (date, card) pairs and then derives the per-card totals from them. carryPlan
 * joins those stored totals to current children by card number and shows what would be written.
 * carry then writes that plan's figures, guarded again by child number and card. storeCounts and
 * carry each run inside one Transaction, using prepared Batch statements for their many rows.
 */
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
    // isNull, not isEmpty, is tested: only a null QString binds as NULL, and an empty but non-null
    // one already binds as ''.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// A NULL column is a figure never entered and gives nullopt, so a stored 0 stays distinct from a
// blank cell.
std::optional<int> figureOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

// The order matters: registerRows reads month m+1 from result column 3 + m, so these columns must
// come in month order.
QString allMonthColumns()
{
    QStringList columns;
    for (int m = 1; m <= 12; ++m)
        columns << AttendanceRules::monthColumn(m);
    return columns.join(QStringLiteral(", "));
}

// The column name is pasted into SQL text rather than bound, so only names from monthColumn for
// months 1..12 may reach a statement; month 0 or 13 throws before any SQL is built.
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
    // The statement is prepared once and may be run many times; a prepare failure throws a
    // DatabaseError carrying the engine's message and code. m_server records whether the engine is
    // PostgreSQL, which run needs for its NUL check.
    Batch(Database &db, const QString &sql)
        : m_query(db.connection())
        , m_server(db.isPostgresql())
    {
        if (!m_query.prepare(sql))
            throw failure();
    }
    // Values are bound by position, so their count and order must match the statement's
    // placeholders.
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
    // The rows the last run touched; carry adds this up so that a row no longer matching the WHERE
    // adds 0.
    int changed() const { return m_query.numRowsAffected(); }

private:
    // The engine's message and code, so another desk's conflict can be told from a real failure.
    DatabaseError failure() const
    {
        // The engine's own text is preferred; the driver's generic text is used only when the
        // engine gives none.
        const QSqlError error = m_query.lastError();
        return DatabaseError(error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                             error.nativeErrorCode());
    }

    QSqlQuery m_query;
    bool m_server;
};

} // namespace

// Counts lines matched to a current child, not distinct cards: two current children holding the
// same card give two lines and count twice.
int AttendanceStore::CarryPlan::childCount() const
{
    return int(std::count_if(lines.cbegin(), lines.cend(), [](const CarryLine &line) { return line.known(); }));
}

// Unmatched cards come last in `lines` (see carryPlan's ordering), so they are listed in card
// order.
QStringList AttendanceStore::CarryPlan::unknownCards() const
{
    QStringList cards;
    for (const CarryLine &line : lines) {
        if (!line.known())
            cards << line.card;
    }
    return cards;
}

// An empty text allows carrying only when exactly one month was found and its month number equals
// `month`. Example: only March punches with month 4 selected gives the second message, naming the
// found month and asking for month 3. Two or more found months give the last message, listing all
// of them.
QString AttendanceStore::CarryPlan::refusal() const
{
    if (months.isEmpty())
        return QStringLiteral("文件中没有有效的打卡记录，不能导入。");
    if (months.size() == 1 && months.constFirst().month() == month)
        return {};
    QStringList found;
    for (const QDate &first : months)
        found << first.toString(QStringLiteral("yyyy年M月"));
    if (months.size() == 1)
        return QStringLiteral("文件中的打卡记录是%1的，不是所选的%2月，不能导入。请选择%3月后再导入。")
            .arg(found.constFirst())
            .arg(month)
            .arg(months.constFirst().month());
    return QStringLiteral(
               "文件中含有%1的打卡记录，一次只能导入一个月，不能导入。请从考勤机导出所选月份的数据后再导入。")
        .arg(found.join(u'、'));
}

AttendanceStore::AttendanceStore(Database &db)
    : m_db(db)
{}

// Builds the WHERE tail for the chosen filter with its values bound in placeholder order; isly=0
// keeps only current children.
QList<AttendanceStore::RegisterRow> AttendanceStore::registerRows(const ChildStore::Selection &selection)
{
    using Filter = ChildStore::Filter;
    const QString &text = selection.text;
    QString condition;
    QVariantList values;
    switch (selection.filter) {
    case Filter::All:
        condition = QStringLiteral("isly=0 ORDER BY id");
        break;
    case Filter::Grade:
        // A child without a class comes first, as SQLite sorts NULL.
        condition = QStringLiteral("nj=? AND isly=0 ORDER BY bj NULLS FIRST, xh");
        values = {text};
        break;
    case Filter::Class:
        condition = QStringLiteral("nj=? AND bj=? AND isly=0 ORDER BY xh");
        // Here `text` is the class, and the grade comes from the selection's own field.
        values = {selection.grade, text};
        break;
    case Filter::Name:
        condition = QStringLiteral("xm=? AND isly=0 ORDER BY id");
        values = {text};
        break;
    // The operator comes from Database::like(), so the match follows whatever that engine-specific
    // operator does; the pattern is built from the cleaned text.
    case Filter::Search: {
        // Pinyin initials only; % and _ typed by the user are matched as they are.
        condition = u"bm " + m_db.like() + u" ? ESCAPE '\\' AND isly=0 ORDER BY id";
        values = {SearchText::containsPattern(SearchText::cleaned(text))};
        break;
    }
    }
    QList<RegisterRow> rows;
    // Result columns 0..2 are number, name and class; columns 3..14 are a1..a12.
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

// An empty map returns false without touching the database. Every entry is range-checked before
// any SQL is built, so one bad month or figure throws and writes nothing. Example: {3: 20, 4: 18}
// runs "UPDATE yeda SET a3=?, a4=? WHERE xh=? AND isly=0" with the values 20, 18 and the child
// number.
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

// Deletes both work tables and then refills them inside one transaction, so a failure leaves the
// previous import intact. The named lock makes concurrent imports wait for each other instead of
// interleaving their rows.
void AttendanceStore::storeCounts(const PunchFile::Counts &counts)
{
    Transaction transaction(m_db);
    // The counts are one shared set: two desks importing at once replace it one after the other.
    m_db.lockUntilCommit(QStringLiteral("tevanu-attendance-counts"));
    m_db.execute(QStringLiteral("DELETE FROM tempkq"));
    m_db.execute(QStringLiteral("DELETE FROM tempkqtotal"));
    // Many rows per statement: binding row by row costs more than SQLite's own work.
    constexpr qsizetype rowsPerStatement = 250;
    // Example: rows = 3 gives "INSERT INTO tempkq (kqsj, kqid) VALUES (?, ?),(?, ?),(?, ?)".
    auto statement = [](qsizetype rows) -> QString {
        QStringList values(rows, QStringLiteral("(?, ?)"));
        return QStringLiteral("INSERT INTO tempkq (kqsj, kqid) VALUES ") + values.join(u',');
    };
    const qsizetype punches = counts.punches.size();
    std::optional<Batch> full;
    // Only the last chunk can be short. Example: 600 punches run as 250 and 250 through the one
    // reused `full` statement, then 100 through a statement prepared just for that last chunk.
    for (qsizetype first = 0; first < punches; first += rowsPerStatement) {
        const qsizetype rows = std::min(rowsPerStatement, punches - first);
        QVariantList values;
        values.reserve(rows * 2);
        for (qsizetype i = first; i < first + rows; ++i) {
            const PunchFile::Punch &punch = counts.punches.at(i);
            // Dates are written as ISO yyyy-MM-dd; carryPlan relies on this when it takes the
            // first seven characters as the month.
            values << PunchFile::Counts::date(punch).toString(Qt::ISODate) << text(counts.card(punch));
        }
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
    // Reads the rows back by their ID column rather than by card.
    m_db.forEachRow(QStringLiteral("SELECT kqid, kqts FROM tempkqtotal ORDER BY ID"), {},
                    [&counts](const QSqlQuery &query) {
                        counts.append({query.value(0).toString(), query.value(1).toInt()});
                    });
    return counts;
}

// Runs three queries. The first lists each counted card with its matching current children,
// putting cards with no match last (false sorts before true in `y.id IS NULL`). The second lists
// card holders with no counted punch. The third finds the months the punches fall in. The card
// match is exact equality with the raw eight-character card, blanks included.
AttendanceStore::CarryPlan AttendanceStore::carryPlan(int month, bool countsPresentDays, int fullDays)
{
    const QString column = checkedColumn(month);
    CarryPlan plan;
    plan.month = month;
    // Children without a card (blank kqcode) never match.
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
                            // With countsPresentDays false and fullDays 22, a card punched on 20
                            // days gives 2, and one punched on 25 days gives 0, never below 0.
                            line.figure = AttendanceRules::carriedFigure(line.days, countsPresentDays, fullDays);
                        }
                        plan.lines.append(line);
                    });
    // A month with no punch gives 0 when figures count days present, or fullDays when they count
    // days absent.
    const int absentFigure = AttendanceRules::carriedFigure(0, countsPresentDays, fullDays);
    m_db.forEachRow(QStringLiteral("SELECT y.kqcode, y.xh, y.xm, y.bj, y.") + column +
                        QStringLiteral(" FROM yeda y WHERE y.isly = 0 AND trim(y.kqcode) <> '' AND NOT EXISTS "
                                       "(SELECT 1 FROM tempkqtotal t WHERE t.kqid = y.kqcode) "
                                       "ORDER BY y.kqcode, y.xh, y.id"),
                    {}, [&plan, absentFigure](const QSqlQuery &query) {
                        // No-punch lines have 0 days, the current figure as `stored`, and the
                        // figure of a month absent throughout.
                        plan.noPunch.append({query.value(0).toString(), 0, query.value(1).toString(),
                                             query.value(2).toString(), query.value(3).toString(),
                                             figureOf(query.value(4)), absentFigure});
                    });
    // The punches are stored as ISO dates, so their first seven characters name the month.
    m_db.forEachRow(QStringLiteral("SELECT DISTINCT substr(kqsj, 1, 7) FROM tempkq ORDER BY 1"), {},
                    [&plan](const QSqlQuery &query) {
                        // A prefix of the form yyyy-MM with "-01" appended parses as the month's
                        // first day; a prefix that is no valid date is dropped.
                        const QDate first =
                            QDate::fromString(query.value(0).toString() + QStringLiteral("-01"), Qt::ISODate);
                        if (first.isValid())
                            plan.months.append(first);
                    });
    return plan;
}

// Checks the month and the refusal again, so a plan for a wrong month writes nothing. The plan's
// rows are not re-read: the WHERE requires the same number, the same card and isly=0, so a child
// who left or changed card since the plan was made is skipped and adds 0 to the result.
int AttendanceStore::carry(const CarryPlan &plan, bool absentWithoutPunch)
{
    const QString column = checkedColumn(plan.month);
    if (!plan.refusal().isEmpty())
        throw std::invalid_argument("the punches are not of the plan's month");
    Transaction transaction(m_db);
    Batch update(m_db,
                 QStringLiteral("UPDATE yeda SET ") + column + QStringLiteral("=? WHERE xh=? AND kqcode=? AND isly=0"));
    int written = 0;
    const auto write = [&update, &written](const CarryLine &line) {
        // Only known lines from `lines` reach here, and every no-punch line carries absentFigure,
        // so `figure` always holds a value.
        update.run({*line.figure, line.childNumber, line.card});
        written += update.changed();
    };
    for (const CarryLine &line : plan.lines) {
        if (line.known())
            write(line);
    }
    if (absentWithoutPunch) {
        for (const CarryLine &line : plan.noPunch)
            write(line);
    }
    transaction.commit();
    return written;
}
