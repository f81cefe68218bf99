#pragma once

#include "core/report/PreparedReport.h"

#include <QList>
#include <QString>

// Renders prepared reports into a PDF file, page for page as the printer gets them. Throws AdminFailure when the
// file cannot be written.
void writeReportsPdf(const QList<PreparedReport> &reports, const QString &file, const QString &title);
