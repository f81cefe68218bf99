#include "core/spreadsheet/WorkbookParser.h"

#include "core/spreadsheet/XlsParser.h"
#include "core/spreadsheet/XlsxParser.h"

namespace WorkbookParser {

Kind kindOf(QByteArrayView file)
{
    if (file.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return Kind::Xls;
    // A zip file starts with a local entry; an empty one with its end record.
    if (file.startsWith("PK\x03\x04") || file.startsWith("PK\x05\x06"))
        return Kind::Xlsx;
    return Kind::Unknown;
}

bool readFirstSheet(const QByteArray &file, SheetCells::Sheet &sheet, QString &error)
{
    return SheetCells::collectSheet(sheet,
                                    [&](SheetCells::CellSink &cells) { return readFirstSheet(file, cells, error); });
}

bool readFirstSheet(const QByteArray &file, SheetCells::CellSink &cells, QString &error)
{
    switch (kindOf(file)) {
    case Kind::Xls:
        return XlsParser::readFirstSheet(file, cells, error);
    case Kind::Xlsx:
        return XlsxParser::readFirstSheet(file, cells, error);
    case Kind::Unknown:
        break;
    }
    // Other systems often save a web page or a text file under the name ".xls".
    error = QStringLiteral("不是Excel工作簿（.xls或.xlsx）。如果它是从其他系统导出的，请先在Excel或WPS中打开，"
                           "另存为Excel工作簿后再导入。");
    return false;
}

} // namespace WorkbookParser
