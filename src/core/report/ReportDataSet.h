#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Rows of named fields that a data band prints, one band per row. Values are the texts to print.
class ReportDataSet
{
public:
    ReportDataSet() = default;
    explicit ReportDataSet(QStringList fields)
        : m_fields(std::move(fields))
    {}

    void addRow(QStringList values) { m_rows.append(std::move(values)); }

    const QStringList &fields() const { return m_fields; }
    qsizetype rowCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // The value of `field` (ignoring case) in `row`; empty when either is unknown.
    QString value(qsizetype row, QStringView field) const
    {
        if (row < 0 || row >= m_rows.size())
            return {};
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            if (QStringView(m_fields.at(i)).compare(field, Qt::CaseInsensitive) == 0)
                return m_rows.at(row).value(i);
        return {};
    }
    bool hasField(QStringView field) const
    {
        for (const QString &name : m_fields)
            if (QStringView(name).compare(field, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

private:
    QStringList m_fields;
    QList<QStringList> m_rows;
};
