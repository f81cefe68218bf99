#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Clock;
class Database;

// One row of a registration: purchased goods coming into stock.
struct IntakeLine
{
    QString code;
    QString name;
    qint64 quantity = 0; // rows with 0 or less are skipped
};

// One row of an issue: goods handed out.
struct IssueLine
{
    QString code;
    QString name;
    QString unit;
    qint64 quantity = 0;
};

// A stored issue line as the ticket prints it.
struct IssuedGoods
{
    QString name;
    qint64 quantity = 0;
    QString receiver;
};

// A registration as the registration query lists it.
struct IntakeRecord
{
    QString code;
    QString name;
    qint64 quantity = 0;
    QString time;
};

// One issue as the issue query lists it: its lines joined into one text.
struct IssueSummary
{
    QString receiver;
    QString time;
    QString issueNumber;
    QString detail; // name + "(" + quantity + unit + ");" per line
};

// Stock in and stock out. Stock changes only here, and each change is one transaction: either every row of a
// registration or issue is stored with its stock change, or nothing is.
class GoodsStock
{
public:
    GoodsStock(Database &db, const Clock &clock);

    struct Registration
    {
        int stored = 0;     // rows stored (0 when failed)
        int failedRow = -1; // index into the lines of the row that failed; -1 when all went well
    };
    // Adds each line's quantity to its goods' stock and logs it; a line whose goods no longer exist rolls
    // back the whole registration.
    Registration registerIntake(const QList<IntakeLine> &lines);

    enum class IssueFailure { None, Empty, BadQuantity, NotEnoughStock, GoodsMissing };
    struct Issue
    {
        IssueFailure failure = IssueFailure::None;
        QString issueNumber;  // the issue's serial number when stored
        int failedRow = -1;   // the line that could not be issued
        qint64 stockLeft = 0; // that line's stock in the database (NotEnoughStock)
        bool ok() const { return failure == IssueFailure::None; }
    };
    // Takes each line's quantity out of stock under one serial number. A line succeeds only while the stock
    // in the database covers it, so two clerks can never hand out the same last item; when one line fails,
    // nothing of the issue is stored.
    Issue issue(const QString &receiver, const QString &handler, const QList<IssueLine> &lines);

    // The issue's lines in the order written.
    QList<IssuedGoods> issuedGoods(const QString &issueNumber);

    // The serial number of an issue made at `now`: "YYYYMMDDHHMMSSZZZ", one millisecond after the newest
    // stored number when that one is not older (two issues in one millisecond get different numbers).
    // Call it inside the transaction that stores the issue.
    QString nextIssueNumber(const QDateTime &now);

    // Registrations whose goods name or code contains `keyword` (literally), newest first.
    QList<IntakeRecord> registrations(const QString &keyword = {});

    // Rebuilds the issue summaries (`templqwpxd`) from the issue lines in one transaction; false when it
    // failed and the table kept what it held.
    bool rebuildIssueSummaries();
    // Issues whose receiver or detail contains `keyword` (literally), newest first.
    QList<IssueSummary> issueSummaries(const QString &keyword = {});
    // Empties the summaries when the issue query closes.
    void clearIssueSummaries();

private:
    Database &m_db;
    const Clock &m_clock;
};
