#pragma once

#include "core/database/Database.h"

// Makes a statement fail on purpose, on either engine, so a test can show that a unit of work that fails midway
// changes nothing. Names and texts are the test's own fixed words.
namespace FailureInjection {

// From now on every `event` ("INSERT", "UPDATE" or "DELETE") on `table` fails; `trigger` names the trigger.
inline void refuse(Database &db, const QString &trigger, const QString &table, const QString &event)
{
    if (db.isPostgresql()) {
        db.execute(QStringLiteral("CREATE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql "
                                  "AS $$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$")
                       .arg(trigger));
        db.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_refuse()")
                       .arg(trigger, event, table));
    } else {
        db.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT,'refused by the "
                                  "test'); END")
                       .arg(trigger, event, table));
    }
}

// Like refuse(), but only the rows for which `condition` holds fail (a test's fixed condition over NEW, such as
// "NEW.sfbm = '02'"), so a unit of work can fail midway after some of its rows were written.
inline void refuseWhen(Database &db, const QString &trigger, const QString &table, const QString &event,
                       const QString &condition)
{
    if (db.isPostgresql()) {
        db.execute(QStringLiteral("CREATE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql "
                                  "AS $$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$")
                       .arg(trigger));
        db.execute(
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (%4) EXECUTE FUNCTION %1_refuse()")
                .arg(trigger, event, table, condition));
    } else {
        db.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT,'refused by "
                                  "the test'); END")
                       .arg(trigger, event, table, condition));
    }
}

// Removes what refuse() made (on PostgreSQL the trigger's function too).
inline void allow(Database &db, const QString &trigger)
{
    db.execute(db.isPostgresql() ? QStringLiteral("DROP FUNCTION %1_refuse() CASCADE").arg(trigger)
                                 : QStringLiteral("DROP TRIGGER %1").arg(trigger));
}

} // namespace FailureInjection
