#pragma once

#include "core/children/ChildStore.h"
#include "ui/children/ChildTree.h"

#include <QWidget>

#include <functional>

class Clock;
class FileDialogService;
class MessageService;
class QLineEdit;
class QMenu;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class RegisterModel;
class Settings;

// The child register ("幼儿管理"): a tree of grades, classes and children, the list of current children,
// the search box and the actions on a child. Docked in the main window.
class ChildRegisterWindow : public QWidget
{
    Q_OBJECT

public:
    using StatusWriter = std::function<void(const QString &text, int panel)>;
    // Shows the register in the report preview: the rows with their field names, and the title.
    using ListPrinter =
        std::function<void(const QStringList &fields, const QList<QStringList> &rows, const QString &title)>;
    // Opens the editor modally (mode 1 add, 2 edit, 3 view) with the menu entry's caption.
    using EditorOpener = std::function<void(int mode, const QString &caption, const QString &childNumber)>;
    // Opens another window modally.
    using WindowOpener = std::function<void()>;

    // Windows of other parts opened from the tool bar.
    enum class Window { BatchTransfer, Attendance, BatchLinking, Import, OpeningBalanceImport };

    // Node kinds of the tree (stored in the item's user role).
    enum NodeKind {
        GradeNode = ChildTree::GradeNode,
        ClassNode = ChildTree::ClassNode,
        BoyNode = ChildTree::BoyNode,
        GirlNode = ChildTree::GirlNode
    };

    ChildRegisterWindow(ChildStore &store, MessageService &messages, FileDialogService &files, const Settings &settings,
                        StatusWriter status, QWidget *parent = nullptr);

    void setEditorOpener(EditorOpener opener) { m_openEditor = std::move(opener); }
    void setPrinter(ListPrinter printer) { m_printer = std::move(printer); }
    void setWindowOpener(Window window, WindowOpener opener);
    // The main window's tomorrow's-birthday check, run after children were added.
    void setBirthdayCheck(std::function<void()> check) { m_birthdayCheck = std::move(check); }

    void loadTree();
    void showChildren(const ChildStore::Selection &selection);
    void showAll() { showChildren({}); }
    void newChild();
    void editChild(int mode);
    void removeChild();
    void exportList();
    void printList();
    void openWindow(Window window);

    QTreeWidget *tree() const { return m_tree; }
    QTableView *list() const { return m_list; }
    RegisterModel *model() const { return m_model; }
    QLineEdit *searchBox() const { return m_search; }
    QMenu *contextMenu() const { return m_menu; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void treeClicked(QTreeWidgetItem *item);
    int currentRow() const;
    void refreshChildRow(const QString &childNumber);

    ChildStore &m_store;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Settings &m_settings;
    StatusWriter m_status;
    EditorOpener m_openEditor;
    ListPrinter m_printer;
    QHash<int, WindowOpener> m_windows;
    std::function<void()> m_birthdayCheck;
    bool m_listLoaded = false;

    QTreeWidget *m_tree;
    QTableView *m_list;
    RegisterModel *m_model;
    QLineEdit *m_search;
    QMenu *m_menu;
};
