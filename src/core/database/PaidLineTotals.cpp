#include "core/database/PaidLineTotals.h"

#include "core/database/Database.h"

#include <QSqlRecord>

#include <algorithm>

namespace PaidLineTotals {

namespace {

// The year whose range holds a payment's date as text, by the comparisons the cross-table itself makes, so a date
// written in any form lands where the cross-table of that year would count it; NULL outside the years 1000 to 9998.
// A date that starts with its year (every date the program writes) is settled by its first four characters; any
// other is searched for among the years.
const char *const yearRoutine = R"sql(
DECLARE
    leading_year integer;
    low integer := 1000;
    high integer := 9998;
    middle integer;
BEGIN
    IF paid IS NULL OR paid < '1000-01-01' OR paid >= '9999-01-01' THEN
        RETURN NULL;
    END IF;
    IF substr(paid, 1, 4) ~ '^[0-9]{4}$' THEN
        leading_year := substr(paid, 1, 4)::integer;
        IF leading_year <= 9998 AND paid >= leading_year || '-01-01'
                AND paid < (leading_year + 1) || '-01-01' THEN
            RETURN leading_year::text;
        END IF;
    END IF;
    WHILE low < high LOOP
        middle := (low + high + 1) / 2;
        IF paid >= middle || '-01-01' THEN
            low := middle;
        ELSE
            high := middle - 1;
        END IF;
    END LOOP;
    RETURN low::text;
END
)sql";

// Adds what the changed rows join into the totals: changed lines (lsh, xh, sfbm, jfje, sign) are matched with the
// receipts of their number, changed receipts (lsh, jfsj, sign) with their lines. A sign of -1 takes a row away.
// The server keeps each statement's plan for the session and plans it again when the tables' statistics change; a
// bulk load that the statistics cannot see yet (the demo's years in one transaction) sets the triggers aside.
QString addition(const QString &changedRows, bool changedAreLines)
{
    const QString joined = changedAreLines ? QStringLiteral("SELECT paid_line_year(r.jfsj) AS paid_year, c.xh, c.sfbm, "
                                                            "c.sign * coalesce(c.jfje, 0) AS amount, c.sign "
                                                            "FROM (%1) c JOIN jfjl r ON r.lsh = c.lsh")
                                           : QStringLiteral("SELECT paid_line_year(c.jfsj) AS paid_year, l.xh, l.sfbm, "
                                                            "c.sign * coalesce(l.jfje, 0) AS amount, c.sign "
                                                            "FROM (%1) c JOIN jflsb l ON l.lsh = c.lsh");
    return QStringLiteral("    INSERT INTO paid_line_totals AS t (paid_year, xh, sfbm, amount, line_count)\n"
                          "    SELECT paid_year, xh, sfbm, sum(amount), sum(sign) FROM (") +
           joined.arg(changedRows) +
           QStringLiteral(") d\n"
                          "    WHERE paid_year IS NOT NULL AND xh IS NOT NULL AND sfbm IS NOT NULL\n"
                          "    GROUP BY paid_year, xh, sfbm\n"
                          "    ON CONFLICT (paid_year, xh, sfbm) DO UPDATE SET amount = t.amount + excluded.amount,\n"
                          "        line_count = t.line_count + excluded.line_count;\n");
}

struct Trigger
{
    QString name;
    const char *table = nullptr;
    const char *event = nullptr;
    const char *transition = nullptr; // the names the body reads the changed rows by
    QString body;
};

// The three triggers of one table: rows added, removed, changed. `columns` are those the totals depend on.
void addTriggersOf(QList<Trigger> &list, const char *table, const QString &kind, const QString &columns, bool lines)
{
    // When a deletion leaves the table empty, no line has a receipt any more.
    const QString emptied = QStringLiteral("    IF NOT EXISTS (SELECT 1 FROM %1) THEN\n"
                                           "        DELETE FROM paid_line_totals;\n"
                                           "        RETURN NULL;\n"
                                           "    END IF;\n")
                                .arg(QLatin1String(table));
    const QString dropEmpty = QStringLiteral("    DELETE FROM paid_line_totals WHERE line_count = 0;\n");
    // Of an update, only what it really changed in those columns (settling a day's takings changes none).
    const QString changed =
        QStringLiteral("SELECT %1, -1 AS sign FROM (SELECT %1 FROM old_rows EXCEPT ALL SELECT %1 FROM new_rows) o "
                       "UNION ALL SELECT %1, 1 FROM (SELECT %1 FROM new_rows EXCEPT ALL SELECT %1 FROM old_rows) n")
            .arg(columns);
    const auto add = [&](const char *what, const char *event, const char *transition, const QString &statements) {
        Trigger trigger;
        trigger.name = QStringLiteral("paid_line_totals_%1_%2").arg(kind, QLatin1String(what));
        trigger.table = table;
        trigger.event = event;
        trigger.transition = transition;
        trigger.body = QStringLiteral("\nBEGIN\n") + statements + QStringLiteral("    RETURN NULL;\nEND\n");
        list.append(trigger);
    };
    add("added", "INSERT", "NEW TABLE AS added",
        addition(QStringLiteral("SELECT %1, 1 AS sign FROM added").arg(columns), lines));
    add("removed", "DELETE", "OLD TABLE AS removed",
        emptied + addition(QStringLiteral("SELECT %1, -1 AS sign FROM removed").arg(columns), lines) + dropEmpty);
    add("changed", "UPDATE", "OLD TABLE AS old_rows NEW TABLE AS new_rows", addition(changed, lines) + dropEmpty);
}

const QList<Trigger> &triggers()
{
    static const QList<Trigger> list = [] {
        QList<Trigger> made;
        addTriggersOf(made, "jflsb", QStringLiteral("lines"), QStringLiteral("lsh, xh, sfbm, jfje"), true);
        addTriggersOf(made, "jfjl", QStringLiteral("receipts"), QStringLiteral("lsh, jfsj"), false);
        return made;
    }();
    return list;
}

const QString yearRoutineName = QStringLiteral("paid_line_year");

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << u'\'' + name + u'\'';
    return quoted.join(u',');
}

// Whether every routine is there with the body written here.
bool routinesAreCurrent(Database &db)
{
    QHash<QString, QString> expected{{yearRoutineName, QString::fromUtf8(yearRoutine)}};
    for (const Trigger &trigger : triggers())
        expected.insert(trigger.name, trigger.body);
    int current = 0;
    db.forEach(QStringLiteral("SELECT proname, prosrc FROM pg_proc WHERE pronamespace = current_schema()::regnamespace "
                              "AND proname IN (") +
                   quotedList(expected.keys()) + u')',
               {}, [&](const QSqlRecord &row) {
                   if (expected.value(row.value(0).toString()) == row.value(1).toString())
                       ++current;
               });
    return current == expected.size();
}

QStringList triggerNamesOf(const QList<Trigger> &list)
{
    QStringList names;
    for (const Trigger &trigger : list)
        names << trigger.name;
    return names;
}

void dropTriggers(Database &db)
{
    QList<QPair<QString, QString>> present;
    db.forEach(QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                              "WHERE c.relnamespace = current_schema()::regnamespace AND t.tgname IN (") +
                   quotedList(triggerNamesOf(triggers())) + u')',
               {}, [&present](const QSqlRecord &row) {
                   present.append({row.value(0).toString(), row.value(1).toString()});
               });
    for (const auto &[name, onTable] : std::as_const(present))
        db.execute(QStringLiteral("DROP TRIGGER %1 ON %2").arg(quotedIdentifier(name), quotedIdentifier(onTable)));
}

} // namespace

void ensureTable(Database &db)
{
    if (!db.hasTable(table))
        db.execute(QStringLiteral("CREATE TABLE paid_line_totals (paid_year TEXT NOT NULL, xh TEXT NOT NULL, "
                                  "sfbm TEXT NOT NULL, amount BIGINT NOT NULL, line_count BIGINT NOT NULL, "
                                  "PRIMARY KEY (paid_year, xh, sfbm) INCLUDE (amount))"));
    // Totals whose lines are all gone, found at once to be removed.
    if (!db.hasIndex(QStringLiteral("ix_paid_line_totals_none")))
        db.execute(QStringLiteral(
            "CREATE INDEX ix_paid_line_totals_none ON paid_line_totals (paid_year) WHERE line_count = 0"));
}

bool isKept(Database &db)
{
    QStringList pairs;
    for (const Trigger &trigger : triggers())
        pairs << QStringLiteral("('%1','%2')").arg(QLatin1String(trigger.table), trigger.name);
    return db.scalar(QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                    "JOIN pg_proc p ON p.oid = t.tgfoid "
                                    "WHERE c.relnamespace = current_schema()::regnamespace "
                                    "AND p.pronamespace = c.relnamespace AND p.proname = t.tgname "
                                    "AND t.tgenabled = 'O' AND (c.relname::text, t.tgname::text) IN (VALUES ") +
                     pairs.join(u',') + QStringLiteral(")"))
               .toInt() == triggers().size();
}

void ensureKept(Database &db)
{
    if (!db.isPostgresql())
        return;
    if (isKept(db) && routinesAreCurrent(db))
        return;
    // Creating a trigger locks its table against writes until the migration commits, so no desk changes a line
    // between the count below and the triggers taking over.
    dropTriggers(db);
    db.execute(QStringLiteral("CREATE OR REPLACE FUNCTION paid_line_year(paid text) RETURNS text LANGUAGE plpgsql "
                              "IMMUTABLE AS $routine$") +
               QString::fromUtf8(yearRoutine) + QStringLiteral("$routine$"));
    for (const Trigger &trigger : triggers()) {
        db.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $routine$")
                       .arg(trigger.name) +
                   trigger.body + QStringLiteral("$routine$"));
        db.execute(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT "
                                  "EXECUTE FUNCTION %1()")
                       .arg(trigger.name, QLatin1String(trigger.event), QLatin1String(trigger.table),
                            QLatin1String(trigger.transition)));
    }
    // Counted afresh: each receipt's year once, then its lines.
    db.execute(QStringLiteral("DELETE FROM paid_line_totals"));
    db.execute(QStringLiteral(
        "INSERT INTO paid_line_totals (paid_year, xh, sfbm, amount, line_count) "
        "SELECT r.paid_year, l.xh, l.sfbm, sum(coalesce(l.jfje, 0)), count(*) "
        "FROM (SELECT lsh, paid_line_year(jfsj) AS paid_year FROM jfjl WHERE lsh IS NOT NULL OFFSET 0) r "
        "JOIN jflsb l ON l.lsh = r.lsh WHERE r.paid_year IS NOT NULL AND l.xh IS NOT NULL AND l.sfbm IS NOT NULL "
        "GROUP BY r.paid_year, l.xh, l.sfbm"));
    // The cross-table is planned from the new rows, not from statistics of an empty table.
    db.execute(QStringLiteral("ANALYZE paid_line_totals"));
}

void suspend(Database &db)
{
    if (db.isPostgresql())
        dropTriggers(db);
}

bool coversYear(int year)
{
    return year >= 1000 && year <= 9998;
}

const QStringList &routineNames()
{
    // Each trigger runs the routine of its own name.
    static const QStringList names = QStringList{yearRoutineName} + triggerNamesOf(triggers());
    return names;
}

bool isOwnTrigger(const QString &table, const QString &name)
{
    return std::any_of(triggers().cbegin(), triggers().cend(), [&](const Trigger &trigger) {
        return trigger.name == name && table == QLatin1String(trigger.table);
    });
}

} // namespace PaidLineTotals
