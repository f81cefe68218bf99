#pragma once

#include <QString>
#include <QStringList>

class Database;

// A server's running totals of the paid lines: per year of payment, child and item, the sum and the number of the
// lines whose receipt was paid in that year — exactly the inner join of jflsb with jfjl on the receipt number,
// grouped. The server keeps them itself: triggers on both tables add and take away what every statement changes,
// in the statement's own transaction, so the totals are never behind the lines, whichever desk or program version
// wrote them. A year's cross-table then reads some hundred thousand totals instead of joining every line of the
// year with its receipt. SQLite has no such table (it reads a year's lines fast enough).
//
// The year of a payment is the year whose range holds its date as text, the same comparison the cross-table makes
// ('2024-01-01' <= jfsj < '2025-01-01'), whatever the text is; years 1000 to 9998.
namespace PaidLineTotals {

// The table, name used by the statements here and by backups (its rows are never dumped).
inline const QString table = QStringLiteral("paid_line_totals");

// Creates the table and its index when missing (no triggers: a restore loads its rows first).
void ensureTable(Database &db);

// Makes the triggers and routines when any is missing, disabled or not as written here, and then counts the totals
// afresh from the lines. Runs inside the schema migration's transaction, after the tables (this one included) are made.
void ensureKept(Database &db);

// Drops the triggers for a bulk load inside the caller's transaction (the demo's years of receipts); ensureKept()
// before the commit makes them again and counts the totals from what was loaded. Nothing on SQLite.
void suspend(Database &db);

// Whether the totals are kept by this program's triggers, all present and enabled (another program version may
// have restored the database and left them out); without them a caller joins the lines itself.
bool isKept(Database &db);

// Whether the totals can answer for this year (a year of four digits below 9999).
bool coversYear(int year);

// The routines and triggers this program writes, by name (a trigger with its table); a backup that lists them is
// still ours.
const QStringList &routineNames();
bool isOwnTrigger(const QString &table, const QString &name);

} // namespace PaidLineTotals
