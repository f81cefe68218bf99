#pragma once

#include "core/fees/PaymentStore.h"

#include <QAbstractTableModel>

// The children found by the quick search: "序号", number, name, grade, class, parent, telephone and the
// attendance figure of one month.
class ChildSearchModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setChildren(QList<PaymentStore::FoundChild> children, const QString &attendanceHeading);
    const PaymentStore::FoundChild &child(int row) const { return m_children.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<PaymentStore::FoundChild> m_children;
    QString m_attendanceHeading;
};
