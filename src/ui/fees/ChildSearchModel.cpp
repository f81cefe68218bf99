#include "ui/fees/ChildSearchModel.h"

namespace {
enum Column { Number, Xh, Xm, Nj, Bj, Mq, Sj, Attendance, ColumnCount };
}

void ChildSearchModel::setChildren(QList<PaymentStore::FoundChild> children, const QString &attendanceHeading)
{
    beginResetModel();
    m_children = std::move(children);
    m_attendanceHeading = attendanceHeading;
    endResetModel();
}

int ChildSearchModel::rowCount(const QModelIndex &parent) const
{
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
        return index.row() + 1;
    case Xh:
        return c.xh;
    case Xm:
        return c.xm;
    case Nj:
        return c.nj;
    case Bj:
        return c.bj;
    case Mq:
        return c.mq;
    case Sj:
        return c.sj;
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
    case Xh:
        return QStringLiteral("学号");
    case Xm:
        return QStringLiteral("姓名");
    case Nj:
        return QStringLiteral("年级");
    case Bj:
        return QStringLiteral("班级");
    case Mq:
        return QStringLiteral("家长");
    case Sj:
        return QStringLiteral("联系电话");
    case Attendance:
        return m_attendanceHeading;
    default:
        return {};
    }
}
