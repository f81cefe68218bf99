#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "ui/shell/ShellServices.h"

class Banner;
class Clock;
class Database;
class FileDialogService;
class MessageService;
class QLabel;
class QStackedLayout;
class QToolButton;
class Session;
class Settings;
class ScreenLockDialog;
class UserStore;
class WindowRegistry;

// The main window: banner and toolbar, the navigation bar on the left, the right-hand pane `rightPane`
// into which the function windows are docked, and the status bar.
class MainWindow : public QMainWindow, public ShellServices
{
    Q_OBJECT

public:
    static QString programTitle();

    MainWindow(Database &db, Settings &settings, Session &session, UserStore &users, MessageService &messages,
               FileDialogService &files, const Clock &clock, WindowRegistry &registry, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens navigation entry `index` (0..8) as a click does.
    void openEntry(int index) override;
    // The buttons of the system-management frame.
    void openSettings();
    void openUsers();
    void openDataManagement();
    void openBasicData();
    // "操作日志" of 系统管理: the change log, with its own permission.
    void openAuditLog();
    // Toolbar.
    void exitSystem();
    // The program starts anew at once (after a restore, a clearing or an upgrade): every window goes, no question is
    // asked and nothing is backed up, so the clerk sees the log-in next and no window of the replaced data.
    void leaveForRestart();
    void showAbout();
    void lockSystem();
    void changePassword();
    void toggleNavigation();

    // Highlights entry `index` and gives every other entry the plain look.
    void highlightEntry(int index);
    int activeEntry() const { return m_active; }
    // Writes `text` into status panel `index` (0..4).
    void setStatusText(const QString &text, int index) override;
    QString statusText(int index) const;
    // The birthday notice; also run by the child register after a child was added.
    void showBirthdayNotice() override;

    // Docks the window registered as `name` into `rightPane`: created once, shown again later.
    // Returns the window, or nothing when it is not installed.
    QWidget *dock(const QString &name) override;
    QWidget *dockedWindow(const QString &name) const { return m_docked.value(name); }
    QWidget *rightPane() const override { return m_rightPane; }
    QWidget *currentDockedWindow() const;
    ScreenLockDialog *lockWindow() const;

    // Runs once when the window is first shown: birthday notice, entry 0, caption.
    void firstShow();

signals:
    // The user confirmed the exit and the closing steps have run; the program ends.
    void exited();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildBanner();
    void buildNavigation(QWidget *parent);
    void buildStatusBar();
    bool permitted(const QString &permission);
    bool runRegistered(const QString &name);
    void refreshModeText();
    // Asks "确定要退出系统吗？"; true on Yes.
    bool confirmExit();
    // Closes the connection and, when set, compacts and backs up the database. Failures are ignored.
    void shutdown();
    void updateClock();

    Database &m_db;
    Settings &m_settings;
    Session &m_session;
    UserStore &m_users;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Clock &m_clock;
    WindowRegistry &m_registry;

    QDateTime m_startTime;
    QDateTime m_endTime;
    Banner *m_banner = nullptr;
    QWidget *m_navigationBar = nullptr;
    QWidget *m_systemFrame = nullptr;
    QToolButton *m_splitter = nullptr;
    QWidget *m_rightPane = nullptr;
    QStackedLayout *m_stack = nullptr;
    QList<QToolButton *> m_entries;
    QList<QLabel *> m_panels;
    QHash<QString, QWidget *> m_docked;
    QPointer<ScreenLockDialog> m_lock;
    QTimer m_clockTimer;
    int m_active = -1;
    bool m_firstShown = false;
    bool m_exiting = false;
};
