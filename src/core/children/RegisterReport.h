#pragma once

#include "core/report/PreparedReport.h"

#include <QList>
#include <QString>
#include <QStringList>

// The printed register: the template prt/yetable.fr3 with the listed children as data set "frmdbyemc"
// (fields named by the register's column titles) and the title in its text object "dwmc".
namespace RegisterReport {

// Throws ReportError when the template cannot be used.
PreparedReport prepare(const QString &templateFile, const QStringList &fields, const QList<QStringList> &rows,
                       const QString &title);

} // namespace RegisterReport
