#pragma once

#include "core/platform/Database.h"

#include <QString>

// Test-only failure injection on either engine: a trigger makes a chosen change of one table fail with a known
// message, so a store's error path and its rollback can be checked. Table, condition and message are the tests'
// own fixed texts, never input.
namespace FailureInjection {

enum class Change { Insert, Update, Delete };

inline QString changeWord(Change change)
{
    switch (change) {
    case Change::Insert:
        return QStringLiteral("INSERT");
    case Change::Update:
        return QStringLiteral("UPDATE");
    case Change::Delete:
        return QStringLiteral("DELETE");
    }
    return {};
}

inline QString triggerName(Change change, const QString &table)
{
    return QStringLiteral("refuse_") + changeWord(change).toLower() + u'_' + table;
}

// From now on every `change` of a row of `table` fails with `message`; with `when` (a condition over NEW or OLD,
// e.g. "NEW.sfbm = '02'") only the rows it holds for.
inline void refuse(Database &db, Change change, const QString &table, const QString &message, const QString &when = {})
{
    const QString name = triggerName(change, table);
    QString quoted = message;
    quoted.replace(u'\'', QStringLiteral("''"));
    quoted = u'\'' + quoted + u'\'';
    if (db.isPostgresql()) {
        db.executesql(QStringLiteral("CREATE FUNCTION ") + name +
                      QStringLiteral("() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION ") + quoted +
                      QStringLiteral("; END $$"));
        db.executesql(QStringLiteral("CREATE TRIGGER ") + name + QStringLiteral(" BEFORE ") + changeWord(change) +
                      QStringLiteral(" ON ") + table + QStringLiteral(" FOR EACH ROW ") +
                      (when.isEmpty() ? QString() : QStringLiteral("WHEN (") + when + QStringLiteral(") ")) +
                      QStringLiteral("EXECUTE FUNCTION ") + name + QStringLiteral("()"));
    } else {
        db.executesql(QStringLiteral("CREATE TRIGGER ") + name + QStringLiteral(" BEFORE ") + changeWord(change) +
                      QStringLiteral(" ON ") + table + u' ' +
                      (when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when + u' ') +
                      QStringLiteral("BEGIN SELECT RAISE(ABORT, ") + quoted + QStringLiteral("); END"));
    }
}

// Makes the next inserts into `table` fail (shorthand for the most common case).
inline void refuseInsert(Database &db, const QString &table, const QString &message, const QString &when = {})
{
    refuse(db, Change::Insert, table, message, when);
}

// Lets `change` of `table` succeed again.
inline void allow(Database &db, Change change, const QString &table)
{
    const QString name = triggerName(change, table);
    if (db.isPostgresql()) {
        db.executesql(QStringLiteral("DROP TRIGGER ") + name + QStringLiteral(" ON ") + table);
        db.executesql(QStringLiteral("DROP FUNCTION ") + name + QStringLiteral("()"));
    } else {
        db.executesql(QStringLiteral("DROP TRIGGER ") + name);
    }
}

} // namespace FailureInjection
