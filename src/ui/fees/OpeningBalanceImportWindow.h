#pragma once

#include <QDialog>

#include <memory>

class Clock;
class FileDialogService;
class MessageService;
class OpeningBalanceImport;

namespace Ui {
class OpeningBalanceImportWindow;
}

// "期初欠费导入": choose a workbook of arrears brought forward (学号 or 姓名 + 班级, 金额, 说明) and read the log.
// Every import is stored whole or not at all; the window stays open for another file.
class OpeningBalanceImportWindow : public QDialog
{
    Q_OBJECT

public:
    OpeningBalanceImportWindow(OpeningBalanceImport &import, MessageService &messages, FileDialogService &files,
                               const Clock &clock, QWidget *parent = nullptr);
    ~OpeningBalanceImportWindow() override;

    // Asks for the workbook and imports it (the browse button).
    void chooseAndImport();
    // Imports one workbook; true when the amounts were stored.
    bool importFile(const QString &fileName);

    QString logText() const;

private:
    void log(const QString &line);
    void fail(const QString &reason);

    std::unique_ptr<Ui::OpeningBalanceImportWindow> m_ui;
    OpeningBalanceImport &m_import;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Clock &m_clock;
};
