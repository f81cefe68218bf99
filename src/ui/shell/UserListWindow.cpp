/*
 * Shows the store's users in a read-only table with buttons to edit, add, delete, export and hide
 * the window. Edit and add open a modal UserEditor through m_openEditor and then rebuild the table
 * with refresh(), so the grid matches the store after each dialog closes. Delete asks for
 * confirmation and lets the store refuse the super user and the logged-in user. The selected user
 * is read from the name column of the current row.
 */
#include "ui/shell/UserListWindow.h"

#include "core/shell/Session.h"
#include "core/shell/UserStore.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/shell/UserEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton *toolButton(const QString &text, const QString &hint, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    return button;
}

} // namespace

UserListWindow::UserListWindow(UserStore &users, Session &session, MessageService &messages, FileDialogService &files,
                               const Clock &clock, StatusWriter status, QWidget *parent)
    : QWidget(parent)
    , m_users(users)
    , m_session(session)
    , m_messages(messages)
    , m_files(files)
    , m_status(std::move(status))
    , m_grid(new QTableWidget(this))
{
    setObjectName(QStringLiteral("UserListWindow"));
    setWindowTitle(QStringLiteral("用户管理"));
    // The clock is captured by reference, so it must outlive this window. Each call builds a fresh
    // editor on the stack, and exec() blocks until it closes.
    m_openEditor = [this, &clock](int mode, const QString &name) {
        UserEditor editor(m_users, m_messages, clock, mode, name, this);
        editor.exec();
    };

    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->setAlternatingRowColors(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *editButton = toolButton(QStringLiteral("修改"), QStringLiteral("修改选定的用户"), "editButton", this);
    auto *addButton = toolButton(QStringLiteral("增加"), QStringLiteral("新增用户"), "addButton", this);
    auto *deleteButton = toolButton(QStringLiteral("删除"), QStringLiteral("删除选定的用户"), "deleteButton", this);
    auto *exportButton =
        toolButton(QStringLiteral("导出..."), QStringLiteral("导出当前表格为电子表格文件"), "exportButton", this);
    auto *backButton = toolButton(QStringLiteral("返回"), QStringLiteral("返回到主界面"), "backButton", this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {editButton, addButton, deleteButton, exportButton, backButton})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(buttons);
    layout->addWidget(m_grid);

    connect(editButton, &QPushButton::clicked, this, &UserListWindow::editCurrent);
    // The row and column of the double-click are not passed on; editCurrent() reads the current
    // row instead.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &UserListWindow::editCurrent);
    connect(addButton, &QPushButton::clicked, this, &UserListWindow::addUser);
    connect(deleteButton, &QPushButton::clicked, this, &UserListWindow::deleteCurrent);
    connect(exportButton, &QPushButton::clicked, this, &UserListWindow::exportGrid);
    // "返回" only hides the window; it is not destroyed.
    connect(backButton, &QPushButton::clicked, this, &QWidget::hide);

    refresh();
}

void UserListWindow::refresh()
{
    // Only the super user sees the super user's own row.
    const QList<UserRecord> users = m_users.list(m_session.isSuperUser());
    // clear() also drops the header labels, so they are set again on every refresh.
    m_grid->clear();
    m_grid->setColumnCount(6);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("用户名"), QStringLiteral("用户角色"),
                                       QStringLiteral("用户类别"), QStringLiteral("用户状态"),
                                       QStringLiteral("用户创建时间")});
    m_grid->setRowCount(int(users.size()));
    for (int row = 0; row < users.size(); ++row) {
        const UserRecord &user = users.at(row);
        // The first cell is a running number from 1, not a stored value, so row 0 shows "1".
        const QStringList cells{QString::number(row + 1), user.userName, user.userRole,
                                user.userCategory,        user.state,    user.createdAt};
        for (int column = 0; column < cells.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    m_grid->resizeColumnsToContents();
    // Column 0 is fixed at 40 pixels after the other columns are fitted to their content.
    m_grid->setColumnWidth(0, 40);
    // An empty status writer skips the count message.
    if (m_status)
        m_status(QString::number(users.size()) + QStringLiteral("条用户信息。"), 3);
}

QString UserListWindow::currentName() const
{
    const int row = m_grid->currentRow();
    // No current row (-1) or a missing name item gives an empty name, which every caller treats as
    // nothing to do.
    if (row < 0 || !m_grid->item(row, 1))
        return {};
    return m_grid->item(row, 1)->text();
}

void UserListWindow::editCurrent()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    m_openEditor(UserEditor::Edit, name);
    refresh();
}

void UserListWindow::addUser()
{
    m_openEditor(UserEditor::Add, {});
    refresh();
}

void UserListWindow::deleteCurrent()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    // The default button is No, so pressing Enter does not delete.
    if (m_messages.ask(this, QStringLiteral("操作提示"),
                       QStringLiteral("确认要删除用户：") + name + QStringLiteral(" 吗？"),
                       MessageService::Button::No) != MessageService::Button::Yes)
        return;
    // The session's user name lets the store refuse the account in use. NotFound falls through
    // like Removed, and both just reload the table.
    switch (m_users.remove(name, m_session.userName)) {
    case UserStore::RemoveOutcome::IsSuperUser:
        m_messages.notice(this, QStringLiteral("超级管理员不能被删除。"));
        return;
    case UserStore::RemoveOutcome::IsCurrentUser:
        m_messages.notice(this, QStringLiteral("该帐户是当前用户不能被删除。"));
        return;
    case UserStore::RemoveOutcome::NotFound:
    case UserStore::RemoveOutcome::Removed:
        break;
    }
    refresh();
}

void UserListWindow::exportGrid()
{
    // Exports the grid as currently filled, so the super user's row appears only when refresh()
    // listed it.
    GridExport(m_files, m_messages).exportView(this, *m_grid, {0}, QStringLiteral("用户管理"));
}
