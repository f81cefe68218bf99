/*
 * Writes a grid of text cells to an .xlsx workbook with libxlsxwriter: a bold heading row from
 * `columns`, then one sheet row per entry of `rows`. Cells of numeric columns become numbers and
 * cells of date columns become formatted dates when their text parses; everything else stays text.
 * The workbook is built under a temporary name in the target's directory and renamed onto the
 * target only after `workbook_close` succeeds. Any failure returns false with a user message in
 * `error`.
 */
#include "core/spreadsheet/XlsxWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <xlsxwriter.h>

namespace {

// A date column's text ("yyyy-mm-dd", with " hh:mm" or " hh:mm:ss", or "T" before the time) as a date and time,
// when it is one a spreadsheet can hold (from 1900 on).
std::optional<lxw_datetime> dateIn(const QString &text)
{
    QString trimmed = text.trimmed();
    // Only the lengths of "yyyy-mm-dd" (10), "yyyy-mm-dd hh:mm" (16) and "yyyy-mm-dd hh:mm:ss"
    // (19) get as far as parsing.
    if (trimmed.size() != 10 && trimmed.size() != 16 && trimmed.size() != 19)
        return std::nullopt;
    // Qt::ISODate needs "T" between date and time, so a space at index 10 is swapped for it; a
    // text already holding "T" passes unchanged.
    if (trimmed.size() > 10 && trimmed.at(10) == u' ')
        trimmed[10] = u'T';
    // A bare date gets midnight, so its time fields are zero and the writer later picks the
    // date-only format for it.
    const QDateTime moment = trimmed.size() == 10 ? QDateTime(QDate::fromString(trimmed, Qt::ISODate), QTime(0, 0))
                                                  : QDateTime::fromString(trimmed, Qt::ISODate);
    if (!moment.isValid() || moment.date().year() < 1900 || moment.date().year() > 9999)
        return std::nullopt;
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Seconds come from `QTime::second()`, so they are always whole.
    return lxw_datetime{date.year(), date.month(), date.day(), time.hour(), time.minute(), double(time.second())};
}

} // namespace

bool XlsxWriter::exportGrid(const QString &fileName, const QList<XlsColumn> &columns, const QList<QStringList> &rows,
                            QString *error, const QString &sheetName)
{
    // The message is stored only when `error` is non-null; the lambda always returns false.
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason);
        return false;
    };
    // Both limits are checked before any file is created.
    if (columns.size() > maxColumns)
        return fail(QStringLiteral("表格超过%1列，Excel工作簿容纳不下。").arg(maxColumns));
    if (rows.size() > maxDataRows)
        return fail(QStringLiteral("表格超过%1行，Excel工作簿容纳不下。").arg(maxDataRows));

    // libxlsxwriter writes the file by name when the workbook is closed: a temporary name beside the target, renamed
    // over it once complete.
    QTemporaryFile temporary(QFileInfo(fileName).absolutePath() + QStringLiteral("/.tevanu-export-XXXXXX.xlsx"));
    if (!temporary.open())
        return fail(temporary.errorString());
    temporary.close();
    // The same encoded bytes are used for `workbook_new` and for the rename, so both name one
    // file.
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());

    // workbook_close writes the file and frees the workbook, whatever happened before.
    lxw_workbook *workbook = workbook_new(temporaryName.constData());
    if (!workbook)
        return fail(QStringLiteral("内存不足。"));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, XlsWriter::sheetNameFor(sheetName).toUtf8().constData());
    // A refused name falls back to the library's default sheet name.
    if (!sheet) // a name the library refuses (such as one starting with an apostrophe)
        sheet = workbook_add_worksheet(workbook, nullptr);
    if (!sheet) {
        workbook_close(workbook);
        return fail(QStringLiteral("内存不足。"));
    }
    lxw_format *heading = workbook_add_format(workbook);
    format_set_bold(heading);
    lxw_format *dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *dateTimeFormat = workbook_add_format(workbook);
    format_set_num_format(dateTimeFormat, "yyyy-mm-dd hh:mm:ss");

    for (qsizetype c = 0; c < columns.size(); ++c) {
        const auto column = lxw_col_t(c);
        if (columns.at(c).width > 0)
            worksheet_set_column_pixels(sheet, column, column, quint32(columns.at(c).width), nullptr);
        worksheet_write_string(sheet, 0, column, XlsWriter::fittedText(columns.at(c).heading).toUtf8().constData(),
                               heading);
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        // Data rows start at row 1 because row 0 holds the headings.
        const auto row = lxw_row_t(r + 1);
        // Cells beyond the last column are dropped, and a short row leaves its remaining cells
        // blank.
        for (qsizetype c = 0; c < std::min(cells.size(), columns.size()); ++c) {
            const QString &text = cells.at(c);
            if (text.isEmpty())
                continue;
            const auto column = lxw_col_t(c);
            // Text in a numeric column that does not parse falls through to the date check and
            // then to plain text.
            if (columns.at(c).numeric) {
                if (const std::optional<double> number = XlsWriter::numberIn(text)) {
                    worksheet_write_number(sheet, row, column, *number, nullptr);
                    continue;
                }
            }
            if (columns.at(c).dates) {
                if (std::optional<lxw_datetime> date = dateIn(text)) {
                    // Any nonzero hour, minute or second selects the date-and-time format.
                    const bool withTime = date->hour || date->min || date->sec != 0;
                    worksheet_write_datetime(sheet, row, column, &*date, withTime ? dateTimeFormat : dateFormat);
                    continue;
                }
            }
            worksheet_write_string(sheet, row, column, XlsWriter::fittedText(text).toUtf8().constData(), nullptr);
        }
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary.fileName());
        return fail(QString::fromUtf8(lxw_strerror(closed)));
    }
    // The file is now handed to the rename, so the temporary object must not delete it when it
    // goes out of scope.
    temporary.setAutoRemove(false);
    // The temporary file was created readable by its owner only; the export gets owner read-write
    // and read for everyone else.
    QFile::setPermissions(temporary.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // If the rename fails, the reason is read from `errno` before `QFile::remove` can change it.
    if (std::rename(temporaryName.constData(), QFile::encodeName(fileName).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary.fileName());
        return fail(reason);
    }
    return true;
}
