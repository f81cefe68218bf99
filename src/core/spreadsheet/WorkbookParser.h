#pragma once

#include "core/spreadsheet/SheetCells.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads the first worksheet of a workbook of either kind, told apart by the file's first bytes rather than its
// name (a clerk's ".xls" is often a renamed ".xlsx" and the other way round): Excel 97-2003 (XlsParser) or Office
// Open XML (XlsxParser). Runs inside the helper process tevanu-xlsread (see XlsReader).
namespace WorkbookParser {

enum class Kind { Xls, Xlsx, Unknown };

Kind kindOf(QByteArrayView file);

// The first sheet as XlsParser and XlsxParser read it; false and a reason for the user in `error` otherwise.
bool readFirstSheet(const QByteArray &file, SheetCells::Sheet &sheet, QString &error);
// The same, cell by cell into `cells`; after a refusal, what `cells` took is to be dropped.
bool readFirstSheet(const QByteArray &file, SheetCells::CellSink &cells, QString &error);

} // namespace WorkbookParser
