#pragma once

#include "core/admin/RemovableVolumes.h"

#include <QDialog>

#include <functional>
#include <memory>

class BackupRestore;
class Clock;
class Database;
class FileDialogService;
class MessageService;
class Settings;

namespace Ui {
class DataManagementWindow;
}

// "数据管理": backup to the backup folder or a removable volume, the automatic backup at exit, restore, and
// clearing groups of data. Restore and clearing end with a restart of the program.
class DataManagementWindow : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        Settings &settings;
        Database &db;
        MessageService &messages;
        FileDialogService &files;
        const Clock &clock;
        std::function<QList<RemovableVolume>()> volumes;
        std::function<void()> restart; // ends this program and starts it anew
        // Picks a volume; by default the "请选择U盘" window. Empty text when cancelled.
        std::function<QString(QWidget *parent)> chooseVolume = {};
    };

    explicit DataManagementWindow(Services services, QWidget *parent = nullptr);
    ~DataManagementWindow() override;

protected:
    void done(int result) override;

private:
    void browseFolder();
    void backup();
    void backupToVolume();
    void browseBackupFile();
    void restore();
    static QString restoreQuestion(const BackupRestore &restore);
    void clearData();
    // Writes the folder and the automatic-backup choice into the settings and their database copy.
    void storeSettings();
    bool backupTo(const QString &folder);
    // What the backup folder keeps (the automatic backups are thinned out at each exit).
    void showBackupsKept();

    std::unique_ptr<Ui::DataManagementWindow> m_ui;
    Services m_services;
    bool m_restarting = false;
};
