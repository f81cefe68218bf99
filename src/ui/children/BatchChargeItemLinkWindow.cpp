/*
 * Links charge items to children in bulk, using two tick grids: items filtered by grade, and
 * children filtered by grade and class. The grade and class boxes reload their grids through
 * `activated`, and each new child list resets the select-all box. `link` collects the codes of the
 * ticked items and the numbers of the ticked children, and hands both to `m_batch.link`.
 */
#include "ui/children/BatchChargeItemLinkWindow.h"

#include "core/children/BatchStore.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "ui/children/TickGrid.h"
#include "ui/platform/MessageService.h"
#include "ui_BatchChargeItemLinkWindow.h"

namespace {

// First entry of both grade boxes; it means no grade filter.
const QString everyGrade = QStringLiteral("全部");

} // namespace

BatchChargeItemLinkWindow::BatchChargeItemLinkWindow(ChildStore &children, BatchStore &batch, MessageService &messages,
                                                     QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BatchChargeItemLinkWindow>())
    , m_children(children)
    , m_batch(batch)
    , m_messages(messages)
{
    m_ui->setupUi(this);
    // The column order matches `ItemColumn`, which `link` uses to read the code column.
    TickGrid::setup(*m_ui->itemGrid,
                    {QStringLiteral("选定"), QStringLiteral("收费编码"), QStringLiteral("收费项目"),
                     QStringLiteral("收费金额"), QStringLiteral("收费周期"), QStringLiteral("备注")},
                    ItemTick);
    TickGrid::setup(*m_ui->childGrid,
                    {QStringLiteral("选定"), QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年级"),
                     QStringLiteral("班级")},
                    ChildTick);
    // With no grades, both boxes stay empty and neither grid is filled.
    bool hasGrades = false;
    try {
        const QStringList grades = m_children.gradeNames();
        hasGrades = !grades.isEmpty();
        if (hasGrades)
            for (QComboBox *box : {m_ui->itemGradeCombo, m_ui->childGradeCombo}) {
                box->addItem(everyGrade);
                box->addItems(grades);
                box->setCurrentIndex(0);
            }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
    // Both boxes read "全部": both grids show what that choice lists.
    if (hasGrades) {
        chooseItemGrade(0);
        chooseChildGrade(0);
    }
    // `activated` fires only when the user chooses, so the `setCurrentIndex` calls above do not
    // reload the grids a second time.
    connect(m_ui->itemGradeCombo, &QComboBox::activated, this, &BatchChargeItemLinkWindow::chooseItemGrade);
    connect(m_ui->childGradeCombo, &QComboBox::activated, this, &BatchChargeItemLinkWindow::chooseChildGrade);
    connect(m_ui->childClassCombo, &QComboBox::activated, this, &BatchChargeItemLinkWindow::chooseChildClass);
    connect(m_ui->selectAllBox, &QCheckBox::toggled, this, &BatchChargeItemLinkWindow::tickAllChildren);
    connect(m_ui->linkButton, &QPushButton::clicked, this, &BatchChargeItemLinkWindow::link);
}

BatchChargeItemLinkWindow::~BatchChargeItemLinkWindow() = default;

QString BatchChargeItemLinkWindow::gradeChoice(int index) const
{
    // Reads the child grade box; "全部" becomes an empty grade, which `classNames` and
    // `linkableChildren` receive as the whole school.
    const QString text = m_ui->childGradeCombo->itemText(index);
    return text == everyGrade ? QString() : text;
}

void BatchChargeItemLinkWindow::chooseItemGrade(int index)
{
    // Compared as text: "全部" lists every item, and any other text lists that grade's items.
    const QString grade = m_ui->itemGradeCombo->itemText(index);
    QList<QStringList> rows;
    try {
        const QList<ChildStore::ChargeItem> items =
            grade == everyGrade ? m_children.allChargeItems() : m_children.chargeItemsFor(grade);
        for (const ChildStore::ChargeItem &item : items)
            rows << QStringList{item.itemCode, item.itemName, item.itemAmount, item.chargeCycle, item.note};
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        // On failure the grid keeps its earlier list.
        return;
    }
    // A grade without items shows none, so no item of the grade chosen before can be linked by mistake.
    TickGrid::fill(*m_ui->itemGrid, ItemTick, rows);
    TickGrid::fitColumns(*m_ui->itemGrid, 45);
}

void BatchChargeItemLinkWindow::chooseChildGrade(int index)
{
    const QString grade = gradeChoice(index);
    try {
        // Cleared before the query, so a failed query leaves no classes of the previously chosen
        // grade.
        m_ui->childClassCombo->clear();
        m_ui->childClassCombo->addItems(m_batch.classNames(grade));
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
    // A new grade shows all its children, with no class filter.
    showChildren(grade, QString());
}

void BatchChargeItemLinkWindow::chooseChildClass(int index)
{
    // The grade comes from the grade box's current entry, so a class choice keeps the grade
    // filter.
    showChildren(gradeChoice(m_ui->childGradeCombo->currentIndex()), m_ui->childClassCombo->itemText(index));
}

void BatchChargeItemLinkWindow::showChildren(const QString &grade, const QString &klass)
{
    QList<QStringList> rows;
    try {
        for (const BatchStore::Child &child : m_batch.linkableChildren(grade, klass))
            rows << QStringList{child.childNumber, child.childName, child.gradeName, child.className};
    } catch (const DatabaseError &error) {
        // On failure `rows` stays empty and the grid is emptied.
        m_messages.error(this, error.text());
    }
    TickGrid::fill(*m_ui->childGrid, ChildTick, rows);
    TickGrid::fitColumns(*m_ui->childGrid, 45);
    // A new list starts unticked.
    const QSignalBlocker blocker(m_ui->selectAllBox);
    m_ui->selectAllBox->setChecked(false);
    m_ui->selectAllBox->setText(QStringLiteral("全部选定"));
}

void BatchChargeItemLinkWindow::tickAllChildren(bool tick)
{
    TickGrid::setAllTicked(*m_ui->childGrid, ChildTick, tick);
    m_ui->selectAllBox->setText(tick ? QStringLiteral("全部取消") : QStringLiteral("全部选定"));
}

void BatchChargeItemLinkWindow::link()
{
    QStringList codes;
    // Codes are read from the code column of each ticked item row.
    for (int row : TickGrid::tickedRows(*m_ui->itemGrid, ItemTick))
        codes << m_ui->itemGrid->item(row, ItemCode)->text();
    // With no item ticked, nothing is written.
    if (codes.isEmpty()) {
        m_messages.warning(this, QStringLiteral("没有选定任何收费项！"));
        return;
    }
    QStringList numbers;
    // Child numbers are read from the number column of each ticked child row.
    for (int row : TickGrid::tickedRows(*m_ui->childGrid, ChildTick))
        numbers << m_ui->childGrid->item(row, ChildNumber)->text();
    try {
        m_batch.link(numbers, BatchStore::linkedCodes(codes));
    } catch (const DatabaseError &error) {
        m_messages.error(this, QStringLiteral("关联失败，所有幼儿的收费项目保持不变：") + error.text());
        return;
    }
    m_messages.info(this, QStringLiteral("批量关联收费项目成功！"));
}
