/*
 * Dialog where the clerk picks children from a tree or a search box and edits their monthly
 * attendance figures in a grid over AttendanceModel. Changing the selection, printing, exporting,
 * importing and closing all call storeEdits first. storeEdits commits any open editor and writes
 * each row's pending months through AttendanceStore, and a row is also stored as soon as the
 * current row moves off it. m_shown remembers the last selection for print titles and for
 * reloading after an import. Database errors are shown as messages; a failed store keeps the edits
 * pending.
 */
#include "ui/attendance/AttendanceRegisterWindow.h"

#include "core/attendance/AttendanceStore.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/attendance/AttendanceModel.h"
#include "ui/children/ChildTree.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"

#include "ui_AttendanceRegisterWindow.h"

#include <QHeaderView>

using Filter = ChildStore::Filter;

AttendanceRegisterWindow::AttendanceRegisterWindow(AttendanceStore &store, ChildStore &children,
                                                   MessageService &messages, FileDialogService &files,
                                                   ReportPrinter &printer, const Settings &settings, const Clock &clock,
                                                   QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AttendanceRegisterWindow>())
    , m_store(store)
    , m_children(children)
    , m_messages(messages)
    , m_files(files)
    , m_printer(printer)
    , m_settings(settings)
    , m_model(new AttendanceModel(this))
{
    m_ui->setupUi(this);
    // The grid side takes any extra width when the window grows.
    m_ui->splitter->setStretchFactor(1, 1);
    m_ui->splitter->setSizes({180, 1000});

    QTableView *grid = m_ui->attendanceGrid;
    grid->setModel(m_model);
    grid->verticalHeader()->hide();
    // Row height follows the font, plus 8 pixels of padding.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    grid->setColumnWidth(0, 40);
    // The month columns share the width left over.
    for (int m = 1; m <= 12; ++m)
        header->setSectionResizeMode(AttendanceModel::columnOfMonth(m), QHeaderView::Stretch);

    // Only the current month's column starts visible; afterwards each box shows or hides its own
    // column.
    const int thisMonth = clock.today().month();
    for (int m = 1; m <= 12; ++m) {
        QCheckBox *box = monthBox(m);
        box->setChecked(m == thisMonth);
        showMonth(m, m == thisMonth);
        // m is captured by value, so each box toggles its own month.
        connect(box, &QCheckBox::toggled, this, [this, m](bool ticked) { showMonth(m, ticked); });
    }

    connect(m_ui->childTree, &QTreeWidget::itemClicked, this, &AttendanceRegisterWindow::treeClicked);
    connect(m_ui->searchBox, &QLineEdit::textChanged, this, [this](const QString &text) {
        showFigures({Filter::Search, text});
    });
    connect(m_ui->printButton, &QToolButton::clicked, this, &AttendanceRegisterWindow::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &AttendanceRegisterWindow::exportList);
    connect(m_ui->importButton, &QToolButton::clicked, this, &AttendanceRegisterWindow::openImport);
    // A row's edits are stored as soon as the clerk moves to another row (the open editor commits first).
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &previous) {
                // The row being left is stored; previous is invalid on the very first selection.
                if (previous.isValid())
                    storeRow(previous.row());
            });
    // Reported after the editor has closed, so the message box does not fight the editor for focus.
    connect(m_model, &AttendanceModel::figureRefused, this, &AttendanceRegisterWindow::refuse, Qt::QueuedConnection);
}

AttendanceRegisterWindow::~AttendanceRegisterWindow() = default;

QCheckBox *AttendanceRegisterWindow::monthBox(int month) const
{
    // Finds the form's check boxes named month1 to month12; a name with no match gives null.
    return findChild<QCheckBox *>(QStringLiteral("month%1").arg(month));
}

// The tree is rebuilt every time the window is shown.
void AttendanceRegisterWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    loadTree();
}

void AttendanceRegisterWindow::loadTree()
{
    try {
        ChildTree::fill(*m_ui->childTree, m_children.tree());
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
}

void AttendanceRegisterWindow::treeClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Grade and class nodes select whole groups; any other node is taken as a child and selected
    // by its name text.
    switch (ChildTree::kindOf(*item)) {
    case ChildTree::GradeNode:
        showFigures({Filter::Grade, item->text(0)});
        break;
    case ChildTree::ClassNode:
        showFigures(ChildStore::Selection::of(ChildTree::classOf(*item)));
        break;
    default:
        showFigures({Filter::Name, item->text(0)});
        break;
    }
}

void AttendanceRegisterWindow::showFigures(const ChildStore::Selection &selection)
{
    // Pending edits must be stored before setRows drops them; if that fails, the grid keeps its
    // current rows.
    if (!storeEdits())
        return;
    QList<AttendanceStore::RegisterRow> rows;
    try {
        rows = m_store.registerRows(selection);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    m_model->setRows(std::move(rows));
    m_shown = selection;
    QTableView *grid = m_ui->attendanceGrid;
    // The text columns are fitted to their contents plus a 12-pixel margin, and the serial column
    // is set back to 40.
    for (int column = 1; column < AttendanceModel::firstMonthColumn; ++column) {
        grid->resizeColumnToContents(column);
        grid->setColumnWidth(column, grid->columnWidth(column) + 12);
    }
    grid->setColumnWidth(0, 40);
}

void AttendanceRegisterWindow::showMonth(int month, bool shown)
{
    m_ui->attendanceGrid->setColumnHidden(AttendanceModel::columnOfMonth(month), !shown);
}

bool AttendanceRegisterWindow::storeRow(int row)
{
    // Nothing pending means nothing to write, which counts as success.
    const QMap<int, int> figures = m_model->pending(row);
    if (figures.isEmpty())
        return true;
    try {
        m_store.storeFigures(m_model->rows().at(row).childNumber, figures);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return false;
    }
    // Cleared only after a successful store, so a failed row stays pending for the next try.
    m_model->markStored(row);
    return true;
}

bool AttendanceRegisterWindow::storeEdits()
{
    // An editor still open is committed and closed first, as when the clerk leaves the cell.
    QTableView *grid = m_ui->attendanceGrid;
    if (QWidget *editor = grid->indexWidget(grid->currentIndex())) {
        // commitData and closeEditor are protected slots of the view, so they are reached through
        // the meta-object. The direct call puts the edit into the model before the pending rows
        // are read.
        QMetaObject::invokeMethod(grid, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(grid, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    bool stored = true;
    for (const int row : m_model->pendingRows())
        stored = storeRow(row) && stored;
    return stored;
}

void AttendanceRegisterWindow::refuse(const QString &typed)
{
    // The notice quotes the text exactly as typed.
    m_messages.notice(this, QStringLiteral("考勤天数应是0到31之间的整数，“") + typed + QStringLiteral("”未保存。"));
}

void AttendanceRegisterWindow::printList()
{
    // The result is ignored: a failed store has already been reported by storeRow.
    storeEdits();
    // A list of one child is printed too.
    if (m_model->rowCount() == 0)
        return;
    QStringList titles{m_settings.kindergartenName() + QStringLiteral(" 考勤表")};
    // A group title line is added only when the rows came from the tree, not from a search.
    if (const QTreeWidgetItem *node = m_ui->childTree->currentItem();
        node && m_shown && m_shown->filter != Filter::Search) {
        switch (ChildTree::kindOf(*node)) {
        case ChildTree::GradeNode:
            titles << QStringLiteral("年级：") + node->text(0);
            break;
        case ChildTree::ClassNode:
            titles << QStringLiteral("班级：") + node->text(0);
            break;
        default:
            // A child node's title names its parent class; a top-level node adds nothing.
            if (node->parent())
                titles << QStringLiteral("班级：") + node->parent()->text(0);
            break;
        }
    }
    GridPrintPreview(m_printer).preview(this, *m_ui->attendanceGrid, titles, 18);
}

void AttendanceRegisterWindow::exportList()
{
    storeEdits();
    // Column 0, the serial number, and every month column are passed as numeric.
    QList<int> numeric{0};
    for (int m = 1; m <= 12; ++m)
        numeric << AttendanceModel::columnOfMonth(m);
    GridExport(m_files, m_messages).exportView(this, *m_ui->attendanceGrid, numeric);
}

void AttendanceRegisterWindow::openImport()
{
    // The import starts only after the pending edits have been stored.
    if (!storeEdits())
        return;
    // Without an import function, the clerk is only told so.
    if (!m_openImport) {
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
        return;
    }
    m_openImport();
    // The import may have changed the figures shown.
    if (m_shown)
        showFigures(*m_shown);
}

void AttendanceRegisterWindow::done(int result)
{
    // Edits are stored however the window closes; a failure is reported but does not keep the
    // window open.
    storeEdits();
    QDialog::done(result);
}
