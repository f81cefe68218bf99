/*
 * Edits four lists of basic data (grades, classes, charge cycles and charge items) in one
 * QTableWidget, chosen from a list view whose row order matches BasicDataStore::List. showList
 * asks the store for headings and rows, sets per-column pick lists on PickListDelegate and fills
 * the grid. Edits stay in the grid until save hands the whole sheet, read back as text by sheet(),
 * to the store at once. deleteRow asks the store to remove the current row's record first and
 * drops the grid row only if the store does not refuse. m_hasList blocks adding, saving, deleting
 * and 全年 until a list has been shown.
 */
#include "ui/admin/BasicDataWindow.h"

#include "core/database/Database.h"
#include "ui/admin/PickListDelegate.h"
#include "ui/platform/MessageService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using List = BasicDataStore::List;

namespace {

// autoDefault is off, so no button becomes the default that Enter presses. The object name makes
// each button reachable by name.
QPushButton *toolButton(const QString &text, const QString &hint, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

// The charge items' month columns 一月 … 十二月.
constexpr int FirstMonthColumn = 5;

// Cells made here are centred; fill, addRow and chargeWholeYear all create their cells through it.
QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The delegate's parent is the grid, so it is deleted along with the grid.
BasicDataWindow::BasicDataWindow(BasicDataStore &store, MessageService &messages, StatusWriter status, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_messages(messages)
    , m_status(std::move(status))
    , m_lists(new QListWidget(this))
    , m_grid(new QTableWidget(this))
    , m_delegate(new PickListDelegate(m_grid))
{
    setObjectName(QStringLiteral("BasicDataWindow"));
    setWindowTitle(QStringLiteral("基础将资料维护"));

    m_lists->setObjectName(QStringLiteral("listsView"));
    // These four entries must stay in the order of BasicDataStore::List, because a clicked row is
    // cast straight to List and showList selects row int(list).
    m_lists->addItems({QStringLiteral("年级设置"), QStringLiteral("班级设置"), QStringLiteral("收费周期设置"),
                       QStringLiteral("收费项目")});
    m_lists->setFixedWidth(140);
    m_lists->setSpacing(3);

    m_grid->setObjectName(QStringLiteral("basicDataGrid"));
    m_grid->setItemDelegate(m_delegate);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger starts editing, so the user can type into a cell or pick from its list at once.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    QFont font = m_grid->font();
    font.setPointSize(10);
    m_grid->setFont(font);

    auto *addButton = toolButton(QStringLiteral("增加"), QStringLiteral("增加一条记录"), "addButton", this);
    auto *saveButton = toolButton(QStringLiteral("保存"), QStringLiteral("增加一条记录"), "saveButton", this);
    auto *deleteButton = toolButton(QStringLiteral("删除"), QStringLiteral("删除一条记录"), "deleteButton", this);
    auto *backButton = toolButton(QStringLiteral("返回"), QStringLiteral("返回到主界面"), "backButton", this);
    m_wholeYearButton =
        toolButton(QStringLiteral("全年"), QStringLiteral("当前收费项目一月至十二月都收费"), "wholeYearButton", this);
    m_wholeYearButton->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {addButton, saveButton, deleteButton, m_wholeYearButton, backButton})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *body = new QHBoxLayout;
    body->addWidget(m_lists);
    body->addWidget(m_grid, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(buttons);
    layout->addLayout(body, 1);

    // The row of the clicked item becomes the List value, so row 0 is Grades, row 3 is
    // ChargeItems, and so on.
    connect(m_lists, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showList(List(m_lists->row(item))); });
    connect(addButton, &QPushButton::clicked, this, &BasicDataWindow::addRow);
    connect(saveButton, &QPushButton::clicked, this, &BasicDataWindow::save);
    connect(deleteButton, &QPushButton::clicked, this, &BasicDataWindow::deleteRow);
    connect(backButton, &QPushButton::clicked, this, &BasicDataWindow::goBack);
    connect(m_wholeYearButton, &QPushButton::clicked, this, &BasicDataWindow::chargeWholeYear);
}

// When the store reports no grades and the list is Grades or ChargeItems, the call returns false
// and changes nothing: the grid, the pick lists, m_list and the list view's selection all stay as
// they were. Otherwise it rebuilds the headings, pick lists and rows, and remembers the list for
// addRow, save, deleteRow and chargeWholeYear.
bool BasicDataWindow::showList(List list)
{
    if ((list == List::Grades || list == List::ChargeItems) && !m_store.hasGrades()) {
        m_messages.notice(this, QStringLiteral("年级未建立，请先建立年级。"));
        return false;
    }
    m_grid->clear();
    const QStringList headings = BasicDataStore::headings(list);
    m_grid->setColumnCount(int(headings.size()));
    m_grid->setHorizontalHeaderLabels(headings);

    // Maps a column to its choices for the delegate. Classes and charge items get entries here;
    // the other lists get none.
    QHash<int, QStringList> pickLists;
    if (list == List::Classes) {
        pickLists.insert(0, m_store.gradeNames());
    } else if (list == List::ChargeItems) {
        // For charge items, column 3 picks a cycle and column 4 the refund rule. Columns 5 to 16
        // take yes or no for each month, column 17 a grade or 全部年级, and column 18 a group number
        // from 1 to 10.
        pickLists.insert(3, m_store.cycleNames());
        pickLists.insert(4, {QStringLiteral("不退费"), QStringLiteral("按缺勤退费")});
        for (int month = FirstMonthColumn; month < FirstMonthColumn + 12; ++month)
            pickLists.insert(month, {QStringLiteral("是"), QStringLiteral("否")});
        pickLists.insert(17, QStringList{QStringLiteral("全部年级")} + m_store.gradeNames());
        QStringList groups;
        for (int group = 1; group <= 10; ++group)
            groups << QString::number(group);
        pickLists.insert(18, groups);
    }
    m_delegate->setPickLists(pickLists);

    // m_hasList is set only here, so every editing action stays inert until the first successful
    // showList.
    m_list = list;
    m_hasList = true;
    fill(m_store.load(list));
    // fill widens every column to at least 80, so the month columns are narrowed to 50 again
    // afterwards.
    if (list == List::ChargeItems) {
        for (int month = FirstMonthColumn; month < FirstMonthColumn + 12; ++month)
            m_grid->setColumnWidth(month, 50);
    }
    m_wholeYearButton->setEnabled(list == List::ChargeItems);
    // The status writer is optional. When set, it writes the list's status text into panel 3.
    if (m_status)
        m_status(BasicDataStore::statusText(list), 3);
    // Keeps the list view's highlight in step when showList is called from code rather than from a
    // click.
    m_lists->setCurrentRow(int(list));
    return true;
}

// Setting the row count to 0 first drops the old items. An empty result still gets one blank row
// to type into. rows.value(r).value(c) gives empty text for missing rows or cells, so a short row
// is padded out to the full column count.
void BasicDataWindow::fill(const QList<QStringList> &rows)
{
    m_grid->setRowCount(0);
    const int columns = m_grid->columnCount();
    m_grid->setRowCount(rows.isEmpty() ? 1 : int(rows.size()));
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            m_grid->setItem(r, c, centredItem(rows.value(r).value(c)));
    }
    // Columns fit their contents but are never narrower than 80; a column 40 wide becomes 80,
    // while one 120 wide stays 120.
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnWidth(c, std::max(m_grid->columnWidth(c), 80));
}

void BasicDataWindow::addRow()
{
    if (!m_hasList)
        return;
    // The new row goes at the end with an empty item in every column, and the cursor moves to its
    // first cell.
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setItem(row, c, centredItem(QString()));
    m_grid->setCurrentCell(row, 0);
}

// A missing item reads as empty text, so every row has exactly columnCount entries.
QList<QStringList> BasicDataWindow::sheet() const
{
    QList<QStringList> rows;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            const QTableWidgetItem *item = m_grid->item(r, c);
            row << (item ? item->text() : QString());
        }
        rows << row;
    }
    return rows;
}

void BasicDataWindow::save()
{
    if (!m_hasList)
        return;
    // The grid is disabled while the store saves, and enabled again both after success and after a
    // database error.
    m_grid->setEnabled(false);
    BasicDataStore::Outcome outcome;
    try {
        outcome = m_store.save(m_list, sheet());
    } catch (const DatabaseError &error) {
        // A database error becomes a failed outcome captioned 错误, which picks the critical icon
        // below. Other failures keep the store's caption and get the warning icon.
        outcome = {false, QStringLiteral("错误"), error.text()};
    }
    m_grid->setEnabled(true);
    if (outcome.ok)
        m_messages.info(this, outcome.message);
    else
        m_messages.inform(this, outcome.caption, outcome.message,
                          outcome.caption == QStringLiteral("错误") ? MessageService::Icon::Critical
                                                                    : MessageService::Icon::Warning);
}

void BasicDataWindow::deleteRow()
{
    const int row = m_grid->currentRow();
    if (!m_hasList || row < 0)
        return;
    // The store judges the row by its texts. A database error or a Refused removal leaves the grid
    // row in place.
    const QStringList cells = sheet().value(row);
    BasicDataStore::Removal removal;
    try {
        removal = m_store.remove(m_list, cells);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    if (removal.kind == BasicDataStore::Removal::Kind::Refused) {
        m_messages.inform(this, removal.caption, removal.message);
        return;
    }
    m_grid->removeRow(row);
}

// Acts only while charge items are shown and a row is current.
void BasicDataWindow::chargeWholeYear()
{
    const int row = m_grid->currentRow();
    if (!m_hasList || m_list != List::ChargeItems || row < 0)
        return;
    // "是" in all twelve months of the current item; stored with "保存" like any edit.
    for (int month = FirstMonthColumn; month < FirstMonthColumn + 12; ++month)
        m_grid->setItem(row, month, centredItem(QStringLiteral("是")));
}

void BasicDataWindow::goBack()
{
    // The back action, if set, runs before this window hides.
    if (m_back)
        m_back();
    hide();
}
