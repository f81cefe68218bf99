/*
 * Builds the children register: a tool bar, a search box and a splitter with the grade, class and
 * child tree beside a read-only table backed by RegisterModel. The tree is read from the store
 * again each time the window is shown and after changes; clicking a tree node or typing in the
 * search box reads a filtered list into the model. Adding, editing, viewing, printing and the
 * other tool bar windows go through callbacks set from outside; when one is not set, the action
 * does nothing or shows a "not installed" note. Model column 0 holds the child number identifying
 * a row, column 1 the name.
 */
#include "ui/children/ChildRegisterWindow.h"

#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/children/ChildTree.h"
#include "ui/children/RegisterModel.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using Filter = ChildStore::Filter;

namespace {

// Text-only, auto-raised buttons; the object name lets each button be found by name.
QToolButton *toolButton(const QString &text, const QString &hint, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

// Shown by printList and openWindow when the matching callback was never set.
const QString notInstalled = QStringLiteral("该功能尚未安装。");

} // namespace

ChildRegisterWindow::ChildRegisterWindow(ChildStore &store, MessageService &messages, FileDialogService &files,
                                         const Settings &settings, StatusWriter status, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messages(messages)
    , m_files(files)
    , m_settings(settings)
    , m_status(std::move(status))
    , m_tree(new QTreeWidget(this))
    , m_list(new QTableView(this))
    , m_model(new RegisterModel(this))
    , m_search(new QLineEdit(this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("ChildRegisterWindow"));
    setWindowTitle(QStringLiteral("幼儿管理"));

    auto *addButton = toolButton(QStringLiteral("幼儿立户"), QStringLiteral("幼儿立户管理"), "addButton", this);
    auto *transferButton =
        toolButton(QStringLiteral("批量调班"), QStringLiteral("幼儿调班管理"), "transferButton", this);
    auto *backButton = toolButton(QStringLiteral("返回"), QStringLiteral("返回主界面"), "backButton", this);
    auto *exportButton =
        toolButton(QStringLiteral("导出.."), QStringLiteral("导出当前表格为excel文件"), "exportButton", this);
    auto *printButton = toolButton(QStringLiteral("打印"), QStringLiteral("打印当前表格"), "printButton", this);
    auto *attendanceButton =
        toolButton(QStringLiteral("幼儿考勤"), QStringLiteral("幼儿考勤管理"), "attendanceButton", this);
    auto *linkingButton = toolButton(QStringLiteral("批量关联收费项目"), QString(), "linkingButton", this);
    auto *importButton = toolButton(QStringLiteral("导入幼儿基本信息.."), QStringLiteral("导出当前表格为excel文件"),
                                    "importButton", this);
    auto *openingBalanceButton = toolButton(QStringLiteral("导入期初欠费.."),
                                            QStringLiteral("从电子表格导入幼儿的期初欠费（启用本软件之前的欠费）"),
                                            "openingBalanceImportButton", this);
    auto *allButton = toolButton(QStringLiteral("显示全部幼儿"), QStringLiteral("返回主界面"), "showAllButton", this);

    m_search->setObjectName(QStringLiteral("searchBox"));
    m_search->setPlaceholderText(QStringLiteral("输入姓名名字首字母查询幼儿"));
    m_search->setToolTip(QStringLiteral("输入姓名名字首字母查询幼儿"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(220);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    // The order here is the order on the bar, so the back button comes last although it is made
    // third.
    for (QToolButton *button : {addButton, transferButton, exportButton, printButton, attendanceButton, linkingButton,
                                importButton, openingBalanceButton, allButton, backButton})
        bar->addWidget(button);
    bar->addStretch();
    bar->addWidget(m_search);

    m_tree->setObjectName(QStringLiteral("childTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(150);

    m_list->setObjectName(QStringLiteral("childList"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAlternatingRowColors(true);
    m_list->verticalHeader()->hide();
    // Each row is the font's height plus 8 pixels.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Column 0 starts at 50 pixels; showChildren sets it back to 50 after every reload.
    m_list->setColumnWidth(0, 50);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_list);
    splitter->setStretchFactor(1, 1);
    // The splitter starts at 190 pixels for the tree and 900 for the list; the stretch factor
    // gives any extra width to the list.
    splitter->setSizes({190, 900});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    QAction *newAction = m_menu->addAction(QStringLiteral("新建幼儿档案"));
    newAction->setObjectName(QStringLiteral("newChildAction"));
    QAction *editAction = m_menu->addAction(QStringLiteral("幼儿档案修改"));
    editAction->setObjectName(QStringLiteral("editChildAction"));
    QAction *viewAction = m_menu->addAction(QStringLiteral("幼儿档案查看"));
    viewAction->setObjectName(QStringLiteral("viewChildAction"));
    QAction *removeAction = m_menu->addAction(QStringLiteral("删除幼儿档案"));
    removeAction->setObjectName(QStringLiteral("removeChildAction"));

    connect(newAction, &QAction::triggered, this, &ChildRegisterWindow::newChild);
    // Modes 2 and 3 are the edit and view modes of EditorOpener.
    connect(editAction, &QAction::triggered, this, [this] { editChild(2); });
    connect(viewAction, &QAction::triggered, this, [this] { editChild(3); });
    connect(removeAction, &QAction::triggered, this, &ChildRegisterWindow::removeChild);
    // The request gives a position in viewport coordinates, so the viewport maps it to the screen
    // for the menu.
    connect(m_list, &QTableView::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });
    // A double-click opens the child for editing, as "幼儿档案修改" does.
    connect(m_list, &QTableView::doubleClicked, this, [this] { editChild(2); });

    connect(addButton, &QToolButton::clicked, this, [this] {
        // Only the tool bar button checks for grades; the context menu's "新建幼儿档案" calls newChild
        // directly.
        if (m_store.gradeNames().isEmpty()) {
            m_messages.notice(this, QStringLiteral("年级未建立，请先建立年级。"));
            return;
        }
        newChild();
    });
    connect(transferButton, &QToolButton::clicked, this, [this] { openWindow(Window::BatchTransfer); });
    connect(backButton, &QToolButton::clicked, this, &QWidget::close);
    connect(exportButton, &QToolButton::clicked, this, &ChildRegisterWindow::exportList);
    connect(printButton, &QToolButton::clicked, this, &ChildRegisterWindow::printList);
    connect(attendanceButton, &QToolButton::clicked, this, [this] { openWindow(Window::Attendance); });
    connect(linkingButton, &QToolButton::clicked, this, [this] { openWindow(Window::BatchLinking); });
    connect(importButton, &QToolButton::clicked, this, [this] { openWindow(Window::Import); });
    connect(openingBalanceButton, &QToolButton::clicked, this, [this] { openWindow(Window::OpeningBalanceImport); });
    connect(allButton, &QToolButton::clicked, this, &ChildRegisterWindow::showAll);
    // Every keystroke reads the list again, each time behind a wait window.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { showChildren(Filter::Search, text); });
    connect(m_tree, &QTreeWidget::itemClicked, this, &ChildRegisterWindow::treeClicked);
}

void ChildRegisterWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reloading on each show brings in grades, classes and children changed while the window was
    // hidden.
    loadTree();
}

void ChildRegisterWindow::setWindowOpener(Window window, WindowOpener opener)
{
    // QHash::insert replaces an opener set earlier for the same window.
    m_windows.insert(int(window), std::move(opener));
}

void ChildRegisterWindow::loadTree()
{
    QList<ChildStore::TreeGrade> grades;
    try {
        grades = m_store.tree();
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        // On a failed read the tree keeps the items it had.
        return;
    }
    ChildTree::fill(*m_tree, grades);
}

void ChildRegisterWindow::treeClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The user role holds the NodeKind written by ChildTree::fill; boy and girl nodes fall to the
    // default and filter by the child's name as shown on the node.
    switch (item->data(0, Qt::UserRole).toInt()) {
    case GradeNode:
        showChildren(Filter::Grade, item->text(0));
        break;
    case ClassNode:
        showChildren(Filter::Class, item->text(0));
        break;
    default:
        showChildren(Filter::Name, item->text(0));
        break;
    }
}

void ChildRegisterWindow::showChildren(Filter filter, const QString &text)
{
    QList<QStringList> rows;
    {
        // The wait window stands while the list is read; it goes away also when the read fails.
        WaitWindow wait(this);
        wait.setText(QStringLiteral("努力加载数据中，请稍后"));
        wait.show();
        // Events are processed once so the wait window paints before the read blocks.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        try {
            rows = m_store.list(filter, text);
        } catch (const DatabaseError &error) {
            // The wait window is closed before the error box opens; leaving the scope would remove
            // it anyway.
            wait.close();
            m_messages.error(this, error.text());
            return;
        }
    }
    // Repaints are held off while the model is replaced and the columns resized, then allowed
    // again in one go.
    m_list->setUpdatesEnabled(false);
    m_model->setRows(rows);
    // Once set, printList prints the model's rows rather than reading all current children.
    m_listLoaded = true;
    m_list->resizeColumnsToContents();
    // Columns from 1 on keep their fitted width up to 260 pixels: a 400-pixel column becomes 260,
    // a 90-pixel one stays 90.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_list->setColumnWidth(column, std::min(m_list->columnWidth(column), 260));
    m_list->setColumnWidth(0, 50);
    m_list->setUpdatesEnabled(true);
    if (m_status)
        m_status(QString::number(rows.size()) + QStringLiteral("条幼儿信息。"), 4);
}

int ChildRegisterWindow::currentRow() const
{
    const QModelIndex index = m_list->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void ChildRegisterWindow::newChild()
{
    // The editor opens in mode 1 with no child number; when it returns, any number of children may
    // have been added.
    if (m_openEditor)
        m_openEditor(1, QStringLiteral("新建幼儿档案"), QString());
    loadTree();
    // Showing all children replaces any search or tree filter in effect before.
    showAll();
    if (m_birthdayCheck)
        m_birthdayCheck();
}

void ChildRegisterWindow::editChild(int mode)
{
    const int row = currentRow();
    // With no row selected or no editor opener set, nothing happens.
    if (row < 0 || !m_openEditor)
        return;
    // The child number in column 0 is what identifies the child to the editor.
    const QString childNumber = m_model->field(row, 0);
    m_openEditor(mode, mode == 2 ? QStringLiteral("幼儿档案修改") : QStringLiteral("幼儿档案查看"), childNumber);
    // Only editing can change the stored child; viewing leaves the list as it was.
    if (mode == 2)
        refreshChildRow(childNumber);
}

void ChildRegisterWindow::refreshChildRow(const QString &childNumber)
{
    // The list and its export show what is stored: the edited row is read again (the tree too, for the name
    // and class). A child no longer current leaves the list.
    std::optional<QStringList> fields;
    try {
        fields = m_store.listRow(childNumber);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    // The first row with this child number is replaced or removed, then the scan stops.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->field(row, 0) != childNumber)
            continue;
        if (fields)
            m_model->setChildRow(row, *fields);
        else
            m_model->removeChildRow(row);
        break;
    }
    // The tree is read again even when the child was not in the list shown.
    loadTree();
}

void ChildRegisterWindow::removeChild()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString name = m_model->field(row, 1);
    // No is the default button, so pressing Enter does not delete.
    if (m_messages.ask(this, QStringLiteral("操作提示！"),
                       QStringLiteral("确认要删除：") + name + QStringLiteral("吗？"),
                       MessageService::Button::No) != MessageService::Button::Yes)
        return;
    try {
        // When the store reports nothing removed, the list and tree stay as they were and no
        // message is shown here.
        if (!m_store.remove(m_model->field(row, 0)))
            return;
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    // Only the removed row leaves the model; the rest of the list is not read again.
    m_model->removeChildRow(row);
    loadTree();
}

void ChildRegisterWindow::exportList()
{
    // The shared save dialog, preset with the kindergarten's name; the grid as shown, headings and all rows.
    GridExport(m_files, m_messages).exportView(this, *m_list, {}, m_settings.kindergartenName());
}

void ChildRegisterWindow::printList()
{
    if (!m_printer) {
        m_messages.info(this, notInstalled);
        return;
    }
    // With no list loaded yet the register of all current children is printed.
    QList<QStringList> rows;
    try {
        // A loaded list is printed as shown, with any search or tree filter applied.
        rows = m_listLoaded ? m_model->rows() : m_store.list(Filter::All);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    // The title is the kindergarten's name followed by "幼儿名册".
    m_printer(ChildStore::listFields(), rows, m_settings.kindergartenName() + QStringLiteral("幼儿名册"));
}

void ChildRegisterWindow::openWindow(Window window)
{
    // value() gives an empty function for a window with no opener, which is caught below.
    const WindowOpener opener = m_windows.value(int(window));
    if (!opener) {
        m_messages.info(this, notInstalled);
        return;
    }
    opener();
    // Transfers and imports change the grades, classes and children the tree and list show.
    if (window == Window::BatchTransfer || window == Window::Import) {
        loadTree();
        showAll();
    }
}
