/*
 * Keeps enrolment deposits in table yjgl and mirrors in yeda.yjf whether a child has one.
 * Registration and refund each run inside one retried transaction. Each checks the deposit's state
 * under that transaction, writes the yjgl row, sets or clears the flag and appends an audit entry.
 * Reads turn yjgl rows into Deposit through depositOf. The list methods share listWhere, so every
 * list has the same column order. Both registration and refund write their note through noteText.
 */
#include "core/fees/DepositStore.h"

#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/shell/SerialNumbers.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Builds the Deposit by position, so the values must stay in the order of the struct's fields;
// amounts come from integer Money units.
DepositStore::Deposit depositOf(const QSqlRecord &r)
{
    const auto text = [&r](const char *field) {
        return r.value(QLatin1String(field)).toString();
    };
    const auto money = [&r](const char *field) {
        return Money::fromUnits(r.value(QLatin1String(field)).toLongLong());
    };
    return {r.value(QStringLiteral("ID")).toInt(),
            text("lsh"),
            text("xh"),
            text("xm"),
            text("bj"),
            text("yjsj"),
            text("yjlb"),
            money("je"),
            money("ytje"),
            text("yjyy"),
            text("bz"),
            r.value(QStringLiteral("printcount")).toInt(),
            text("jffs"),
            text("jydh")};
}

} // namespace

QString DepositStore::noteText(const QString &memo, const QString &date, const QString &kind, Money amount)
{
    // The date and the kind are joined with no separator, then a colon and the amount followed by
    // 元. An empty memo leaves the note starting with the line break, which the receipt printer
    // trims away.
    return memo + QStringLiteral("\n\r") + date + kind + u':' + amount.toString() + u'元';
}

QList<SchoolClass> DepositStore::classes()
{
    return ChildStore(m_db).classes();
}

QList<DepositStore::ClassChild> DepositStore::classChildren(const SchoolClass &klass, const QString &search)
{
    // Only current children (isly=0) of the class's grade and name are listed; a search adds two
    // more bound parameters.
    QString sql = QStringLiteral("SELECT xh, xm, bj, yjf FROM yeda WHERE isly=0 AND nj=? AND bj=?");
    QVariantList values{klass.grade, klass.name};
    if (!search.isEmpty()) {
        sql += QStringLiteral(" AND (xm ") + m_db.like() + QStringLiteral(" ? OR bm ") + m_db.like() +
               QStringLiteral(" ?)");
        const QString pattern = u'%' + search + u'%';
        values << pattern << pattern;
    }
    QList<ClassChild> children;
    m_db.forEachRow(sql + QStringLiteral(" ORDER BY id"), values, [&children](const QSqlQuery &q) {
        children.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString() == u"是"});
    });
    return children;
}

std::optional<DepositStore::Deposit> DepositStore::heldDeposit(const QString &childNumber)
{
    // LIMIT 2 is enough to tell one row from several. Any count but exactly one gives nullopt, so
    // a child with two amounts above 0 has no held deposit. The test here is on the amount alone.
    const QList<QSqlRecord> rows =
        m_db.select(QStringLiteral("SELECT * FROM yjgl WHERE xh=? AND je>0 LIMIT 2"), {childNumber});
    if (rows.size() != 1)
        return std::nullopt;
    return depositOf(rows.constFirst());
}

std::optional<DepositStore::Deposit> DepositStore::deposit(const QString &receiptNumber)
{
    const std::optional<QSqlRecord> row =
        m_db.selectOne(QStringLiteral("SELECT * FROM yjgl WHERE lsh=?"), {receiptNumber});
    if (!row)
        return std::nullopt;
    return depositOf(*row);
}

QString DepositStore::registerDeposit(const QString &childNumber, const QDate &date, Money amount, const QString &memo)
{
    return registerDeposit(childNumber, date, amount, memo, PaidBy());
}

QString DepositStore::registerDeposit(const QString &childNumber, const QDate &date, Money amount, const QString &memo,
                                      const PaidBy &paidBy)
{
    // Every argument check comes before the transaction. The reference must parse and, when it is
    // not empty, belong to a method that takes one.
    if (!PaymentMethod::isKnown(paidBy.method))
        throw DepositRefused(QStringLiteral("未知的缴费方式：") + paidBy.method);
    const std::optional<QString> reference = PaymentMethod::parseReference(paidBy.reference);
    if (!reference)
        throw DepositRefused(PaymentMethod::referenceRefusal());
    if (!reference->isEmpty() && !PaymentMethod::takesReference(paidBy.method))
        throw DepositRefused(paidBy.method + QStringLiteral("缴费没有交易单号。"));
    if (childNumber.trimmed().isEmpty())
        throw DepositRefused(QStringLiteral("请先选择幼儿。"));
    if (amount <= Money())
        throw DepositRefused(QStringLiteral("押金金额必须大于0。"));
    if (!date.isValid())
        throw DepositRefused(QStringLiteral("押金日期不正确。"));
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        // Two desks registering the same child's deposit are taken one after the other, so the second sees the first.
        m_db.lockUntilCommit(QStringLiteral("tevanu-deposit ") + childNumber);
        const std::optional<QSqlRecord> child =
            m_db.selectOne(QStringLiteral("SELECT xm, bj FROM yeda WHERE xh=? AND isly=0"), {childNumber});
        if (!child)
            throw DepositRefused(QStringLiteral("没有找到学号为%1的在园幼儿。").arg(childNumber));
        // This is checked after the lock, so a deposit another desk committed just before is seen.
        // Only a held deposit (kind 入园押金, amount above 0) blocks a new one, so a child whose
        // deposit was refunded can register again.
        if (m_db.selectOne(QStringLiteral("SELECT 1 FROM yjgl WHERE xh=? AND yjlb=? AND je>0"), {childNumber, held()}))
            throw DepositRefused(QStringLiteral("该幼儿的入园押金尚未退还，不能重复登记。"));
        const QString dateText = date.toString(Qt::ISODate);
        // The number is taken only after every check above has passed, so a call refused by those
        // checks never asks for one.
        const QString receiptNumber = nextDepositNumber(m_db, m_clock);
        // yjyy, the reason column, holds the held kind until a refund writes its reason into it.
        if (!m_db.execute(QStringLiteral("INSERT INTO yjgl (lsh,xh,xm,bj,yjsj,yjlb,je,yjyy,bz,jffs,jydh) "
                                         "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                          {receiptNumber, childNumber, child->value(0), child->value(1), dateText, held(),
                           amount.units(), held(), noteText(memo, dateText, held(), amount), paidBy.method,
                           *reference}))
            throw DepositRefused(QStringLiteral("押金登记失败！"));
        // Setting the flag to 是 makes classChildren show the child as paid and keeps it out of
        // unpaidList.
        m_db.execute(QStringLiteral("UPDATE yeda SET yjf=? WHERE xh=?"), {QStringLiteral("是"), childNumber});
        AuditTrail::append(
            m_db, AuditTrail::Action::depositRegistered,
            {{"receipt", receiptNumber},
             {"child", childNumber},
             {"amount", amount.toString()},
             {"date", dateText},
             {"method", paidBy.method},
             {"reference", *reference}});
        transaction.commit();
        return receiptNumber;
    });
}

DepositStore::Deposit DepositStore::refund(int id, const QString &reason, const QString &memo, bool leave)
{
    // The reason must match one of reasons() exactly; this is checked once, before any
    // transaction.
    if (!reasons().contains(reason))
        throw DepositRefused(QStringLiteral("请选择退押金原因。"));
    // Run again as a whole when another desk's transaction gets in the way; the guarded change below still
    // refunds a deposit only while it is held, so two desks never refund it twice.
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        const std::optional<QSqlRecord> row =
            m_db.selectOne(QStringLiteral("SELECT * FROM yjgl WHERE ID=? AND yjlb=? AND je>0"), {id, held()});
        if (!row)
            throw DepositRefused(QStringLiteral("该押金已经退还，不能重复退押金。"));
        Deposit deposit = depositOf(*row);
        // The refund note is built from the memo given now and the deposit's own date and amount.
        // It replaces the registration note rather than adding to it.
        const QString note = noteText(memo, deposit.date, refunded(), deposit.amount);
        // The condition repeats the test, so that only a deposit still held is ever refunded.
        if (!m_db.execute(QStringLiteral("UPDATE yjgl SET yjlb=?, je=0, ytje=?, yjyy=?, bz=? "
                                         "WHERE ID=? AND yjlb=? AND je>0"),
                          {refunded(), deposit.amount.units(), reason, note, id, held()}))
            throw DepositRefused(QStringLiteral("该押金已经退还，不能重复退押金。"));
        // The flag is cleared by the child number read from the row, so unpaidList can list the
        // child again.
        m_db.execute(QStringLiteral("UPDATE yeda SET yjf=? WHERE xh=?"), {QStringLiteral("否"), deposit.childNumber});
        // Leaving keeps every receipt: the takings already settled and the year's statistics stay as they were.
        if (leave)
            ChildStore(m_db).remove(deposit.childNumber);
        AuditTrail::append(m_db, AuditTrail::Action::depositRefunded,
                           {{"receipt", deposit.receiptNumber},
                            {"child", deposit.childNumber},
                            {"amount", deposit.amount.toString()},
                            {"reason", reason},
                            {"leave", leave}});
        transaction.commit();
        // The returned copy is made to match the updated row: the amount moves to refundedAmount
        // and drops to 0, and the kind, reason and note are the new ones. printCount, method and
        // reference stay as they were read.
        deposit.refundedAmount = deposit.amount;
        deposit.amount = Money();
        deposit.kind = refunded();
        deposit.reason = reason;
        deposit.note = note;
        return deposit;
    });
}

QStringList DepositStore::listHeadings()
{
    return {QStringLiteral("学号"), QStringLiteral("姓名"),     QStringLiteral("班级"),
            QStringLiteral("日期"), QStringLiteral("金额"),     QStringLiteral("类型"),
            QStringLiteral("备注"), QStringLiteral("缴费方式"), QStringLiteral("流水号")};
}

QList<QStringList> DepositStore::listWhere(const QString &condition, const QVariantList &values)
{
    QList<QStringList> rows;
    // condition starts with its own space, or is empty to list every row. The SELECT reads lsh
    // before jffs, and the row below puts the method before the receipt number, as listHeadings()
    // orders them.
    m_db.forEachRow(QStringLiteral("SELECT xh, xm, bj, yjsj, je, yjlb, bz, lsh, jffs FROM yjgl") + condition +
                        QStringLiteral(" ORDER BY ID"),
                    values, [&rows](const QSqlQuery &q) {
                        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     q.value(3).toString(), Money::fromUnits(q.value(4).toLongLong()).toString(),
                                     q.value(5).toString(), q.value(6).toString(),
                                     // Deposits registered before the method was kept were taken in cash.
                                     q.value(8).toString().isEmpty() ? PaymentMethod::cash() : q.value(8).toString(),
                                     q.value(7).toString()});
                    });
    return rows;
}

QList<QStringList> DepositStore::list(const Filter &filter)
{
    // The searched column comes from this fixed list, never from input.
    static const char *const columns[] = {"xh", "xm", "bj"};
    // Field is an index into columns (Number gives xh, Name xm, Class bj), so the enum's order
    // must match the array.
    QString condition = QStringLiteral(" WHERE ") + QLatin1String(columns[int(filter.field)]) + u' ' + m_db.like() +
                        QStringLiteral(" ?");
    QVariantList values{QString(u'%' + filter.text + u'%')};
    if (filter.useDates) {
        // Dates are compared as ISO text, which sorts like the dates themselves as registerDeposit
        // stores them; both ends are included.
        condition += QStringLiteral(" AND yjsj>=? AND yjsj<=?");
        values << filter.from.toString(Qt::ISODate) << filter.to.toString(Qt::ISODate);
    }
    if (!filter.kind.isEmpty()) {
        condition += QStringLiteral(" AND yjlb=?");
        values << filter.kind;
    }
    return listWhere(condition, values);
}

QList<QStringList> DepositStore::allList()
{
    return listWhere(QString(), {});
}

QList<QStringList> DepositStore::heldList()
{
    return listWhere(QStringLiteral(" WHERE yjlb=?"), {held()});
}

DepositStore::HeldTotal DepositStore::heldTotal()
{
    HeldTotal total;
    // count(*) always yields one row. With nothing held, sum(je) is NULL and reads as 0 units, so
    // the total is a count of 0 and zero Money.
    m_db.forEachRow(QStringLiteral("SELECT count(*), sum(je) FROM yjgl WHERE yjlb=?"), {held()},
                    [&total](const QSqlQuery &q) {
                        total.count = q.value(0).toInt();
                        total.amount = Money::fromUnits(q.value(1).toLongLong());
                    });
    return total;
}

QStringList DepositStore::unpaidHeadings()
{
    return {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("班级"),
            QStringLiteral("入园时间")};
}

QList<QStringList> DepositStore::unpaidList()
{
    QList<QStringList> rows;
    // Current children count as unpaid when their flag is 否, empty or NULL.
    m_db.forEachRow(QStringLiteral("SELECT xh, xm, xb, bj, rysj FROM yeda WHERE isly=0 AND "
                                   "(yjf=? OR yjf='' OR yjf IS NULL) ORDER BY id"),
                    {QStringLiteral("否")}, [&rows](const QSqlQuery &q) {
                        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     q.value(3).toString(), q.value(4).toString()});
                    });
    return rows;
}

void DepositStore::countPrint(const QString &receiptNumber)
{
    // The count is raised inside the database, so prints from several desks all add up; an unknown
    // number changes no row.
    m_db.execute(QStringLiteral("UPDATE yjgl SET printcount=printcount+1 WHERE lsh=?"), {receiptNumber});
}
