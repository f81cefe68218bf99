/*
 * Holds the register rows as lists of texts and shows them behind an extra leading column of
 * running numbers worked out from the row index, so grid column c reads field c-1. The grid has 23
 * columns whatever a row's length, and a missing field reads as empty through value. Headings come
 * from ChildStore::listHeadings, read once into a static.
 */
#include "ui/children/RegisterModel.h"

#include "core/children/ChildStore.h"

namespace {
// Grid columns of the two identity numbers.
constexpr int ChildIdColumn = 3;
constexpr int ParentIdColumn = 14;
} // namespace

void RegisterModel::setRows(QList<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RegisterModel::removeChildRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    // The running numbers below the removed row change.
    if (row < m_rows.size())
        emit dataChanged(index(row, 0), index(int(m_rows.size()) - 1, 0));
}

void RegisterModel::setChildRow(int row, QStringList fields)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = std::move(fields);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int RegisterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RegisterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 23;
}

QVariant RegisterModel::data(const QModelIndex &index, int role) const
{
    // The edit role returns the same text as display, back-quote included.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (index.column() == 0)
        return QString::number(index.row() + 1);
    const QString value = m_rows.at(index.row()).value(index.column() - 1);
    // Column 3 shows field 2 and column 14 shows field 13. A non-blank value there gets a
    // back-quote appended; a blank one is shown as it is.
    if ((index.column() == ChildIdColumn || index.column() == ParentIdColumn) && !value.trimmed().isEmpty())
        return QString(value + u'`');
    return value;
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A section past the end of the headings gets an empty string from value.
    static const QStringList headings = ChildStore::listHeadings();
    return headings.value(section);
}
