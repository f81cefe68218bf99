#pragma once

#include "core/admin/SettingsForm.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class Database;
class FileDialogService;
class MessageService;
class QThread;
class Settings;

namespace Ui {
class SettingsWindow;
}

// "系统设置": edits Config.ini, msg.dat and the receipt logo. Nothing is written before "应用设置", which checks
// every field first and then stores everything in one go (see applySettings).
class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        Settings &settings;
        Database &db;
        MessageService &messages;
        FileDialogService &files;
        std::function<QStringList()> printers;          // names of the system's printers
        QStringList skins;                              // the built-in skins
        std::function<void(const QString &)> applySkin; // shows a skin at once
    };

    explicit SettingsWindow(Services services, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // The form as the controls hold it now.
    SettingsForm form() const;
    // True while the test mail is on its way.
    bool isTestingMail() const;

protected:
    void reject() override;

private:
    void showForm(const SettingsForm &form);
    void fillPaperSizes(bool portrait);
    void apply();
    // Brings the page and control of a refused field into view.
    void showField(const QString &field);
    void insertLogo();
    void testMail();
    void appendLog(const QString &line);

    std::unique_ptr<Ui::SettingsWindow> m_ui;
    Services m_services;
    SettingsForm m_loaded;
    QString m_newLogo;
    QThread *m_mailThread = nullptr;
};
