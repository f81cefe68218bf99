#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "core/goods/GoodsStock.h"
#include "core/report/PreparedReport.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The printed forms of the goods subsystem, filled from their templates in prt/. Each throws ReportError
// when its template cannot be used.
namespace GoodsReports {

// prt/kcb.fr3: the goods list as last searched, data set "kcb", title object "dwmc".
PreparedReport stockList(const QString &templateFile, const QString &title, const QList<GoodsItem> &goods);

// prt/wpxp.fr3: the issue ticket for the receipt roll, data set "wpxp" (hwmc, sl), objects "dwmc", "lsh",
// "lqr" and "dysj" (the print time).
PreparedReport issueTicket(const QString &templateFile, const QString &title, const QString &issueNumber,
                           const QList<IssuedGoods> &goods, const QDateTime &printed);

// prt/wpdjxd.fr3: the registrations listed, data set "wpdj", objects "dwmc" and "dysj".
PreparedReport registrationList(const QString &templateFile, const QString &title, const QList<IntakeRecord> &rows,
                                const QDateTime &printed);

// prt/wplqxd.fr3: the issues listed, data set "wplq", objects "dwmc" and "dysj".
PreparedReport issueList(const QString &templateFile, const QString &title, const QList<IssueSummary> &rows,
                         const QDateTime &printed);

} // namespace GoodsReports
