#pragma once

#include "core/report/PreparedReport.h"

#include <QList>
#include <QString>
#include <QStringList>

// A printed list of the fee windows (temporary receipts, deposits, children without deposit): a template whose
// data band reads the data set "frxdb" (fields named by the list's headings) and whose title objects are filled.
namespace FeeListReport {

struct Text
{
    QString object;
    QString text;
};

// Throws ReportError when the template cannot be used.
PreparedReport prepare(const QString &templateFile, const QStringList &fields, const QList<QStringList> &rows,
                       const QList<Text> &texts);

} // namespace FeeListReport
