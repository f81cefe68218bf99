/*
 * Reads the receipts one reconciliation needs from jfjl and yjgl, and records and lists the counts
 * and sums of saved results in dzjl, with every amount stored as Money units. receipts feeds
 * reconcile, save takes its result, and saved lists what save wrote.
 */
#include "core/statistics/ReconciliationStore.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"

#include <QSqlQuery>

namespace {

Money money(const QVariant &value)
{
    // Columns hold amounts in Money units; a NULL reads as 0.
    return Money::fromUnits(value.toLongLong());
}

} // namespace

QList<ReceiptToMatch> ReconciliationStore::receipts(const QDate &day, const QString &method)
{
    QList<ReceiptToMatch> receipts;
    // Days are compared as ISO text, so only rows storing yyyy-MM-dd match.
    const QString date = day.toString(Qt::ISODate);
    // The child's name comes from a subquery, so a receipt without a yeda row still appears, with
    // an empty name, and LIMIT 1 takes one name where several rows share the number; the method is
    // trimmed on both sides so stray blanks do not stop a match.
    m_db.forEachRow(QStringLiteral("SELECT a.lsh, a.ssje, a.jydh, (SELECT xm FROM yeda WHERE yeda.xh=a.xh LIMIT 1) "
                                   "FROM jfjl a WHERE a.jfsj=? AND trim(a.jffs)=? AND a.djlb IN ('1','2') "
                                   "ORDER BY a.lsh"),
                    {date, method.trimmed()}, [&receipts](const QSqlQuery &row) {
                        receipts.append({row.value(0).toString(), money(row.value(1)), row.value(2).toString(),
                                         row.value(3).toString()});
                    });
    // A deposit whose je is zero or below is taken at ytje instead; deposits follow all receipts
    // in the list, each group in its own lsh order.
    m_db.forEachRow(QStringLiteral("SELECT lsh, CASE WHEN je>0 THEN je ELSE ytje END, jydh, xm FROM yjgl "
                                   "WHERE yjsj=? AND trim(jffs)=? ORDER BY lsh"),
                    {date, method.trimmed()}, [&receipts](const QSqlQuery &row) {
                        // The YJ prefix keeps a deposit's number apart from a receipt with the
                        // same lsh.
                        receipts.append({QStringLiteral("YJ") + row.value(0).toString(), money(row.value(1)),
                                         row.value(2).toString(), row.value(3).toString()});
                    });
    return receipts;
}

ReconciliationStore::Saved ReconciliationStore::save(const QDate &day, const QString &method,
                                                     const ReconciliationResult &result, const QString &user)
{
    // Built first so the inserted row and the returned value carry the same counts, sums and save
    // time.
    Saved saved{day,
                method,
                int(result.matched.size()),
                result.matchedAmount(),
                int(result.receiptsWithoutPayment.size()),
                result.receiptsWithoutPaymentAmount(),
                int(result.paymentsWithoutReceipt.size()),
                result.paymentsWithoutReceiptAmount(),
                user,
                m_clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    // On a failed insert nothing is returned, and the DatabaseError carries a message for the
    // user.
    if (!m_db.execute(QStringLiteral("INSERT INTO dzjl (dzrq,jffs,ppbs,ppje,wdzbs,wdzje,wkjbs,wkjje,czy,dzsj) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                      {day.toString(Qt::ISODate), method, saved.matchedCount, saved.matchedAmount.units(),
                       saved.receiptsWithoutPaymentCount, saved.receiptsWithoutPaymentAmount.units(),
                       saved.paymentsWithoutReceiptCount, saved.paymentsWithoutReceiptAmount.units(), user,
                       saved.savedAt}))
        throw DatabaseError(QStringLiteral("对账结果未能保存。"));
    return saved;
}

QList<ReconciliationStore::Saved> ReconciliationStore::saved()
{
    QList<Saved> rows;
    // dzsj is text in yyyy-MM-dd HH:mm:ss form, so sorting it as text sorts by time; ID DESC
    // orders results saved in the same second.
    m_db.forEachRow(QStringLiteral("SELECT dzrq, jffs, ppbs, ppje, wdzbs, wdzje, wkjbs, wkjje, czy, dzsj FROM dzjl "
                                   "ORDER BY dzsj DESC, ID DESC"),
                    {}, [&rows](const QSqlQuery &row) {
                        // Column positions here must match the field order of Saved.
                        rows.append({QDate::fromString(row.value(0).toString(), Qt::ISODate), row.value(1).toString(),
                                     row.value(2).toInt(), money(row.value(3)), row.value(4).toInt(),
                                     money(row.value(5)), row.value(6).toInt(), money(row.value(7)),
                                     row.value(8).toString(), row.value(9).toString()});
                    });
    return rows;
}
