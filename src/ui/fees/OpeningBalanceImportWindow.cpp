/*
 * A dialog that imports one workbook of opening arrears at a time. The browse button asks for a
 * file. importFile then reads the file's first sheet, turns it into rows, hands the rows to
 * OpeningBalanceImport::run and writes progress and the outcome to the log. Errors from reading,
 * checking or storing end in fail, which logs the reason and also shows it in an error box.
 */
#include "ui/fees/OpeningBalanceImportWindow.h"

#include "ui_OpeningBalanceImportWindow.h"

#include "core/database/Database.h"
#include "core/fees/OpeningBalanceImport.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/spreadsheet/XlsReader.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

#include <QDir>

OpeningBalanceImportWindow::OpeningBalanceImportWindow(OpeningBalanceImport &import, MessageService &messages,
                                                       FileDialogService &files, const Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::OpeningBalanceImportWindow>())
    , m_import(import)
    , m_messages(messages)
    , m_files(files)
    , m_clock(clock)
{
    m_ui->setupUi(this);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &OpeningBalanceImportWindow::chooseAndImport);
}

OpeningBalanceImportWindow::~OpeningBalanceImportWindow() = default;

QString OpeningBalanceImportWindow::logText() const
{
    return m_ui->log->toPlainText();
}

void OpeningBalanceImportWindow::log(const QString &line)
{
    m_ui->log->appendPlainText(line);
}

void OpeningBalanceImportWindow::fail(const QString &reason)
{
    log(QStringLiteral("导入失败，没有导入任何期初欠费：") + reason);
    m_messages.error(this, reason);
}

void OpeningBalanceImportWindow::chooseAndImport()
{
    const QString fileName = m_files.openFile(this, QStringLiteral("打开"), QStringLiteral("xls|*.xls|XLS|*.XLS"));
    // An empty name ends here, leaving the log and the file box untouched.
    if (fileName.isEmpty())
        return;
    importFile(fileName);
}

bool OpeningBalanceImportWindow::importFile(const QString &fileName)
{
    // The path is shown first so the clerk sees which file failed as well.
    m_ui->fileBox->setText(QDir::toNativeSeparators(fileName));
    // The log is cleared on each import, so it only ever describes the latest file.
    m_ui->log->clear();
    log(QStringLiteral("正在导入，请稍后..."));
    int imported = 0;
    Money total;
    try {
        const QList<OpeningBalanceImport::Row> rows =
            OpeningBalanceImport::readSheet(XlsReader::readFirstSheet(fileName));
        // The total adds the amounts of all rows read, whatever count run returns: rows of 100 and
        // 50 give 150.
        imported = m_import.run(rows, m_clock);
        for (const OpeningBalanceImport::Row &row : rows)
            total += row.amount;
    } catch (const XlsError &error) {
        fail(error.text());
        return false;
    } catch (const OpeningBalanceError &error) {
        fail(error.text());
        return false;
    } catch (const DatabaseError &error) {
        fail(error.text());
        return false;
    }
    log(QStringLiteral("导入完毕，共导入%1个幼儿的期初欠费，合计%2元。").arg(imported).arg(total.toString()));
    return true;
}
