#include "core/fees/FeeStore.h"

#include "core/platform/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString childColumns =
    QStringLiteral("xh, xm, nj, bj, sfgl, zkl, rysj, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12");

// From a record or a positioned query: the columns of childColumns in order.
template <typename Row> ChildFeeProfile childFrom(const Row &row)
{
    ChildFeeProfile child;
    child.xh = row.value(0).toString();
    child.xm = row.value(1).toString();
    child.nj = row.value(2).toString();
    child.bj = row.value(3).toString();
    child.sfgl = row.value(4).toString();
    child.zkl = row.value(5).toDouble();
    child.rysj = FeeStore::parseDate(row.value(6).toString());
    for (int month = 0; month < 12; ++month)
        child.attendance[std::size_t(month)] = qRound(row.value(7 + month).toDouble());
    return child;
}

// A stored month text ("3", no leading zero) as 1..12, or 0 when it is none. Only the exact text counts,
// as in the look-ups of a single month.
int monthIndex(const QVariant &value)
{
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 2 || text.front() < u'1' || text.front() > u'9')
        return 0;
    const int first = text.front().unicode() - u'0';
    if (text.size() == 1)
        return first;
    const QChar second = text.at(1);
    return first == 1 && second >= u'0' && second <= u'2' ? 10 + (second.unicode() - u'0') : 0;
}

} // namespace

QDate FeeStore::parseDate(const QString &text)
{
    const QString day = text.trimmed().section(u' ', 0, 0);
    QDate date = QDate::fromString(day, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(day, QStringLiteral("yyyy-M-d"));
    return date;
}

QList<ChargeItem> FeeStore::chargeItems()
{
    QList<ChargeItem> items;
    m_db.forEachRow(QStringLiteral("SELECT sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, "
                                   "a12 FROM sfxm ORDER BY ID"),
                    {}, [&items](const QSqlQuery &row) {
                        ChargeItem item;
                        item.sfbm = row.value(0).toString();
                        item.sfxm = row.value(1).toString();
                        item.sfje = Money::fromUnits(row.value(2).toLongLong());
                        item.sflx = row.value(3).toString();
                        item.yybj = row.value(4).toString();
                        for (int month = 0; month < 12; ++month)
                            item.months[std::size_t(month)] = row.value(5 + month).toString();
                        items.append(item);
                    });
    return items;
}

std::optional<ChildFeeProfile> FeeStore::child(const QString &xh)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT ") + childColumns + QStringLiteral(" FROM yeda WHERE xh=? ORDER BY id"), {xh});
    if (!row)
        return std::nullopt;
    return childFrom(*row);
}

QList<ChildFeeProfile> FeeStore::currentChildren()
{
    QList<ChildFeeProfile> children;
    m_db.forEachRow(QStringLiteral("SELECT ") + childColumns + QStringLiteral(" FROM yeda WHERE isly=0 ORDER BY id"),
                    {}, [&children](const QSqlQuery &row) { children.append(childFrom(row)); });
    return children;
}

QSet<QString> FeeStore::paidCodes(const QString &xh, int year, int month)
{
    QSet<QString> codes;
    m_db.forEachRow(QStringLiteral("SELECT DISTINCT sfbm FROM jflsb WHERE jfy=? AND jfm=? AND xh=?"),
                    {QString::number(year), QString::number(month), xh},
                    [&codes](const QSqlQuery &row) { codes.insert(row.value(0).toString()); });
    return codes;
}

QHash<QString, QSet<QString>> FeeStore::paidCodesOfMonth(int year, int month)
{
    QHash<QString, QSet<QString>> codes;
    m_db.forEachRow(QStringLiteral("SELECT xh, sfbm FROM jflsb WHERE jfy=? AND jfm=?"),
                    {QString::number(year), QString::number(month)},
                    [&codes](const QSqlQuery &row) { codes[row.value(0).toString()].insert(row.value(1).toString()); });
    return codes;
}

YearPayments FeeStore::yearPayments(const QString &xh, int year)
{
    YearPayments payments;
    const QString yearText = QString::number(year);
    m_db.forEachRow(QStringLiteral("SELECT jfm, bz FROM jfjl WHERE xh=? AND jfy=? ORDER BY ID"), {xh, yearText},
                    [&payments](const QSqlQuery &row) {
                        const int month = monthIndex(row.value(0));
                        if (month == 0)
                            return;
                        MonthPayments &slot = payments[std::size_t(month - 1)];
                        if (!slot.hasRecord) {
                            slot.hasRecord = true;
                            slot.firstRemark = row.value(1).toString();
                        }
                    });
    m_db.forEachRow(QStringLiteral("SELECT jfm, sfbm FROM jflsb WHERE jfy=? AND xh=?"), {yearText, xh},
                    [&payments](const QSqlQuery &row) {
                        const int month = monthIndex(row.value(0));
                        if (month != 0)
                            payments[std::size_t(month - 1)].paidCodes.insert(row.value(1).toString());
                    });
    return payments;
}

QHash<QString, YearPayments> FeeStore::yearPaymentsOfAll(int year)
{
    QHash<QString, YearPayments> payments;
    const QString yearText = QString::number(year);
    m_db.forEachRow(QStringLiteral("SELECT xh, jfm, bz FROM jfjl WHERE jfy=? ORDER BY ID"), {yearText},
                    [&payments](const QSqlQuery &row) {
                        const int month = monthIndex(row.value(1));
                        if (month == 0)
                            return;
                        MonthPayments &slot = payments[row.value(0).toString()][std::size_t(month - 1)];
                        if (!slot.hasRecord) {
                            slot.hasRecord = true;
                            slot.firstRemark = row.value(2).toString();
                        }
                    });
    m_db.forEachRow(
        QStringLiteral("SELECT xh, jfm, sfbm FROM jflsb WHERE jfy=?"), {yearText}, [&payments](const QSqlQuery &row) {
            const int month = monthIndex(row.value(1));
            if (month != 0)
                payments[row.value(0).toString()][std::size_t(month - 1)].paidCodes.insert(row.value(2).toString());
        });
    return payments;
}
