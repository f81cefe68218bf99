/*
 * Runs the data management dialog. It keeps the backup folder and the automatic-backup choice in
 * the settings file and in that file's database copy, writes backups to the folder or to a chosen
 * removable volume, restores a backup file, and clears checked groups of data. Restore takes two
 * steps: BackupRestore loads the file, the clerk is asked with the counts of receipts and deposits
 * that would be lost, and commit then replaces the data, after which the schema is migrated and
 * the settings are reloaded. Restore and clearing set m_restarting and then call the restart
 * service.
 */
#include "ui/admin/DataManagementWindow.h"

#include "ui_DataManagementWindow.h"

#include "core/admin/BackupRestore.h"
#include "core/admin/DataClearing.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/BackupRetention.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/shell/Schema.h"
#include "core/shell/Settings.h"
#include "ui/admin/RemovableVolumeDialog.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>

#include <optional>

namespace {

// Settings section shared by the bakpath and autbak keys.
const QString BackupSection = QStringLiteral("bakdb");

// Each clearing group's check box in the form is found by this name; a group named a-b, for
// example, maps to clear_a_b. A group with no matching box is never chosen.
QString checkBoxName(const DataClearing::GroupInfo &info)
{
    return QStringLiteral("clear_") + QString(info.name).replace(u'-', u'_');
}

} // namespace

DataManagementWindow::DataManagementWindow(Services services, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DataManagementWindow>())
    , m_services(std::move(services))
{
    m_ui->setupUi(this);
    const IniFile &ini = m_services.settings.ini();
    m_ui->backupFolderEdit->setText(ini.readString(BackupSection, QStringLiteral("bakpath")));
    m_ui->autoBackupCheck->setChecked(m_services.settings.autoBackup());
    // The label shows what the saved folder keeps from the moment the dialog opens.
    showBackupsKept();

    connect(m_ui->backupFolderBrowse, &QPushButton::clicked, this, &DataManagementWindow::browseFolder);
    connect(m_ui->autoBackupCheck, &QCheckBox::clicked, this, &DataManagementWindow::storeSettings);
    connect(m_ui->backupButton, &QPushButton::clicked, this, &DataManagementWindow::backup);
    connect(m_ui->usbButton, &QPushButton::clicked, this, &DataManagementWindow::backupToVolume);
    connect(m_ui->restoreBrowse, &QPushButton::clicked, this, &DataManagementWindow::browseBackupFile);
    connect(m_ui->restoreButton, &QPushButton::clicked, this, &DataManagementWindow::restore);
    connect(m_ui->clearButton, &QPushButton::clicked, this, &DataManagementWindow::clearData);
}

DataManagementWindow::~DataManagementWindow() = default;

void DataManagementWindow::showBackupsKept()
{
    const QString folder = m_ui->backupFolderEdit->text().trimmed();
    // An empty folder shows no text. Otherwise the folder is surveyed: a relative one is taken
    // under the home folder, and QDir::filePath leaves an absolute one as it is.
    m_ui->backupRetentionLabel->setText(folder.isEmpty()
                                            ? QString()
                                            : BackupRetention::describe(BackupRetention::survey(
                                                  QDir(m_services.settings.home().folder()).filePath(folder))));
}

// Both accept and reject end here, so the settings are stored whenever the dialog closes.
void DataManagementWindow::done(int result)
{
    // After a restore or a clearing the settings come from the database being restarted on.
    if (!m_restarting)
        storeSettings();
    QDialog::done(result);
}

void DataManagementWindow::storeSettings()
{
    // The ini file is written first. If storing the database copy fails, the failure is reported,
    // but the ini values stay written.
    IniFile &ini = m_services.settings.ini();
    ini.writeString(BackupSection, QStringLiteral("bakpath"), m_ui->backupFolderEdit->text());
    ini.writeBool(BackupSection, QStringLiteral("autbak"), m_ui->autoBackupCheck->isChecked());
    // The database copy too, or the next start would bring the old values back from it.
    try {
        m_services.settings.storeInDatabase(m_services.db);
    } catch (const std::exception &e) {
        m_services.messages.error(this, QStringLiteral("参数保存失败：") + QString::fromLocal8Bit(e.what()));
    }
}

void DataManagementWindow::browseFolder()
{
    QString folder = m_ui->backupFolderEdit->text();
    // A cancelled or empty choice changes nothing.
    if (!m_services.files.selectFolder(this, QStringLiteral("选择存放备份文件的目录"), folder) || folder.isEmpty())
        return;
    // A trailing slash is added, so D:/bak becomes D:/bak/.
    m_ui->backupFolderEdit->setText(folder.endsWith(u'/') ? folder : folder + u'/');
    storeSettings();
    showBackupsKept();
}

// Any exception, from writing the file through the audit entry, is reported as a failed backup and
// returns false. On success the label is refreshed, because the new file changes what the folder
// keeps.
bool DataManagementWindow::backupTo(const QString &folder)
{
    try {
        const QString file = DatabaseFiles::writeBackup(m_services.db, folder, m_services.clock.now());
        AuditTrail::tryAppend(m_services.db, AuditTrail::Action::backup, {{QStringLiteral("file"), file}});
        m_services.messages.notice(this, QStringLiteral("数据库备份成功\n") + QDir::toNativeSeparators(file));
        showBackupsKept();
        return true;
    } catch (const std::exception &e) {
        m_services.messages.error(this, QStringLiteral("数据库备份失败：") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void DataManagementWindow::backup()
{
    const QString folder = m_ui->backupFolderEdit->text().trimmed();
    // An empty folder gets a warning instead of a backup made into the home folder itself.
    if (folder.isEmpty()) {
        m_services.messages.inform(this, QStringLiteral("注意"), QStringLiteral("请选择备份路径。"),
                                   MessageService::Icon::Warning);
        return;
    }
    // A relative folder is under the program's home.
    backupTo(QDir(m_services.settings.home().folder()).filePath(folder));
}

void DataManagementWindow::backupToVolume()
{
    QString root;
    // A chooseVolume service, when set, replaces the RemovableVolumeDialog. Either way an empty
    // root means the choice was cancelled, and nothing is written.
    if (m_services.chooseVolume) {
        root = m_services.chooseVolume(this);
    } else {
        RemovableVolumeDialog choose(m_services.volumes, m_services.messages, this);
        if (choose.exec() == QDialog::Accepted)
            root = choose.chosenRoot();
    }
    if (!root.isEmpty())
        backupTo(root);
}

void DataManagementWindow::browseBackupFile()
{
    const QString file = m_services.files.openFile(this, QStringLiteral("打开备份文件"),
                                                   QStringLiteral("*.备份文件|(*.bak);*.bak|(*.bak)"));
    if (!file.isEmpty())
        m_ui->restoreFile->setText(file);
}

void DataManagementWindow::restore()
{
    const QString file = m_ui->restoreFile->text().trimmed();
    if (file.isEmpty()) {
        m_services.messages.info(this, QStringLiteral("请先选择要恢复的数据文件。"));
        return;
    }
    // The backup is checked and loaded first; the clerk then hears what the restore would take away.
    std::optional<BackupRestore> restore;
    try {
        // The wait cursor covers loading and is restored on both paths, so it does not stay after
        // an error.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        restore.emplace(m_services.db, file, m_services.clock.now());
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        m_services.messages.notice(this, QStringLiteral("数据恢复失败！\n") + QString::fromUtf8(e.what()));
        return;
    }
    // No is the default button, so pressing Enter keeps the current data.
    if (m_services.messages.ask(this, QStringLiteral("询问"), restoreQuestion(*restore), MessageService::Button::No) !=
        MessageService::Button::Yes)
        return;
    QString keptAside;
    try {
        // A failed commit is reported and stops here, before migration and restart.
        keptAside = restore->commit();
    } catch (const std::exception &e) {
        m_services.messages.notice(this, QStringLiteral("数据恢复失败！\n") + QString::fromUtf8(e.what()));
        return;
    }
    // By this point the data has already been replaced, so errors from migration or from reloading
    // the settings are reported but do not stop the restart.
    try {
        // An older backup may lack the settings copy; the current settings file then stays.
        Schema::migrate(m_services.db);
        m_services.settings.restoreFromDatabase(m_services.db);
    } catch (const std::exception &e) {
        m_services.messages.error(this, QString::fromUtf8(e.what()));
    }
    // keptAside names a database on the PostgreSQL server and a file otherwise, and the message
    // words it to match.
    const QString where = m_services.db.isPostgresql() ? QStringLiteral("数据库服务器上的数据库“%1”").arg(keptAside)
                                                       : QDir::toNativeSeparators(keptAside);
    m_services.messages.info(this, QStringLiteral("数据恢复成功，即将重新登录。\n恢复前的数据已另存为：") + where);
    // Set before restarting, so the done() that follows does not write this dialog's settings over
    // the restored ones.
    m_restarting = true;
    if (m_services.restart)
        m_services.restart();
}

QString DataManagementWindow::restoreQuestion(const BackupRestore &restore)
{
    const QString when = restore.backupTime().toString(QStringLiteral("yyyy年M月d日 hh:mm"));
    QString lost;
    // The numbered sentence appears whenever either count is nonzero; 3 receipts and 0 deposits,
    // for example, still list both counts. Only when both counts are zero does the "nothing new"
    // sentence appear.
    if (restore.receiptsLost() == 0 && restore.depositsLost() == 0)
        lost = QStringLiteral("备份之后没有新保存的收据和押金。");
    else
        lost = QStringLiteral("备份之后保存的 %1 张收据、%2 笔押金将不复存在（它们的编号不会再次使用）。")
                   .arg(restore.receiptsLost())
                   .arg(restore.depositsLost());
    return QStringLiteral("确定要用 %1 的备份恢复数据吗？\n\n%2\n恢复前的数据会另存一份。").arg(when, lost);
}

void DataManagementWindow::clearData()
{
    QList<DataClearing::Group> chosen;
    // Only groups whose check box exists and is checked are chosen.
    for (const DataClearing::GroupInfo &info : DataClearing::groups()) {
        const auto *box = findChild<QCheckBox *>(checkBoxName(info));
        if (box && box->isChecked())
            chosen << info.group;
    }
    if (chosen.isEmpty()) {
        m_services.messages.warning(this, QStringLiteral("请选择要清空的数据。"));
        return;
    }
    // The data is backed up before clearing, into the settings' folder (taken under home when
    // relative) or, when no folder is set, into home's default backup folder.
    QString folder = m_ui->backupFolderEdit->text().trimmed();
    folder = folder.isEmpty() ? m_services.settings.home().defaultBackupFolder()
                              : QDir(m_services.settings.home().folder()).filePath(folder);
    DataClearing::Outcome outcome;
    try {
        outcome = DataClearing::clear(m_services.db, chosen, folder, m_services.clock.now());
    } catch (const std::exception &e) {
        // Nothing was cleared: the whole clearing is one transaction.
        m_services.messages.error(this, QString::fromLocal8Bit(e.what()));
        return;
    }
    m_services.messages.info(this, QStringLiteral("数据清空成功,即将重启软件。\n清空前的数据已备份到：") +
                                       QDir::toNativeSeparators(outcome.backupFile));
    // As with restore, the flag keeps done() from storing settings before the restart.
    m_restarting = true;
    if (m_services.restart)
        m_services.restart();
}
