#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// Moving an office from its SQLite file to a PostgreSQL server: the file's rows, with their IDs and their order,
// copied into an empty server database in one transaction and checked there before anything is committed.
namespace ServerMigration {

struct TableCopy
{
    QString table;
    qint64 rows = 0;
};

struct Outcome
{
    QList<TableCopy> tables; // every table copied, in the order copied
    QStringList skipped;     // tables of the file that are not the program's (left behind)
    qint64 rows() const;
};

// Copies the SQLite database `source` into the PostgreSQL database `target`, which must hold no table or view yet:
// the program's schema is made there, every table's rows are copied with their IDs (the tables without an ID get
// SQLite's rowid in their "rowid" column, so they keep their order), every identity column continues past the
// highest ID the file ever issued, and then the row count and the sums of every whole-number column (money
// included) and the text lengths of every table are compared with the file. Only when all agree is the
// transaction committed. Throws DatabaseError with a message for the user; the target then stays empty.
Outcome copy(Database &source, Database &target);

} // namespace ServerMigration
