#pragma once

#include <QStringList>

class Database;

// Creates the tables, views and columns the program needs and brings an older database file up to date.
// Every step tests the catalogue first, so a database that is complete sees no create or alter statement.
namespace Schema {

// The whole migration, in its fixed order: base tables and the v_flxm view, the program tables,
// the added columns, the new-pupil grade and class, the indexes, and the list of ethnic groups.
void migrate(Database &db);

// Ensures the grade "新生年级" and its class "新生班级" exist.
void isnewnjbj(Database &db);

// Creates the table of the highest serial number issued per series and period when it is missing.
void ensureIssuedNumbers(Database &db);

// What a complete schema has and this database lacks ("table x", "column x.y"); empty when complete.
QStringList missingParts(Database &db);

} // namespace Schema
