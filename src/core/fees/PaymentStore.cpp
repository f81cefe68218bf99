/*
 * Reads and writes the fee desk's data: the child search over yeda with one attendance column
 * picked by month, the receipts of a year from jfjl, and payments stored as a jfjl receipt row
 * plus jflsb lines. Both writes, storePayment and markNotCharged, draw a new number from
 * nextReceiptNumber inside retryingTransaction, so a conflict reruns the whole body with a fresh
 * number. Each write adds its AuditTrail entry in the same transaction before commit, so the entry
 * and the rows are kept or dropped together. The mail helpers only read a receipt's lines and the
 * child's address.
 */
#include "core/fees/PaymentStore.h"

#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/database/RowBatch.h"
#include "core/fees/OpeningBalance.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/fees/PaymentMethod.h"
#include "core/shell/SearchText.h"
#include "core/shell/SerialNumbers.h"

#include <QSqlQuery>

namespace {

// The attendance columns of yeda; the month picks one, nothing else reaches the statement.
const char *const attendanceColumns[12] = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"};

// Keeps the index month - 1 within 0..11 for both month tables: 0 or -3 becomes 1 (January), 13
// becomes 12.
int clampMonth(int month)
{
    return qBound(1, month, 12);
}

} // namespace

// Month 2 gives "二"; an out-of-range 14 is clamped and gives "十二".
QString PaymentStore::monthName(int month)
{
    static const char *const names[12] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
    return QString::fromUtf8(names[clampMonth(month) - 1]);
}

QString PaymentStore::AttendanceColumn::heading() const
{
    return monthName(month) + QStringLiteral("月出勤天数");
}

QList<PaymentStore::FoundChild> PaymentStore::search(const QString &text, const AttendanceColumn &column)
{
    // "%" and "_" are matched as typed; a text of nothing but control characters names no child.
    const QString cleaned = SearchText::cleaned(text);
    // A non-empty text that cleans to nothing finds no one, while an empty text goes on with an
    // empty cleaned text.
    if (cleaned.isEmpty() && !text.isEmpty())
        return {};
    // The pattern is bound twice, for initials (bm) and name (xm), and the cleaned text once for
    // an exact card number (kqcode); only the column name is joined into the SQL.
    const QString pattern = SearchText::containsPattern(cleaned);
    // Typed initials match in any case on both engines.
    const QString sql = QStringLiteral("SELECT xh, xm, nj, bj, mq, sj, ") +
                        QLatin1String(attendanceColumns[clampMonth(column.month) - 1]) +
                        QStringLiteral(" FROM yeda WHERE (bm ") + m_db.like() +
                        QStringLiteral(" ? ESCAPE '\\' OR xm ") + m_db.like() +
                        QStringLiteral(" ? ESCAPE '\\' OR kqcode=?) AND isly=0 ORDER BY id");
    QList<FoundChild> children;
    m_db.forEachRow(sql, {pattern, pattern, cleaned}, [&children, &column](const QSqlQuery &row) {
        FoundChild child{row.value(0).toString(),
                         row.value(1).toString(),
                         row.value(2).toString(),
                         row.value(3).toString(),
                         row.value(4).toString(),
                         row.value(5).toString(),
                         QVariant()};
        // Column 6 is the month's attendance column appended after the five fixed ones.
        const QVariant figure = row.value(6);
        // With fullDays the stored figure is taken as absences, so fullDays 22 and a stored 3 show
        // 19; without it 3 shows as 3. A NULL leaves attendance a null QVariant, which is not the
        // same as 0.
        if (!figure.isNull())
            child.attendance = column.fullDays ? *column.fullDays - figure.toInt() : figure.toInt();
        children.append(std::move(child));
    });
    return children;
}

QList<PaymentStore::Receipt> PaymentStore::receiptsOfYear(const QString &childNumber, int year)
{
    QList<Receipt> receipts;
    // jffs<>'' leaves out the markers of markNotCharged, which store no method. NULLS LAST puts
    // rows without a date after dated ones, and ID DESC orders the receipts of one day newest
    // first.
    m_db.forEachRow(QStringLiteral("SELECT lsh, ssje, jfsj, jffs, jfy, jfm FROM jfjl WHERE xh=? AND jfy=? AND jffs<>'' "
                                   "ORDER BY jfsj DESC NULLS LAST, ID DESC"),
                    {childNumber, QString::number(year)}, [&receipts](const QSqlQuery &row) {
                        receipts.append({row.value(0).toString(), Money::fromUnits(row.value(1).toLongLong()),
                                         row.value(2).toString(), row.value(3).toString(), row.value(4).toString(),
                                         row.value(5).toString()});
                    });
    return receipts;
}

QString PaymentStore::Receipt::billingText() const
{
    // A brought-forward receipt has an empty month, so it shows the opening-balance item name;
    // otherwise year 2024 and month "3" give "2024年3月".
    if (billingMonth.isEmpty())
        return OpeningBalance::itemName();
    return billingYear + u'年' + billingMonth + u'月';
}

QString PaymentStore::storePayment(const Payment &payment)
{
    // All checks run before any transaction, so a refused payment uses no receipt number.
    if (!PaymentMethod::isKnown(payment.method))
        throw DatabaseError(QStringLiteral("未知的缴费方式：") + payment.method);
    // No value means the reference was refused; an empty reference passes as an empty text.
    const std::optional<QString> reference = PaymentMethod::parseReference(payment.reference);
    if (!reference)
        throw DatabaseError(PaymentMethod::referenceRefusal());
    if (!reference->isEmpty() && !PaymentMethod::takesReference(payment.method))
        throw DatabaseError(payment.method + QStringLiteral("缴费没有交易单号。"));
    // Paid by phone or transfer: exactly the amount due arrives, there is no change and no discount to ask for.
    if (PaymentMethod::takesReference(payment.method) && payment.received != payment.due)
        throw DatabaseError(payment.method + QStringLiteral("缴费的实收金额须等于应收金额。"));
    // A brought-forward payment takes the year of today, not of billingDate: collecting arrears on
    // 2025-01-10 stores jfy "2025" and jfm "".
    const QString billingYear =
        QString::number(payment.broughtForward ? m_clock.today().year() : payment.billingDate.year());
    // An empty text, not NULL: the lines' month column takes no NULL.
    const QString billingMonth =
        payment.broughtForward ? QStringLiteral("") : QString::number(payment.billingDate.month());
    // When another desk's transaction gets in the way the whole payment is stored again under a new number,
    // never lost.
    return retryingTransaction(m_db, [&] {
        // The transaction is opened inside the lambda so that each retry starts from a fresh one.
        Transaction transaction(m_db);
        if (payment.broughtForward) {
            // Two desks collecting one child's arrears at once: the second finds them collected.
            OpeningBalanceStore balances(m_db);
            // The lock is taken before the balance is read, in the same transaction as the insert
            // that follows.
            balances.lock();
            Money collecting;
            for (const Line &line : payment.lines)
                collecting += line.amount;
            const auto balance = balances.balanceOf(payment.childNumber);
            // The sum of all lines is checked against what is still unpaid: with 500 unpaid, lines
            // of 300 and 300 are refused and lines totalling exactly 500 pass.
            if (!balance || collecting > balance->unpaid())
                throw DatabaseError(QStringLiteral("该幼儿的期初欠费已收取或已更改，请重新选择幼儿。"));
        }
        // A number that is blank after trimming is refused before any row is written.
        const QString receiptNumber = nextReceiptNumber(m_db, m_clock).trimmed();
        if (receiptNumber.isEmpty())
            throw DatabaseError(QStringLiteral("没有可用的小票号。"));
        // The receipt row.
        if (!m_db.execute(QStringLiteral("INSERT INTO jfjl (xh,jfje,jfsj,jffs,lsh,ssje,jfy,jfm,jmje,jsf,djlb,jydh) "
                                         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {payment.childNumber, payment.due.units(), m_clock.today().toString(Qt::ISODate),
                           payment.method, receiptNumber, payment.received.units(), billingYear, billingMonth,
                           payment.reduction.units(), QStringLiteral("否"), QStringLiteral("1"), *reference}))
            throw DatabaseError(QStringLiteral("缴费记录未能保存。"));
        // Its lines, all in one statement (one round trip to a server).
        RowBatch lines(m_db, QStringLiteral("jflsb"), QStringLiteral("lsh jfxm jfje sfbm xh jfy jfm").split(u' '));
        for (const Line &line : payment.lines)
            lines.add({receiptNumber, line.name, line.amount.units(), line.code, payment.childNumber, billingYear,
                       billingMonth});
        // The batched lines are written at flush, which has to come before commit.
        lines.flush();
        AuditTrail::append(m_db, AuditTrail::Action::payment, AuditRecords::payment(receiptNumber, payment));
        transaction.commit();
        return receiptNumber;
    });
}

bool PaymentStore::deleteReceipt(const QString &receiptNumber)
{
    Transaction transaction(m_db);
    // The receipt is read for the audit record before the deletes, while its rows still exist.
    const QJsonObject removed = AuditRecords::storedReceipt(m_db, receiptNumber);
    // The lines go first, then the receipt row; only the row's deletion decides the result.
    m_db.execute(QStringLiteral("DELETE FROM jflsb WHERE lsh=?"), {receiptNumber});
    const bool deleted = m_db.execute(QStringLiteral("DELETE FROM jfjl WHERE lsh=?"), {receiptNumber});
    // No audit entry is written when no receipt row was deleted.
    if (deleted)
        AuditTrail::append(m_db, AuditTrail::Action::receiptDeleted, removed);
    transaction.commit();
    return deleted;
}

QString PaymentStore::markNotCharged(const QString &childNumber, int year, int month, const QString &user)
{
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        const QString receiptNumber = nextReceiptNumber(m_db, m_clock);
        // A marker row: kind "0", no method or amounts, and a remark that includes the user's name
        // and "本月不收费", which findOwedMonths looks for.
        m_db.execute(QStringLiteral("INSERT INTO jfjl (xh,jfy,jfm,lsh,bz,djlb) VALUES (?,?,?,?,?,?)"),
                     {childNumber, QString::number(year), QString::number(month), receiptNumber,
                      QString(user + QStringLiteral("设置该幼儿本月不收费")), QStringLiteral("0")});
        AuditTrail::append(m_db, AuditTrail::Action::notCharged,
                           {{"receipt", receiptNumber},
                            {"child", childNumber},
                            {"month", QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'))}});
        transaction.commit();
        return receiptNumber;
    });
}

QList<PaymentMail::Line> PaymentStore::receiptLines(const QString &receiptNumber)
{
    QList<PaymentMail::Line> lines;
    // Ordered by ID, which gives the lines in the order storePayment added them.
    m_db.forEachRow(QStringLiteral("SELECT jfxm, jfje FROM jflsb WHERE lsh=? ORDER BY ID"), {receiptNumber},
                    [&lines](const QSqlQuery &row) {
                        lines.append({row.value(0).toString(), Money::fromUnits(row.value(1).toLongLong())});
                    });
    return lines;
}

PaymentStore::MailAddress PaymentStore::mailAddress(const QString &childNumber)
{
    const QList<QSqlRecord> rows =
        m_db.select(QStringLiteral("SELECT xm, email FROM yeda WHERE xh=? AND email<>''"), {childNumber});
    // No child with a non-empty address, or more than one row, both give the default with found
    // false.
    if (rows.size() != 1)
        return {};
    return {true, rows.constFirst().value(0).toString(), rows.constFirst().value(1).toString()};
}
