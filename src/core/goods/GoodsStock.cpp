#include "core/goods/GoodsStock.h"

#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/SearchText.h"

#include <QSqlQuery>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString serialFormat = QStringLiteral("yyyyMMddHHmmsszzz");

GoodsStock::Issue failedIssue(GoodsStock::IssueFailure failure, int row, qint64 stockLeft = 0)
{
    GoodsStock::Issue result;
    result.failure = failure;
    result.failedRow = row;
    result.stockLeft = stockLeft;
    return result;
}

} // namespace

GoodsStock::GoodsStock(Database &db, const Clock &clock)
    : m_db(db)
    , m_clock(clock)
{}

GoodsStock::Registration GoodsStock::registerIntake(const QList<IntakeLine> &lines)
{
    const QString now = m_clock.now().toString(timeFormat);
    // Another desk's issue touching the same goods at the same moment can make the server give up one of the two
    // units of work: this one then simply runs again.
    return retryingTransaction(m_db, [&]() -> Registration {
        Registration result;
        Transaction transaction(m_db);
        for (int i = 0; i < lines.size(); ++i) {
            const IntakeLine &line = lines.at(i);
            if (line.quantity <= 0)
                continue;
            if (!m_db.execute(QStringLiteral("UPDATE kcb SET kcl=coalesce(kcl, 0)+? WHERE hwbm=?"),
                              {line.quantity, line.code}))
                return {0, i};
            // The log keeps the whole name: every registration is its own line, never merged.
            m_db.execute(QStringLiteral("INSERT INTO addwplog (wpdm, wpmc, wpsl, addtime) VALUES (?, ?, ?, ?)"),
                         {line.code, line.name, line.quantity, now});
            ++result.stored;
        }
        transaction.commit();
        return result;
    });
}

QString GoodsStock::nextIssueNumber(const QDateTime &now)
{
    // Two desks issuing in the same millisecond take numbers one after the other: the lock is held until the
    // issuing transaction ends, so the second desk sees the first one's number.
    m_db.lockUntilCommit(QStringLiteral("tevanu-serial wplqlsb.lsh"));
    const QString candidate = now.toString(serialFormat);
    const QVariant newest =
        m_db.scalar(QStringLiteral("SELECT max(lsh) FROM wplqlsb WHERE length(lsh)=17 AND lsh>=?"), {candidate});
    if (newest.isNull())
        return candidate;
    const QString last = newest.toString();
    const QDateTime lastTime = QDateTime::fromString(last, serialFormat);
    if (lastTime.isValid())
        return lastTime.addMSecs(1).toString(serialFormat);
    // Not a time (a number written by hand): the next number still keeps the series unique.
    return QString::number(last.toLongLong() + 1);
}

GoodsStock::Issue GoodsStock::issue(const QString &receiver, const QString &handler, const QList<IssueLine> &lines)
{
    if (lines.isEmpty())
        return failedIssue(IssueFailure::Empty, -1);
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).quantity <= 0)
            return failedIssue(IssueFailure::BadQuantity, i);

    // Two issues of the same goods in opposite line order can deadlock on the server; the one it gives up
    // simply runs again.
    return retryingTransaction(m_db, [&]() -> Issue {
        Transaction transaction(m_db);
        const QDateTime now = m_clock.now();
        const QString issueNumber = nextIssueNumber(now);
        const QString time = now.toString(timeFormat);
        for (int i = 0; i < lines.size(); ++i) {
            const IssueLine &line = lines.at(i);
            // Guarded by the stock as the database holds it now, not as a list showed it earlier.
            if (!m_db.execute(QStringLiteral("UPDATE kcb SET kcl=kcl-? WHERE hwbm=? AND kcl>=?"),
                              {line.quantity, line.code, line.quantity})) {
                const QVariant stock = m_db.scalar(QStringLiteral("SELECT kcl FROM kcb WHERE hwbm=?"), {line.code});
                if (!stock.isValid())
                    return failedIssue(IssueFailure::GoodsMissing, i);
                return failedIssue(IssueFailure::NotEnoughStock, i, stock.toLongLong());
            }
            m_db.execute(QStringLiteral("INSERT INTO wplqlsb (bm, mc, jldw, sl, lqr, jsr, lqsj, lsh) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                         {line.code, line.name, line.unit, line.quantity, receiver, handler, time, issueNumber});
        }
        AuditTrail::append(m_db, AuditTrail::Action::goodsIssue,
                           AuditRecords::goodsIssue(issueNumber, receiver, handler, lines));
        transaction.commit();
        Issue done;
        done.issueNumber = issueNumber;
        return done;
    });
}

QList<IssuedGoods> GoodsStock::issuedGoods(const QString &issueNumber)
{
    QList<IssuedGoods> result;
    m_db.forEachRow(QStringLiteral("SELECT mc, sl, lqr FROM wplqlsb WHERE lsh=? ORDER BY ID"), {issueNumber},
                    [&result](const QSqlQuery &row) {
                        result.append({row.value(0).toString(), row.value(1).toLongLong(), row.value(2).toString()});
                    });
    return result;
}

QList<IntakeRecord> GoodsStock::registrations(const QString &keyword)
{
    const QString pattern = SearchText::containsPattern(keyword);
    QList<IntakeRecord> result;
    m_db.forEachRow(u"SELECT wpdm, wpmc, wpsl, addtime FROM addwplog WHERE wpmc " + m_db.like() +
                        u" ? ESCAPE '\\' OR wpdm " + m_db.like() + u" ? ESCAPE '\\' ORDER BY addtime DESC, ID DESC",
                    {pattern, pattern}, [&result](const QSqlQuery &row) {
                        result.append({row.value(0).toString(), row.value(1).toString(), row.value(2).toLongLong(),
                                       row.value(3).toString()});
                    });
    return result;
}

bool GoodsStock::rebuildIssueSummaries()
{
    // One pass over the lines in serial order; receiver and time are those of each issue's first line.
    QList<IssueSummary> summaries;
    m_db.forEachRow(QStringLiteral("SELECT lsh, lqr, lqsj, mc, sl, jldw FROM wplqlsb ORDER BY lsh, ID"), {},
                    [&summaries](const QSqlQuery &row) {
                        const QString issueNumber = row.value(0).toString();
                        if (summaries.isEmpty() || summaries.constLast().issueNumber != issueNumber)
                            summaries.append({row.value(1).toString(), row.value(2).toString(), issueNumber, {}});
                        summaries.last().detail +=
                            row.value(3).toString() + u'(' + row.value(4).toString() + row.value(5).toString() + u");";
                    });
    try {
        Transaction transaction(m_db);
        // One shared set of summaries: two desks refreshing it at once replace it one after the other.
        m_db.lockUntilCommit(QStringLiteral("tevanu-issue-summaries"));
        m_db.execute(QStringLiteral("DELETE FROM templqwpxd"));
        for (const IssueSummary &summary : std::as_const(summaries))
            m_db.execute(QStringLiteral("INSERT INTO templqwpxd (lqr, lqsj, lsh, lqxd) VALUES (?, ?, ?, ?)"),
                         {summary.receiver, summary.time, summary.issueNumber, summary.detail});
        transaction.commit();
    } catch (const DatabaseError &) {
        return false;
    }
    return true;
}

QList<IssueSummary> GoodsStock::issueSummaries(const QString &keyword)
{
    const QString pattern = SearchText::containsPattern(keyword);
    QList<IssueSummary> result;
    m_db.forEachRow(u"SELECT lqr, lqsj, lsh, lqxd FROM templqwpxd WHERE lqr " + m_db.like() +
                        u" ? ESCAPE '\\' OR lqxd " + m_db.like() + u" ? ESCAPE '\\' ORDER BY lqsj DESC, lsh DESC",
                    {pattern, pattern}, [&result](const QSqlQuery &row) {
                        result.append({row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                                       row.value(3).toString()});
                    });
    return result;
}

void GoodsStock::clearIssueSummaries()
{
    m_db.execute(QStringLiteral("DELETE FROM templqwpxd"));
}
