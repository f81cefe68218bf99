#pragma once

#include "core/database/DatabaseFiles.h"

#include <QMap>
#include <QStringList>

class Database;

// Creates the tables, views and columns the program needs and brings an older database file up to date.
// Every step tests the catalogue first, so a database that is complete sees no create or alter statement.
namespace Schema {

// The whole migration, in its fixed order: base tables and the v_flxm view, the program tables,
// the added columns, the new-pupil grade and class, the indexes, and the list of ethnic groups.
void migrate(Database &db);
// The same steps without the surrounding transaction and lock PostgreSQL gets.
void migrateTables(Database &db);

// Ensures the grade "新生年级" and its class "新生班级" exist.
void ensureNewPupilClass(Database &db);

// Creates the table of the highest serial number issued per series and period when it is missing.
void ensureIssuedNumbers(Database &db);

// Why a database file cannot serve as this program's database even after migration: a table it needs is
// missing, is a view, or lacks a column that no migration step adds. Empty when the file can be migrated.
QStringList structureProblems(Database &db);

// Drops every trigger and every view of the file (the program creates none but v_flxm, which migrate()
// makes again), so a restored file can run nothing the program did not write.
void dropForeignObjects(Database &db);

// What a complete schema has and this database lacks ("table x", "column x.y"); empty when complete.
QStringList missingParts(Database &db);

// The program's own tables and columns, and nothing that runs by itself: a restored copy (a file or a server
// database) that passes is cleaned of triggers and foreign views and brought up to date; otherwise DatabaseError.
// Handed to the restore functions of DatabaseFiles.
void adoptRestoredCopy(Database &copy);

// The program's tables, empty, made by the migration's own statements: a server backup's data is loaded into them.
void makeEmptyTables(Database &db);
// Why data naming these tables and columns (a server backup's) cannot be loaded into the tables makeEmptyTables
// made in `made`: a table or column that is not the program's, a base table without its data, a column missing
// that no migration step adds. Empty when it can.
QString dumpedDataProblem(Database &made, const QMap<QString, QStringList> &dumped);

// Everything a restore needs of the schema: makeEmptyTables, dumpedDataProblem, adoptRestoredCopy, and the numbers
// issued so far carried into the restored copy (carryIssuedNumbers), so that none is issued again.
DatabaseFiles::RestoreRules restoreRules();

} // namespace Schema
