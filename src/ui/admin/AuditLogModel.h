#pragma once

#include "core/audit/AuditTrail.h"

#include <QAbstractTableModel>

// The records of the change log as the 操作日志 list shows them: time, user, desk, action (its caption) and a
// one-line summary of the details.
class AuditLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { At, User, Desk, Action, Summary, Columns };

    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(QList<AuditTrail::Entry> entries);
    const AuditTrail::Entry &entry(int row) const { return m_entries.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "流水号：…；金额：…" of a record's details, nested values as compact JSON.
    static QString summary(const QString &detailJson);
    // The Chinese caption of a detail's key; an unknown key as it is.
    static QString keyCaption(const QString &key);

private:
    QList<AuditTrail::Entry> m_entries;
};
