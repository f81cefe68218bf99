#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The data of a server backup as pg_restore writes it (--data-only): per table one block
//   COPY public.<table> (<column>, …) FROM stdin;
//   <rows, one a line, in COPY's text format>
//   \.
// between comments ("--…"), the archive's settings ("SET …;", "SELECT pg_catalog.set_config(…);") and psql's
// \restrict fences. The text comes
// from a file of unknown origin, so none of it is run: the blocks are read line by line, and a script of this
// program's own is written with a COPY statement made here from the names read (quoted identifiers) and the rows as
// they stand. Any other line, a second block of one table, or an encoding other than UTF-8 refuses the whole data.
namespace DumpData {

// Reads `dataScript` and writes the load script `loadScript`; `tables` gets each table's columns as named in the
// archive (for the caller to compare with its own tables before anything is loaded). Empty on success, otherwise
// why the data was refused.
QString translate(const QString &dataScript, const QString &loadScript, QMap<QString, QStringList> &tables);

} // namespace DumpData
