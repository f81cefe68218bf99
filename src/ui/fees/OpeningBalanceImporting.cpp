/*
 * A one-shot form of the opening-arrears import: a file dialog, readFirstSheet, readSheet, run,
 * then a total of the row amounts. The outcome goes to a message box rather than a log, and the
 * file dialog uses XlsReader's own filter.
 */
#include "ui/fees/OpeningBalanceImporting.h"

#include "core/database/Database.h"
#include "core/fees/OpeningBalanceImport.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/spreadsheet/XlsReader.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

bool importOpeningBalances(QWidget *parent, OpeningBalanceImport &import, MessageService &messages,
                           FileDialogService &files, const Clock &clock)
{
    const QString fileName =
        files.openFile(parent, QStringLiteral("导入期初欠费"), XlsReader::openFilter());
    if (fileName.isEmpty())
        return false;
    // Each catch only stores the error text, so the one error message after the try serves all
    // three error types.
    QString problem;
    try {
        const QList<OpeningBalanceImport::Row> rows =
            OpeningBalanceImport::readSheet(XlsReader::readFirstSheet(fileName));
        const int imported = import.run(rows, clock);
        Money total;
        for (const OpeningBalanceImport::Row &row : rows)
            total += row.amount;
        messages.info(
            parent,
            QStringLiteral("导入完毕，共导入%1个幼儿的期初欠费，合计%2元。").arg(imported).arg(total.toString()));
        // Returning inside the try keeps the success path away from the error message below.
        return true;
    } catch (const XlsError &error) {
        problem = error.text();
    } catch (const OpeningBalanceError &error) {
        problem = error.text();
    } catch (const DatabaseError &error) {
        problem = error.text();
    }
    messages.error(parent, QStringLiteral("导入失败，没有导入任何期初欠费：\n") + problem);
    return false;
}
