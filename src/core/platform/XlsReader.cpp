/*
 * Reads the first worksheet of an .xls workbook through FreeXL into rows of cell texts.
 * readFirstSheet checks the file on disk before opening it, rejects password-protected or
 * sheetless workbooks, and turns every failure into an XlsError with a Chinese message carrying
 * the file name and, for parser failures, FreeXL's status code.
 */
#include "core/platform/XlsReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <freexl.h>

#include <memory>

namespace {

QString fileError(const QString &fileName, const QString &reason)
{
    return QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason);
}

QString notAWorkbook(const QString &fileName, int code)
{
    return fileError(fileName, QStringLiteral("不是有效的Excel 97-2003工作簿（.xls），或文件已损坏（%1）。").arg(code));
}

// Compound files start with this signature; anything else is not worth handing to the parser.
bool looksLikeCompoundFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Files under 512 bytes, or whose first eight bytes differ, are refused before FreeXL sees
    // them.
    return file.size() >= 512 && file.read(8) == QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

struct Closer
{
    void operator()(const void *handle) const { freexl_close(handle); }
};

} // namespace

QString XlsReader::numberText(double value)
{
    // -0 compares equal to 0 and would otherwise print as -0. The 'f' form with shortest digits
    // gives 3.0 as 3 and 0.1 as 0.1, never exponent notation.
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QList<QStringList> XlsReader::readFirstSheet(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        throw XlsError(fileError(fileName, QStringLiteral("文件不存在。")));
    if (!looksLikeCompoundFile(fileName))
        throw XlsError(notAWorkbook(fileName, FREEXL_INVALID_CFBF_HEADER));

    const void *raw = nullptr;
    const int opened = freexl_open(QFile::encodeName(fileName).constData(), &raw);
    // The handle is owned before the status is checked, so every later throw closes it through
    // Closer.
    std::unique_ptr<const void, Closer> handle(raw);
    if (opened != FREEXL_OK)
        throw XlsError(notAWorkbook(fileName, opened));

    unsigned int value = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK && value == FREEXL_BIFF_OBFUSCATED)
        throw XlsError(fileError(fileName, QStringLiteral("工作簿有密码保护。")));
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &value) != FREEXL_OK || value == 0)
        throw XlsError(fileError(fileName, QStringLiteral("工作簿中没有工作表。")));

    unsigned int rows = 0;
    unsigned short columns = 0;
    // Only worksheet index 0 is read.
    int status = freexl_select_active_worksheet(raw, 0);
    if (status == FREEXL_OK)
        status = freexl_worksheet_dimensions(raw, &rows, &columns);
    if (status != FREEXL_OK)
        throw XlsError(notAWorkbook(fileName, status));

    QList<QStringList> sheet;
    sheet.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList cells;
        cells.reserve(columns);
        // Every row gets exactly `columns` cells; empty and unknown cell types become empty
        // strings so columns line up, and one unreadable cell fails the whole read.
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            status = freexl_get_cell_value(raw, r, c, &cell);
            if (status != FREEXL_OK)
                throw XlsError(notAWorkbook(fileName, status));
            switch (cell.type) {
            case FREEXL_CELL_INT:
                cells.append(QString::number(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                cells.append(numberText(cell.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // Date and time cells arrive from FreeXL as text and are kept as it gives them.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells.append(QString::fromUtf8(cell.value.text_value));
                break;
            default:
                cells.append(QString());
            }
        }
        sheet.append(std::move(cells));
    }
    return sheet;
}
