/*
 * Builds a snapshot of a model or table view (display texts plus per-column numeric and date
 * flags), asks for a target file through the injected dialog service and writes it with the xlsx
 * or xls writer, reporting the outcome through the message service. Each export chooses the file
 * first and only then builds the snapshot, so a cancelled dialog fetches and reads nothing. The
 * numeric and date flags come from the Qt types of the display values, not from how the texts
 * look, except for date-like strings.
 */
#include "ui/platform/GridExport.h"

#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

#include "core/spreadsheet/XlsxWriter.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>

namespace {

// Only typed numeric variants count, so a QString holding "12" or a bool is not a number here.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Fetches the rest of lazily filled models (query models hand out their rows in batches).
void fetchAll(QAbstractItemModel &model)
{
    // An invalid parent index asks for more top-level rows; the loop ends only when the model
    // reports nothing left to fetch.
    while (model.canFetchMore({}))
        model.fetchMore({});
}

// QDate and QDateTime values always count; strings count when they have the digit shape of a date
// with an optional hh:mm or hh:mm:ss part, without checking that the month or day exists.
bool isDate(const QVariant &value, const QString &text)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return true;
    static const QRegularExpression dateText(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}(:\\d{2})?)?$"));
    return value.typeId() == QMetaType::QString && dateText.match(text).hasMatch();
}

// Display texts of the given model columns; `numeric` gets the columns whose values are all numbers, `dates` those
// whose values are all dates.
QList<QStringList> rowsOf(const QAbstractItemModel &model, const QList<int> &columns, QList<bool> &numeric,
                          QList<bool> &dates)
{
    // Flags start true and are cleared by the first non-empty value that fails the test, so empty
    // cells never veto a column.
    numeric = QList<bool>(columns.size(), true);
    dates = QList<bool>(columns.size(), true);
    QList<bool> seenValue(columns.size(), false);
    QList<QStringList> rows;
    rows.reserve(model.rowCount());
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        cells.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QVariant value = model.index(r, columns.at(i)).data(Qt::DisplayRole);
            QString text = value.toString();
            if (!text.isEmpty()) {
                seenValue[i] = true;
                numeric[i] = numeric[i] && isNumber(value);
                dates[i] = dates[i] && isDate(value, text);
            }
            cells.append(std::move(text));
        }
        rows.append(std::move(cells));
    }
    // A column whose cells were all empty stays unflagged: for values 3, "" and 4.5 the column is
    // numeric, but for "", "" it is neither numeric nor a date.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        numeric[i] = numeric[i] && seenValue[i];
        dates[i] = dates[i] && seenValue[i];
    }
    return rows;
}

GridSnapshot snapshotOf(const QAbstractItemModel &model, const QList<int> &columns, const QList<int> &widths,
                        const QList<int> &numericColumns)
{
    GridSnapshot grid;
    QList<bool> numeric, dates;
    grid.rows = rowsOf(model, columns, numeric, dates);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int column = columns.at(i);
        // `numericColumns` holds model column numbers, so it is matched against `column`, not the
        // position `i` in the export order.
        const bool isNumeric = numeric.at(i) || numericColumns.contains(column);
        // `widths.value(i)` gives 0 when no widths were passed, as in the model overload; a
        // numeric column is never also a date column.
        grid.columns.append({model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), isNumeric,
                             widths.value(i), dates.at(i) && !isNumeric});
    }
    return grid;
}

} // namespace

GridExport::GridExport(FileDialogService &dialogs, MessageService &messages)
    : m_dialogs(dialogs)
    , m_messages(messages)
{}

GridSnapshot GridExport::snapshot(QAbstractItemModel &model, const QList<int> &numericColumns)
{
    // All rows must be loaded before counting them, or a lazily filled model would export only its
    // first batch.
    fetchAll(model);
    QList<int> columns;
    // Every model column is taken, in model order, with no widths.
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(c);
    return snapshotOf(model, columns, {}, numericColumns);
}

// Columns follow the header's visual order and skip hidden ones, with widths kept parallel to
// `columns`; rows are not filtered, so every model row is taken.
GridSnapshot GridExport::snapshot(QTableView &view, const QList<int> &numericColumns)
{
    QAbstractItemModel *model = view.model();
    // A view without a model yields an empty snapshot rather than failing.
    if (!model)
        return {};
    fetchAll(*model);
    const QHeaderView *header = view.horizontalHeader();
    QList<int> columns, widths;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (view.isColumnHidden(column))
            continue;
        columns.append(column);
        widths.append(view.columnWidth(column));
    }
    return snapshotOf(*model, columns, widths, numericColumns);
}

QString GridExport::saveFilter()
{
    // Two description|pattern pairs in the form FileDialogService expects, with xlsx first.
    return QStringLiteral("Excel工作簿|*.xlsx|Excel 97-2003工作簿|*.xls");
}

QString GridExport::chooseFile(QWidget *parent, const QString &suggestedName)
{
    QString pattern;
    QString file = m_dialogs.saveFile(parent, QStringLiteral("导出"), saveFilter(), suggestedName, &pattern);
    // The suffix the user typed decides the type; otherwise the chosen entry's pattern does, and
    // an empty or unknown pattern falls back to xlsx. For example "report.csv" with the xlsx entry
    // becomes "report.csv.xlsx", and "report" with "*.xls" becomes "report.xls".
    const QString typed = QFileInfo(file).suffix().toLower();
    if (!file.isEmpty() && typed != u"xls" && typed != u"xlsx")
        file += pattern == u"*.xls" ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
    return file;
}

bool GridExport::write(QWidget *parent, const QString &file, const GridSnapshot &grid, const QString &sheetName)
{
    QString error;
    // Any suffix other than xlsx, compared case-insensitively, goes to the xls writer; chooseFile
    // has already ensured one of the two.
    const bool xlsx = QFileInfo(file).suffix().compare(u"xlsx", Qt::CaseInsensitive) == 0;
    const bool written = xlsx ? XlsxWriter::exportGrid(file, grid.columns, grid.rows, &error, sheetName)
                              : XlsWriter::exportGrid(file, grid.columns, grid.rows, &error, sheetName);
    // The writer's error text is shown as it is, and no success message follows.
    if (!written) {
        m_messages.error(parent, error);
        return false;
    }
    m_messages.info(parent, QStringLiteral("导出成功！"));
    return true;
}

bool GridExport::exportGrid(QWidget *parent, const GridSnapshot &grid, const QString &suggestedName,
                            const QString &sheetName)
{
    const QString file = chooseFile(parent, suggestedName);
    // Short-circuiting keeps a cancelled dialog from reaching write, so nothing is written or
    // reported.
    return !file.isEmpty() && write(parent, file, grid, sheetName);
}

bool GridExport::exportModel(QWidget *parent, QAbstractItemModel &model, const QList<int> &numericColumns,
                             const QString &suggestedName)
{
    const QString file = chooseFile(parent, suggestedName);
    return !file.isEmpty() && write(parent, file, snapshot(model, numericColumns), {});
}

bool GridExport::exportView(QWidget *parent, QTableView &view, const QList<int> &numericColumns,
                            const QString &suggestedName)
{
    const QString file = chooseFile(parent, suggestedName);
    return !file.isEmpty() && write(parent, file, snapshot(view, numericColumns), {});
}
