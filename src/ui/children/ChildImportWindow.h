#pragma once

#include <QDialog>

#include <memory>

class ChildImport;
class Clock;
class FileDialogService;
class MessageService;

namespace Ui {
class ChildImportWindow;
}

// The child import ("幼儿信息导入"): choose an enrolment workbook, watch the progress, read the log. Every
// import is stored whole or not at all; the window stays open for further imports.
class ChildImportWindow : public QDialog
{
    Q_OBJECT

public:
    ChildImportWindow(ChildImport &import, MessageService &messages, FileDialogService &files, const Clock &clock,
                      QWidget *parent = nullptr);
    ~ChildImportWindow() override;

    // Asks for the workbook and imports it (the browse button).
    void chooseAndImport();
    // Imports one workbook; true when children were stored.
    bool importFile(const QString &fileName);

    QString logText() const;

private:
    void log(const QString &line);
    void fail(const QString &reason);

    std::unique_ptr<Ui::ChildImportWindow> m_ui;
    ChildImport &m_import;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Clock &m_clock;
};
