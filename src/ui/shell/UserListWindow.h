#pragma once

#include <QWidget>

#include <functional>

class Clock;
class FileDialogService;
class MessageService;
class QTableWidget;
class Session;
class UserStore;

// The user list ("用户管理"), docked in the main window.
class UserListWindow : public QWidget
{
    Q_OBJECT

public:
    // Writes a text into a status panel of the main window.
    using StatusWriter = std::function<void(const QString &text, int panel)>;
    // Opens the editor modally (mode 1 add, 2 edit, 3 view).
    using EditorOpener = std::function<void(int mode, const QString &name)>;

    UserListWindow(UserStore &users, Session &session, MessageService &messages, FileDialogService &files,
                   const Clock &clock, StatusWriter status, QWidget *parent = nullptr);

    void setEditorOpener(EditorOpener opener) { m_openEditor = std::move(opener); }

    void refresh();
    void editCurrent();
    void addUser();
    void deleteCurrent();
    void exportGrid();

    QTableWidget *grid() const { return m_grid; }

private:
    QString currentName() const;

    UserStore &m_users;
    Session &m_session;
    MessageService &m_messages;
    FileDialogService &m_files;
    StatusWriter m_status;
    EditorOpener m_openEditor;
    QTableWidget *m_grid;
};
