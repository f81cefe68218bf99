#pragma once

#include "core/attendance/AttendanceStore.h"

#include <QAbstractTableModel>
#include <QMap>

// The attendance register grid: "序号", 学号, 姓名, 班级 (read-only), then the twelve month figures, which the
// clerk edits. Edits wait in the model until the window stores the row (when the row is left or the window
// closes); a text that is no figure is refused and reported through figureRefused.
class AttendanceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int firstMonthColumn = 4;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<AttendanceStore::RegisterRow> rows);
    const QList<AttendanceStore::RegisterRow> &rows() const { return m_rows; }

    // Months (1..12) edited in a row and not stored yet.
    QMap<int, int> pending(int row) const { return m_pending.value(row); }
    QList<int> pendingRows() const { return m_pending.keys(); }
    void markStored(int row) { m_pending.remove(row); }

    static int monthOfColumn(int column) { return column - firstMonthColumn + 1; }
    static int columnOfMonth(int month) { return month + firstMonthColumn - 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void figureRefused(const QString &typed);

private:
    QList<AttendanceStore::RegisterRow> m_rows;
    QMap<int, QMap<int, int>> m_pending; // row → month → figure
};
