/*
 * Serves the desk's takings: a daily list of receipts grouped by date and settlement state, a
 * year's takings per month and per payment method text, the settling of one payment date, and the
 * detail of one settlement. Only receipts of kind 1 or 2 (djlb) count in the list, the month
 * figures and the unsettled check. Settling stamps a date's receipts with a settlement flag and a
 * settlement time that no other date uses. That time then serves as the key that settlement()
 * reads back.
 */
#include "core/statistics/TakingsStore.h"

#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/OpeningBalance.h"
#include "core/fees/PaymentMethod.h"
#include "core/statistics/StatisticsStore.h"

#include <QHash>

#include <algorithm>

namespace {

// A receipt is settled only when its flag says so; a missing flag is an unsettled receipt.
QString settledFlag()
{
    // Any value other than '是', NULL included, becomes '否'. A plain jsf='否' test would skip rows
    // whose flag is NULL.
    return QStringLiteral("CASE WHEN jsf='是' THEN '是' ELSE '否' END");
}

Money money(const QVariant &value)
{
    return Money::fromUnits(value.toLongLong());
}

} // namespace

// The overall sums take both due and received, but each method's amount adds the receipt's due.
// PaymentMethod::countedIndex maps the method text to its slot in counts and amounts.
void SettlementSummary::add(const SettlementReceipt &receipt)
{
    due += receipt.due;
    received += receipt.received;
    const int method = PaymentMethod::countedIndex(receipt.method);
    amounts[method] += receipt.due;
    ++counts[method];
}

// One part per method, in PaymentMethod::all() order, gives its count and amount. The total count
// and total amount are summed from those parts, and the overall due and received come last.
QString SettlementSummary::text() const
{
    QStringList parts;
    int count = 0;
    Money total;
    for (int method = 0; method < int(counts.size()); ++method) {
        parts.append(PaymentMethod::all().at(method) + QString::number(counts[method]) + QStringLiteral("人,合计:") +
                     amounts[method].toString() + u'元');
        count += counts[method];
        total += amounts[method];
    }
    return parts.join(u';') + QStringLiteral("。共计:") + QString::number(count) + QStringLiteral("人,") +
           total.toString() + QStringLiteral("元;应收金额:") + due.toString() + QStringLiteral("元,实收金额:") +
           received.toString() + QStringLiteral("元。");
}

TakingsStore::TakingsStore(Database &db, const Clock &clock)
    : m_db(db)
    , m_clock(clock)
{}

QList<TakingsRow> TakingsStore::takings()
{
    // Grouped by the stored columns in the order of their index, so the engine reads the index once without
    // sorting years of receipts; the groups of one settlement state ("是", anything else "否") are then merged and
    // ordered here: newest date first (none last), "否" before "是", settlement time ascending (none first).
    struct Group
    {
        bool hasDate = false;
        TakingsRow row;
        bool hasSettledAt = false;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupOf;
    m_db.forEachRow(QStringLiteral("SELECT jfsj, jsf, jssj, jffs, sum(ssje), count(*) FROM jfjl "
                                   "WHERE djlb IN ('1','2') GROUP BY jfsj, jsf, jssj, jffs"),
                    {}, [&](const QSqlQuery &row) {
                        const QVariant date = row.value(0);
                        const QVariant settledAt = row.value(2);
                        const QString settled =
                            row.value(1).toString() == u"是" ? QStringLiteral("是") : QStringLiteral("否");
                        // The 'n' and 'd' prefixes keep a NULL date apart from an empty one, and
                        // \x1f separates the three parts. SQL groups that differ only in method,
                        // or in a jsf that maps to the same state (NULL and '否'), land on one key
                        // and merge.
                        const QString key = (date.isNull() ? QStringLiteral("n") : u'd' + date.toString()) + u'\x1f' +
                                            settled + u'\x1f' +
                                            (settledAt.isNull() ? QStringLiteral("n") : u'd' + settledAt.toString());
                        auto found = groupOf.constFind(key);
                        if (found == groupOf.cend()) {
                            found = groupOf.insert(key, groups.size());
                            // A new group takes its date and settlement time as text from the
                            // first row seen, with the state already reduced to 是 or 否.
                            groups.append({!date.isNull(),
                                           {date.toString(), Money(), 0, settled, settledAt.toString()},
                                           !settledAt.isNull()});
                        }
                        TakingsRow &taken = groups[*found].row;
                        const Money received = money(row.value(4));
                        taken.amount += received;
                        taken.byMethod[PaymentMethod::countedIndex(row.value(3).toString())] += received;
                        // count adds count(*) over the merged SQL groups, so it is the group's
                        // number of receipts.
                        taken.count += row.value(5).toInt();
                    });
    // Dates and settlement times compare as text. A group without a date sorts after every dated
    // group.
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        if (a.hasDate != b.hasDate)
            return a.hasDate;
        if (a.row.date != b.row.date)
            return a.row.date > b.row.date;
        if (a.row.settled != b.row.settled)
            return a.row.settled < b.row.settled;
        if (a.hasSettledAt != b.hasSettledAt)
            return !a.hasSettledAt;
        return a.row.settledAt < b.row.settledAt;
    });
    QList<TakingsRow> rows;
    rows.reserve(groups.size());
    for (const Group &group : std::as_const(groups))
        rows.append(group.row);
    return rows;
}

QList<MonthTakings> TakingsStore::takingsByMonth(int year)
{
    // All twelve months are returned, in order, and a month without receipts keeps amount 0 and an
    // empty byMethod.
    QList<MonthTakings> months(12);
    for (int month = 1; month <= 12; ++month)
        months[month - 1].month = month;
    const FeePeriod period{year, 0};
    // Grouped in the order of the takings index (no sorting of a year's receipts), then summed per month here.
    m_db.forEachRow(QStringLiteral("SELECT jfsj, jffs, sum(ssje) FROM jfjl WHERE djlb IN ('1','2') AND jfsj >= ? AND "
                                   "jfsj < ? GROUP BY jfsj, jsf, jssj, jffs"),
                    {period.firstDay(), period.dayAfter()}, [&months](const QSqlQuery &row) {
                        // Takes characters 5–6 of the payment date, so "2024-05-12" gives "05",
                        // which is month 5. A text of another shape gives 0 or a number out of
                        // range, and its row is dropped.
                        const int month = row.value(0).toString().mid(5, 2).toInt();
                        if (month < 1 || month > 12)
                            return;
                        MonthTakings &taken = months[month - 1];
                        // The method is kept as its trimmed text rather than countedIndex, so each
                        // distinct text gets its own pair.
                        const QString method = row.value(1).toString().trimmed();
                        const Money amount = money(row.value(2));
                        taken.amount += amount;
                        auto found = std::find_if(taken.byMethod.begin(), taken.byMethod.end(),
                                                  [&method](const auto &pair) { return pair.first == method; });
                        if (found == taken.byMethod.end())
                            taken.byMethod.append({method, amount});
                        else
                            found->second += amount;
                    });
    // Pairs sort by method text, then by amount.
    for (MonthTakings &taken : months)
        std::sort(taken.byMethod.begin(), taken.byMethod.end());
    return months;
}

// retryingTransaction may run the lambda more than once. Each run opens its own Transaction, so a
// collided run leaves nothing behind, and its audit entry is lost with it.
TakingsStore::SettleResult TakingsStore::settle(const QString &date)
{
    // Two desks settling at once would both see the date unsettled or both take the same settlement time: the
    // whole unit runs under one lock, and runs again when the server says the desks collided.
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        // The lock is taken before settleLocked reads anything, so a second desk waits and then
        // sees the first desk's committed stamps.
        m_db.lockUntilCommit(QStringLiteral("tevanu-settle"));
        SettleResult result = settleLocked(date);
        if (result.outcome == SettleOutcome::Settled)
            AuditTrail::append(m_db, AuditTrail::Action::settlement,
                               {{"date", date}, {"settledAt", result.settledAt}, {"receipts", result.receipts}});
        transaction.commit();
        return result;
    });
}

TakingsStore::SettleResult TakingsStore::settleLocked(const QString &date)
{
    SettleResult result;
    const QVariant unsettled =
        m_db.scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jfsj=? AND djlb IN ('1','2') AND ") +
                        settledFlag() + QStringLiteral("='否'"),
                    {date});
    // With nothing unsettled, the outcome is AlreadySettled when the date has any receipt of any
    // kind, else NoReceipts.
    if (unsettled.toInt() == 0) {
        const bool any = m_db.selectOne(QStringLiteral("SELECT 1 FROM jfjl WHERE jfsj=? LIMIT 1"), {date}).has_value();
        result.outcome = any ? SettleOutcome::AlreadySettled : SettleOutcome::NoReceipts;
        return result;
    }
    QDateTime at = m_clock.now();
    // Milliseconds are dropped so the time matches its stored text, which has second precision.
    at.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
    // settlement() selects receipts by jssj alone, so the time must not be one that another date
    // already uses. Each clash moves it on one second: if 10:03:07 belongs to another date,
    // 10:03:08 is tried next. Receipts of this same date may keep their old time.
    while (m_db.selectOne(QStringLiteral("SELECT 1 FROM jfjl WHERE jssj=? AND jfsj<>? LIMIT 1"),
                          {at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), date}))
        at = at.addSecs(1);
    result.settledAt = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Every receipt of the date is stamped, whatever its kind and even if it was settled before. A
    // settlement made again therefore gathers the earlier receipts under the new time.
    m_db.execute(QStringLiteral("UPDATE jfjl SET jsf='是', jssj=? WHERE jfsj=?"), {result.settledAt, date});
    // The settlement time is this settlement's own, so its rows are exactly the ones just stamped.
    result.receipts =
        m_db.scalar(QStringLiteral("SELECT count(*) FROM jfjl WHERE jfsj=? AND jssj=?"), {date, result.settledAt})
            .toInt();
    result.outcome = SettleOutcome::Settled;
    return result;
}

QSet<QString> TakingsStore::changedAfterSettlement()
{
    return AuditTrail::settledDatesChangedAfterwards(m_db);
}

// Builds "name:amount元" parts joined by ';'. An empty list gives an empty text.
QString TakingsStore::itemText(const QList<std::pair<QString, Money>> &lines)
{
    QStringList parts;
    parts.reserve(lines.size());
    for (const auto &[name, amount] : lines)
        parts.append(name + u':' + amount.toString() + u'元');
    return parts.join(u';');
}

Settlement TakingsStore::settlement(const QString &settledAt)
{
    // The lines of every receipt of the settlement in one statement, in stored order.
    QHash<QString, QList<std::pair<QString, Money>>> lines;
    // Lines are grouped by receipt number, and within a receipt they keep the order of l.ID.
    m_db.forEachRow(QStringLiteral("SELECT l.lsh, l.jfxm, l.jfje FROM jflsb l "
                                   "WHERE l.lsh IN (SELECT lsh FROM jfjl WHERE jssj=?) ORDER BY l.ID"),
                    {settledAt}, [&lines](const QSqlQuery &row) {
                        lines[row.value(0).toString()].append({row.value(1).toString(), money(row.value(2))});
                    });

    Settlement result;
    // The child's name and class are looked up, not joined, so a receipt of a child who is no longer in the
    // register still belongs to its settlement (shown with the child number).
    m_db.forEachRow(QStringLiteral("SELECT a.lsh, a.xh, a.jfje, a.ssje, a.jffs, a.jfy, a.jfm, "
                                   "(SELECT xm FROM yeda WHERE yeda.xh=a.xh LIMIT 1), "
                                   "(SELECT bj FROM yeda WHERE yeda.xh=a.xh LIMIT 1), "
                                   "EXISTS (SELECT 1 FROM yeda WHERE yeda.xh=a.xh) "
                                   "FROM jfjl a WHERE a.jssj=? ORDER BY a.jfsj, a.lsh"),
                    {settledAt}, [&](const QSqlQuery &row) {
                        SettlementReceipt receipt;
                        receipt.receiptNumber = row.value(0).toString();
                        receipt.childNumber = row.value(1).toString();
                        receipt.due = money(row.value(2));
                        receipt.received = money(row.value(3));
                        receipt.method = row.value(4).toString();
                        const bool registered = row.value(9).toBool();
                        // For a child who is not in the register, the child number is shown as the
                        // name and the class stays empty.
                        receipt.childName = registered ? row.value(7).toString() : receipt.childNumber;
                        receipt.className = registered ? row.value(8).toString() : QString();
                        // A receipt of arrears brought forward pays for no month.
                        const QString month = row.value(6).toString();
                        // Builds the item text, then the period in parentheses as jfy年jfm月. A
                        // receipt with an empty month shows the opening-balance item name there.
                        receipt.items = itemText(lines.value(receipt.receiptNumber)) + u'(' +
                                        (month.isEmpty() ? OpeningBalance::itemName()
                                                         : row.value(5).toString() + u'年' + month + u'月') +
                                        u')';
                        // Each receipt adds to the summary in the same pass, so the totals match
                        // exactly the receipts listed.
                        result.summary.add(receipt);
                        result.receipts.append(std::move(receipt));
                    });
    return result;
}
