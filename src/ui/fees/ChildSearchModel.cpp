/*
 * Presents a list of found children as a flat, read-only table. setChildren replaces the list and
 * the attendance heading in one model reset, and data and headerData map the Column values onto
 * the child's fields.
 */
#include "ui/fees/ChildSearchModel.h"

namespace {
enum Column { Number, ChildNumber, ChildName, GradeName, ClassName, ParentName, Phone, Attendance, ColumnCount };
}

void ChildSearchModel::setChildren(QList<PaymentStore::FoundChild> children, const QString &attendanceHeading)
{
    // The reset tells attached views to drop every row and reread everything, including the
    // headings.
    beginResetModel();
    m_children = std::move(children);
    m_attendanceHeading = attendanceHeading;
    endResetModel();
}

int ChildSearchModel::rowCount(const QModelIndex &parent) const
{
    // No index has children, so the table stays flat.
    return parent.isValid() ? 0 : int(m_children.size());
}

int ChildSearchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChildSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_children.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Number || index.column() == Attendance ? QVariant(Qt::AlignCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    const PaymentStore::FoundChild &c = m_children.at(index.row());
    switch (index.column()) {
    case Number:
        // The running number comes from the row position, starting at 1, and is not stored with
        // the child.
        return index.row() + 1;
    case ChildNumber:
        return c.childNumber;
    case ChildName:
        return c.childName;
    case GradeName:
        return c.gradeName;
    case ClassName:
        return c.className;
    case ParentName:
        return c.parentName;
    case Phone:
        return c.phone;
    case Attendance:
        return c.attendance;
    default:
        return {};
    }
}

QVariant ChildSearchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return QStringLiteral("序号");
    case ChildNumber:
        return QStringLiteral("学号");
    case ChildName:
        return QStringLiteral("姓名");
    case GradeName:
        return QStringLiteral("年级");
    case ClassName:
        return QStringLiteral("班级");
    case ParentName:
        return QStringLiteral("家长");
    case Phone:
        return QStringLiteral("联系电话");
    case Attendance:
        // The attendance heading is the one given to setChildren.
        return m_attendanceHeading;
    default:
        return {};
    }
}
