/*
 * Table model over a list of register rows: four read-only columns, then one editable column per
 * month, taken from each row's figures. setData checks the typed text with AttendanceRules, writes
 * the figure into the row and records it in m_pending by row and month. The window later reads and
 * clears that entry with pending and markStored. setRows replaces all rows and drops any pending
 * edits.
 */
#include "ui/attendance/AttendanceModel.h"

#include "core/attendance/AttendanceRules.h"

namespace {

// Indexed by month minus one, starting at column firstMonthColumn.
const char *const monthHeadings[] = {"一月份", "二月份", "三月份", "四月份", "五月份",   "六月份",
                                     "七月份", "八月份", "九月份", "十月份", "十一月份", "十二月份"};

} // namespace

void AttendanceModel::setRows(QList<AttendanceStore::RegisterRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_pending.clear();
    endResetModel();
}

int AttendanceModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AttendanceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : firstMonthColumn + 12;
}

QVariant AttendanceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int column = index.column();
    // The serial and month columns are centred; the text columns are left-aligned.
    if (role == Qt::TextAlignmentRole)
        return column == 0 || column >= firstMonthColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const AttendanceStore::RegisterRow &row = m_rows.at(index.row());
    switch (column) {
    case 0:
        // The serial number is the row position plus one, not stored data.
        return QString::number(index.row() + 1);
    case 1:
        return row.childNumber;
    case 2:
        return row.childName;
    case 3:
        return row.className;
    default: {
        // Column 4 is month 1, so column 15 reads figures index 11; a missing figure shows as an
        // empty cell.
        const std::optional<int> figure = row.figures.at(std::size_t(monthOfColumn(column) - 1));
        return figure ? QString::number(*figure) : QString();
    }
    }
}

QVariant AttendanceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList fixed{QStringLiteral("序号"), QStringLiteral("学号"), QStringLiteral("姓名"),
                                   QStringLiteral("班级")};
    if (section < firstMonthColumn)
        return fixed.value(section);
    // Sections past the last month column, 15, get no heading.
    if (section < columnCount())
        return QString::fromUtf8(monthHeadings[section - firstMonthColumn]);
    return {};
}

Qt::ItemFlags AttendanceModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() >= firstMonthColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool AttendanceModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() < firstMonthColumn || index.row() >= m_rows.size())
        return false;
    const std::optional<int> figure = AttendanceRules::parseFigure(value.toString());
    if (!figure) {
        emit figureRefused(value.toString());
        return false;
    }
    const int month = monthOfColumn(index.column());
    std::optional<int> &shown = m_rows[index.row()].figures[std::size_t(month - 1)];
    // Typing the figure already shown leaves nothing pending and still counts as accepted.
    if (shown == figure)
        return true;
    shown = figure;
    // Only the latest figure per month of a row is kept.
    m_pending[index.row()][month] = *figure;
    emit dataChanged(index, index);
    return true;
}
