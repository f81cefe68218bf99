#include "core/statistics/StatisticsStore.h"

#include "core/database/Database.h"
#include "core/database/PaidLineTotals.h"
#include "core/fees/OpeningBalance.h"
#include "core/fees/PaymentMethod.h"

#include <QDate>
#include <QHash>

#include <algorithm>

namespace {

Money money(const QVariant &value)
{
    return Money::fromUnits(value.toLongLong());
}

const QString temporaryCode = QStringLiteral("lssj");

// The month columns of the register; the attendance statement picks its column from this list only.
const char *const monthColumns[] = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"};

void addPaidLines(Database &db, FeeTable &table, const QVariantList &range,
                  const QHash<QString, qsizetype> &gradeColumn, const QStringList &codes)
{
    // SQLite groups by sorting, which costs more than the read itself on a year of lines; so the lines of the
    // period come as they are (both tables read from covering indexes) and are summed here, as over the view
    // v_flxm: a line counts once for every register row of its child (none when the child is not registered),
    // in that row's grade, on its item's row.
    QHash<QByteArray, QList<qsizetype>> columnsOfChild;
    db.forEachRaw(QStringLiteral("SELECT xh, nj FROM yeda WHERE xh IS NOT NULL"), {}, [&](const RawRow &row) {
        QList<qsizetype> &columns = columnsOfChild[row.bytes(0).toByteArray()];
        const auto column = gradeColumn.constFind(row.text(1));
        columns.append(column == gradeColumn.cend() ? -1 : *column);
    });
    QHash<QByteArray, qsizetype> codeRow;
    for (qsizetype r = codes.size() - 1; r >= 0; --r)
        codeRow.insert(codes.at(r).toUtf8(), r);
    QByteArray lastChild;
    const QList<qsizetype> *lastColumns = nullptr;
    db.forEachRaw(QStringLiteral("SELECT l.xh, l.sfbm, l.jfje FROM jfjl r INNER JOIN jflsb l ON l.lsh = r.lsh "
                                 "WHERE r.jfsj>=? AND r.jfsj<?"),
                  range, [&](const RawRow &row) {
                      if (row.isNull(0))
                          return;
                      const QByteArrayView child = row.bytes(0);
                      if (!lastColumns || child != lastChild) {
                          lastChild = child.toByteArray();
                          const auto found = columnsOfChild.constFind(lastChild);
                          static const QList<qsizetype> none;
                          lastColumns = found == columnsOfChild.cend() ? &none : &*found;
                      }
                      if (lastColumns->isEmpty())
                          return;
                      const QByteArrayView code = row.bytes(1);
                      const auto line = codeRow.constFind(QByteArray::fromRawData(code.data(), code.size()));
                      if (line == codeRow.cend())
                          return;
                      const Money amount = Money::fromUnits(row.toLongLong(2));
                      for (const qsizetype column : *lastColumns) {
                          if (column >= 0)
                              table.rows[*line].cells[column] += amount;
                      }
                  });
}

} // namespace

QString FeePeriod::firstDay() const
{
    return QDate(year, month == 0 ? 1 : month, 1).toString(Qt::ISODate);
}

QString FeePeriod::dayAfter() const
{
    const QDate first(year, month == 0 ? 1 : month, 1);
    return (month == 0 ? first.addYears(1) : first.addMonths(1)).toString(Qt::ISODate);
}

StatisticsStore::StatisticsStore(Database &db)
    : m_db(db)
{}

FeeTable StatisticsStore::feeTable(const FeePeriod &period)
{
    FeeTable table;
    m_db.forEachRow(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid"), {},
                    [&table](const QSqlQuery &row) { table.grades.append(row.value(0).toString()); });
    QStringList codes;
    m_db.forEachRow(QStringLiteral("SELECT sfbm, sfxm FROM sfxm ORDER BY ID"), {}, [&](const QSqlQuery &row) {
        codes.append(row.value(0).toString());
        table.rows.append({row.value(1).toString(), {}, {}});
    });
    if (!table.rows.isEmpty()) {
        codes.append(temporaryCode);
        table.rows.append({QStringLiteral("临时收费"), {}, {}});
        // Arrears brought forward are collected on lines of their own code: a row, so the sums stay whole.
        if (m_db.selectOne(QStringLiteral("SELECT 1 FROM jflsb WHERE sfbm=? LIMIT 1"), {OpeningBalance::itemCode()})) {
            codes.append(OpeningBalance::itemCode());
            table.rows.append({OpeningBalance::itemName(), {}, {}});
        }
    }
    table.complete = !table.grades.isEmpty() && !table.rows.isEmpty();
    if (!table.complete)
        return table;

    const qsizetype gradeCount = table.grades.size();
    for (FeeTableRow &row : table.rows)
        row.cells = QList<Money>(gradeCount);
    table.sum = {QStringLiteral("合计"), QList<Money>(gradeCount), {}};

    // Where each (grade, code) pair lands; a code listed twice lands on its first row.
    QHash<QString, qsizetype> gradeColumn;
    for (qsizetype c = gradeCount - 1; c >= 0; --c)
        gradeColumn.insert(table.grades.at(c), c);
    QHash<QString, qsizetype> codeRow;
    for (qsizetype r = codes.size() - 1; r >= 0; --r)
        codeRow.insert(codes.at(r), r);

    const QVariantList range{period.firstDay(), period.dayAfter()};
    // A whole year on a server is read from the totals the server keeps per year, child and item; without them, the
    // year's lines are looked up between the year's lowest and highest receipt numbers (from the index
    // ix_jfjl_paid with the totals; the join with the year's receipts still decides which lines count).
    const bool yearOnServer = m_db.isPostgresql() && period.month == 0;
    const bool fromTotals = yearOnServer && PaidLineTotals::coversYear(period.year) && PaidLineTotals::isKept(m_db);
    const bool receiptRange = yearOnServer && !fromTotals;
    QVariant firstReceipt;
    QVariant lastReceipt;
    if (const auto totals = m_db.selectOne(
            receiptRange ? QStringLiteral("SELECT sum(jfje), sum(ssje), min(lsh), max(lsh) FROM jfjl "
                                          "WHERE jfsj>=? AND jfsj<?")
                         : QStringLiteral("SELECT sum(jfje), sum(ssje) FROM jfjl WHERE jfsj>=? AND jfsj<?"),
            range)) {
        table.due = money(totals->value(0));
        table.received = money(totals->value(1));
        if (receiptRange) {
            firstReceipt = totals->value(2);
            lastReceipt = totals->value(3);
        }
    }
    if (m_db.isPostgresql()) {
        // The server hashes the joins and the groups itself, as over the view v_flxm (a line counts once for every
        // register row of its child). A month's lines it reaches through the month's receipts (index
        // ix_jflsb_receipt). A period without receipts has no lines.
        const auto addRow = [&](const RawRow &row) {
            const auto column = gradeColumn.constFind(row.text(0));
            const auto line = codeRow.constFind(row.text(1));
            if (column != gradeColumn.cend() && line != codeRow.cend())
                table.rows[*line].cells[*column] += Money::fromUnits(row.toLongLong(2));
        };
        if (fromTotals)
            m_db.forEachRaw(QStringLiteral("SELECT y.nj, s.sfbm, sum(s.amount) FROM paid_line_totals s "
                                           "INNER JOIN yeda y ON y.xh = s.xh WHERE s.paid_year = ? "
                                           "GROUP BY y.nj, s.sfbm"),
                            {QString::number(period.year)}, addRow);
        else if (!yearOnServer)
            m_db.forEachRaw(
                QStringLiteral("SELECT nj, sfbm, sum(je) FROM v_flxm WHERE jfsj>=? AND jfsj<? GROUP BY nj, sfbm"),
                range, addRow);
        else if (!firstReceipt.isNull())
            m_db.forEachRaw(QStringLiteral("SELECT y.nj, l.sfbm, sum(l.jfje) FROM jflsb l "
                                           "INNER JOIN jfjl r ON r.lsh = l.lsh INNER JOIN yeda y ON y.xh = l.xh "
                                           "WHERE r.jfsj>=? AND r.jfsj<? AND l.lsh>=? AND l.lsh<=? "
                                           "GROUP BY y.nj, l.sfbm"),
                            range + QVariantList{firstReceipt, lastReceipt}, addRow);
    } else {
        addPaidLines(m_db, table, range, gradeColumn, codes);
    }
    for (FeeTableRow &row : table.rows) {
        for (qsizetype c = 0; c < gradeCount; ++c) {
            row.total += row.cells.at(c);
            table.sum.cells[c] += row.cells.at(c);
        }
        table.sum.total += row.total;
    }

    m_db.forEachRow(QStringLiteral("SELECT jffs, sum(ssje) FROM jfjl WHERE jfsj>=? AND jfsj<? GROUP BY jffs"), range,
                    [&table](const QSqlQuery &row) {
                        table.receivedByMethod[PaymentMethod::countedIndex(row.value(0).toString())] +=
                            money(row.value(1));
                    });
    return table;
}

QString FeeTable::methodText() const
{
    QStringList parts;
    for (int method = 0; method < int(receivedByMethod.size()); ++method)
        parts.append(PaymentMethod::all().at(method) + u':' + receivedByMethod[method].toString() + u'元');
    return QStringLiteral("其中") + parts.join(u';') + QStringLiteral("。");
}

QList<int> StatisticsStore::years(int currentYear)
{
    QList<int> years{currentYear};
    m_db.forEachRow(QStringLiteral("SELECT DISTINCT substr(jfsj, 1, 4) FROM jfjl WHERE jfsj IS NOT NULL"), {},
                    [&years](const QSqlQuery &row) {
                        bool ok = false;
                        const int year = row.value(0).toString().toInt(&ok);
                        if (ok && year >= 1900 && year <= 9999 && !years.contains(year))
                            years.append(year);
                    });
    std::sort(years.begin(), years.end(), std::greater<>());
    return years;
}

QString StatisticsStore::percent(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return QStringLiteral("0");
    // Tenths of a percent, halves away from zero, in integers so that 200 expected days give exact halves.
    const qint64 scaled = part * 1000;
    const qint64 magnitude = (std::abs(scaled) * 2 + whole) / (2 * whole);
    const qint64 tenths = scaled < 0 ? -magnitude : magnitude;
    return Money::fromUnits(tenths * (Money::Scale / 10)).toString();
}

QList<AttendanceRow> StatisticsStore::attendance(int month, int fullDays)
{
    QList<AttendanceRow> rows;
    if (month < 1 || month > 12)
        return rows;
    const QString column = QLatin1String(monthColumns[month - 1]);
    // Classes in the order of the class table; children whose grade and class name no class there come last.
    m_db.forEachRow(QStringLiteral("SELECT y.nj, y.bj, count(y.xh), sum(y.") + column +
                        QStringLiteral(") FROM yeda y WHERE y.isly=0 GROUP BY y.nj, y.bj "
                                       "ORDER BY (SELECT min(rowid) FROM bj WHERE njmc=y.nj AND bjmc=y.bj) IS NULL, "
                                       "(SELECT min(rowid) FROM bj WHERE njmc=y.nj AND bjmc=y.bj), "
                                       "y.nj NULLS FIRST, y.bj NULLS FIRST"),
                    {}, [&rows, fullDays](const QSqlQuery &row) {
                        AttendanceRow line;
                        line.klass = {row.value(0).toString(), row.value(1).toString()};
                        line.expected = row.value(2).toLongLong() * fullDays;
                        line.actual = row.value(3).toLongLong();
                        line.rate = percent(line.actual, line.expected);
                        rows.append(std::move(line));
                    });
    return rows;
}
