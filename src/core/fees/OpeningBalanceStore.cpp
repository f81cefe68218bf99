/*
 * Keeps each child's arrears brought forward in qcqf and works out what is paid and unpaid from
 * the jflsb lines that carry the reserved item code. The check helpers return or throw message
 * texts. add and change write inside a retried transaction that first takes the store's lock and
 * reads the table again before writing; insert is the one statement that adds a row. dueIn picks
 * the month each amount counts in from its recorded day and the go-live month.
 */
#include "core/fees/OpeningBalanceStore.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/OpeningBalance.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// What the lines of the reserved code paid of each child's amount, next to the amount itself.
const QString balancesSql =
    QStringLiteral("SELECT q.xh, q.je, (SELECT COALESCE(sum(l.jfje), 0) FROM jflsb l WHERE l.sfbm=? AND l.xh=q.xh) "
                   "FROM qcqf q ORDER BY q.ID");

// Only the first ten characters are read as an ISO date, so "2024-03-05 10:00:00" gives 5 March
// 2024; any other form gives an invalid date.
QDate dayOf(const QString &stored)
{
    return QDate::fromString(stored.left(10), Qt::ISODate);
}

} // namespace

QString OpeningBalanceStore::amountProblem(Money amount)
{
    // Zero and negative amounts are refused.
    if (amount <= Money())
        return QStringLiteral("金额必须大于0。");
    // Rounding to two decimals changes only an amount with more, such as 12.345.
    if (amount.rounded(2) != amount)
        return QStringLiteral("金额“%1”最多两位小数。").arg(amount.toString());
    if (amount > largestAmount())
        return QStringLiteral("金额“%1”超过%2元。").arg(amount.toString(), largestAmount().toString());
    return {};
}

QString OpeningBalanceStore::readAmount(const QString &text, Money &amount)
{
    const std::optional<Money> value = Money::parse(text.trimmed());
    if (!value)
        return QStringLiteral("金额“%1”不是有效的金额。").arg(text.trimmed());
    // More than four decimals would be rounded by the parser: the text itself must have at most two.
    const qsizetype point = text.trimmed().indexOf(u'.');
    if (point >= 0 && text.trimmed().size() - point - 1 > 2)
        return QStringLiteral("金额“%1”最多两位小数。").arg(text.trimmed());
    // amount is set before the range checks, so it holds the parsed value even when they return a
    // problem.
    amount = *value;
    return amountProblem(amount);
}

QString OpeningBalanceStore::noteProblem(const QString &note) const
{
    // The limit counts UTF-16 code units of the note.
    if (note.size() > noteLimit)
        return QStringLiteral("说明超过%1个字。").arg(noteLimit);
    // The server's texts cannot hold NUL: a crafted cell is refused rather than cut short.
    if (m_db.isPostgresql() && note.contains(QChar(0)))
        return QStringLiteral("说明中含有空字符（NUL），数据库服务器无法保存。");
    return {};
}

std::optional<OpeningBalanceStore::Balance> OpeningBalanceStore::balanceOf(const QString &childNumber)
{
    const auto row = m_db.selectOne(QStringLiteral("SELECT je, bz, djsj FROM qcqf WHERE xh=?"), {childNumber});
    if (!row)
        return std::nullopt;
    Balance balance;
    balance.childNumber = childNumber;
    balance.amount = Money::fromUnits(row->value(0).toLongLong());
    balance.note = row->value(1).toString();
    balance.recordedOn = dayOf(row->value(2).toString());
    // paid sums every line of the reserved code for the child; receipts lists each receipt number
    // once, in line order, so two lines on one receipt add one entry.
    m_db.forEachRow(QStringLiteral("SELECT lsh, jfje FROM jflsb WHERE sfbm=? AND xh=? ORDER BY ID"),
                    {OpeningBalance::itemCode(), childNumber}, [&balance](const QSqlQuery &line) {
                        balance.paid += Money::fromUnits(line.value(1).toLongLong());
                        const QString receipt = line.value(0).toString();
                        if (!balance.receipts.contains(receipt))
                            balance.receipts << receipt;
                    });
    return balance;
}

QHash<QString, Money> OpeningBalanceStore::unpaidOfAll()
{
    QHash<QString, Money> unpaid;
    m_db.forEachRow(balancesSql, {OpeningBalance::itemCode()}, [&unpaid](const QSqlQuery &row) {
        // Unpaid is the amount less what its lines paid; children paid in full or beyond are left
        // out.
        const Money left = Money::fromUnits(row.value(1).toLongLong() - row.value(2).toLongLong());
        if (left > Money())
            unpaid.insert(row.value(0).toString(), left);
    });
    return unpaid;
}

QHash<QString, Money> OpeningBalanceStore::dueIn(QDate month, QDate goLiveMonth)
{
    QHash<QString, Money> due;
    m_db.forEachRow(QStringLiteral("SELECT xh, je, djsj FROM qcqf ORDER BY ID"), {}, [&](const QSqlQuery &row) {
        // An amount counts in the month of its recorded day, or the go-live month when that day is
        // invalid or earlier: recorded 2023-11-20 with go-live 2024-03-01 counts in March 2024.
        QDate counted = dayOf(row.value(2).toString());
        if (!counted.isValid() || (goLiveMonth.isValid() && counted < goLiveMonth))
            counted = goLiveMonth;
        // Only year and month are compared; with neither day nor go-live month valid, the amount
        // is never due.
        if (counted.isValid() && counted.year() == month.year() && counted.month() == month.month())
            due.insert(row.value(0).toString(), Money::fromUnits(row.value(1).toLongLong()));
    });
    return due;
}

void OpeningBalanceStore::lock()
{
    // Taken first in every unit of work that writes qcqf here (add, change and the import), before
    // their checks read the table.
    m_db.lockUntilCommit(QStringLiteral("tevanu-qcqf"));
}

void OpeningBalanceStore::insert(const QString &childNumber, Money amount, const QString &note, const Clock &clock)
{
    // The amount goes in as Money units and the time from the clock, whose day dueIn later reads.
    m_db.execute(QStringLiteral("INSERT INTO qcqf (xh, je, bz, djsj) VALUES (?, ?, ?, ?)"),
                 {childNumber, amount.units(), note, clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
}

QString OpeningBalanceStore::unknownChild(const QString &childNumber)
{
    return QStringLiteral("没有学号为%1的在园幼儿。").arg(childNumber);
}

QString OpeningBalanceStore::alreadyRecorded(const QString &childName, const QString &childNumber)
{
    return QStringLiteral("%1（%2）已登记期初欠费，请在幼儿档案中修改。").arg(childName, childNumber);
}

void OpeningBalanceStore::check(Money amount, const QString &note) const
{
    // A zero amount skips the amount check, because change takes zero as a deletion.
    for (const QString &problem : {amount.isZero() ? QString() : amountProblem(amount), noteProblem(note)}) {
        if (!problem.isEmpty())
            throw OpeningBalanceError(problem);
    }
}

void OpeningBalanceStore::add(const QString &childNumber, Money amount, const QString &note, const Clock &clock)
{
    // add refuses zero with amountProblem's "greater than 0" text.
    if (amount.isZero())
        throw OpeningBalanceError(amountProblem(amount));
    check(amount, note);
    retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        lock();
        // Only a current child may be given an amount.
        const auto child =
            m_db.selectOne(QStringLiteral("SELECT xm FROM yeda WHERE xh=? AND isly=0 ORDER BY id"), {childNumber});
        if (!child)
            throw OpeningBalanceError(unknownChild(childNumber));
        // At most one row per child, checked under the lock.
        if (m_db.selectOne(QStringLiteral("SELECT 1 FROM qcqf WHERE xh=?"), {childNumber}))
            throw OpeningBalanceError(alreadyRecorded(child->value(0).toString(), childNumber));
        insert(childNumber, amount, note, clock);
        transaction.commit();
    });
}

void OpeningBalanceStore::change(const QString &childNumber, Money amount, const QString &note, const Clock &clock)
{
    check(amount, note);
    retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        lock();
        const std::optional<Balance> stored = balanceOf(childNumber);
        // An unchanged amount and note return before the receipt check, so saving a collected
        // amount again unchanged does not throw.
        if (stored && stored->amount == amount && stored->note == note)
            return; // nothing changes
        // Once any receipt line exists, every change is refused, deletion included.
        if (stored && !stored->receipts.isEmpty())
            throw OpeningBalanceError(QStringLiteral("期初欠费已收取（小票号%1），不能再修改。")
                                          .arg(stored->receipts.join(QStringLiteral("、"))));
        // Zero deletes the row; with no stored row nothing is deleted.
        if (amount.isZero()) {
            m_db.execute(QStringLiteral("DELETE FROM qcqf WHERE xh=?"), {childNumber});
        } else if (stored) {
            // A correction keeps the day it was recorded, and so the month it counts in.
            m_db.execute(QStringLiteral("UPDATE qcqf SET je=?, bz=? WHERE xh=?"), {amount.units(), note, childNumber});
        } else {
            // A new row is added only for a current child.
            if (!m_db.selectOne(QStringLiteral("SELECT 1 FROM yeda WHERE xh=? AND isly=0"), {childNumber}))
                throw OpeningBalanceError(unknownChild(childNumber));
            insert(childNumber, amount, note, clock);
        }
        transaction.commit();
    });
}
