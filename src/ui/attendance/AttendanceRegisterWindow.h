#pragma once

#include "core/children/ChildStore.h"

#include <QDialog>

#include <functional>
#include <memory>

class AttendanceModel;
class AttendanceStore;
class Clock;
class FileDialogService;
class MessageService;
class QCheckBox;
class QTreeWidgetItem;
class ReportPrinter;
class Settings;

namespace Ui {
class AttendanceRegisterWindow;
}

// The attendance register ("幼儿考勤管理"): the tree of grades, classes and children, and a grid of the current
// children's monthly figures, one column per month, shown for the ticked months. Figures typed into the grid
// are stored when the row is left or the window closes. Opened modally from the child register.
class AttendanceRegisterWindow : public QDialog
{
    Q_OBJECT

public:
    AttendanceRegisterWindow(AttendanceStore &store, ChildStore &children, MessageService &messages,
                             FileDialogService &files, ReportPrinter &printer, const Settings &settings,
                             const Clock &clock, QWidget *parent = nullptr);
    ~AttendanceRegisterWindow() override;

    // Opens the attendance-machine import modally ("导入考勤机数据").
    void setImportOpener(std::function<void()> opener) { m_openImport = std::move(opener); }

    // Fills the grid; edits still waiting are stored first.
    void showFigures(const ChildStore::Selection &selection);
    // Stores every edited row; false when a row could not be stored (the error has been shown).
    bool storeEdits();
    void printList();
    void exportList();
    void openImport();

    AttendanceModel *model() const { return m_model; }
    QCheckBox *monthBox(int month) const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadTree();
    void treeClicked(QTreeWidgetItem *item);
    void showMonth(int month, bool shown);
    bool storeRow(int row);
    void refuse(const QString &typed);

    std::unique_ptr<Ui::AttendanceRegisterWindow> m_ui;
    AttendanceStore &m_store;
    ChildStore &m_children;
    MessageService &m_messages;
    FileDialogService &m_files;
    ReportPrinter &m_printer;
    const Settings &m_settings;
    AttendanceModel *m_model;
    std::function<void()> m_openImport;
    // What the grid shows, to fill it again after an import.
    std::optional<ChildStore::Selection> m_shown;
};
