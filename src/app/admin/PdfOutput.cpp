#include "app/admin/PdfOutput.h"

#include "app/admin/AdminCommand.h"
#include "core/platform/ReportRenderer.h"

#include <QFileInfo>
#include <QPdfWriter>

void writeReportsPdf(const QList<PreparedReport> &reports, const QString &file, const QString &title)
{
    {
        QPdfWriter writer(file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("tevanu"));
        writer.setResolution(600);
        if (!ReportRenderer::render(reports, writer))
            throw AdminFailure{QStringLiteral("cannot write ") + file};
    }
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        throw AdminFailure{QStringLiteral("cannot write ") + file};
}
