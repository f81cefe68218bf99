#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// The rows of the child register grid: a running number, then the 22 fields of each child.
// Identity numbers that are not blank carry a back-quote, so spreadsheets keep them as text.
class RegisterModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Rows as the store lists them (22 texts each).
    void setRows(QList<QStringList> rows);
    void removeChildRow(int row);
    // Replaces one row's fields (after the child was edited).
    void setChildRow(int row, QStringList fields);
    const QList<QStringList> &rows() const { return m_rows; }
    QString field(int row, int fieldIndex) const { return m_rows.value(row).value(fieldIndex); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> m_rows;
};
