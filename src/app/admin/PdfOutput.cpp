#include "app/admin/PdfOutput.h"

#include "app/admin/AdminCommand.h"
#include "core/report/PdfFile.h"

#include <QFileInfo>

void writeReportsPdf(const QList<PreparedReport> &reports, const QString &file, const QString &title)
{
    // PdfFile also makes the text layer read back as the printed characters.
    if (!PdfFile::write(reports, file, title) || !QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        throw AdminFailure{QStringLiteral("cannot write ") + file};
}
