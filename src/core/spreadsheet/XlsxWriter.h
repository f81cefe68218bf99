#pragma once

#include "core/spreadsheet/XlsWriter.h"

#include <QList>
#include <QString>
#include <QStringList>

// Writes a grid as an Office Open XML workbook (.xlsx) with libxlsxwriter: a bold heading row, then the data rows
// on one sheet. Numeric columns hold numbers where the text is one (XlsWriter::numberIn), date columns hold dates
// shown as "yyyy-mm-dd" (with the time where there is one), every other cell keeps its text as written; widths
// are the on-screen widths.
class XlsxWriter
{
public:
    static constexpr int maxColumns = 16384;
    static constexpr int maxDataRows = 1048575;

    // Writes through a temporary file in the target folder that replaces the target only when complete, so a
    // failed write leaves neither a half-written file nor a damaged earlier one. On failure (also when the grid
    // does not fit on a sheet) returns false and puts a message for the user into `error`. `sheetName` names the
    // sheet ("Sheet1" when empty).
    static bool exportGrid(const QString &fileName, const QList<XlsColumn> &columns, const QList<QStringList> &rows,
                           QString *error = nullptr, const QString &sheetName = {});
};
