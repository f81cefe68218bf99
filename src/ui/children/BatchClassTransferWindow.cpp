/*
 * Moves children in bulk from one grade and class to another. Choosing a source grade lists its
 * classes and empties the child grid; choosing a source class lists that class's children;
 * choosing a target grade lists that grade's classes. `transfer` validates the four choices
 * through `BatchStore::transferRefusal`, asks for confirmation, and then passes the numbers of the
 * ticked children to `m_batch.transfer`.
 */
#include "ui/children/BatchClassTransferWindow.h"

#include "core/children/BatchStore.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "ui/children/TickGrid.h"
#include "ui/platform/MessageService.h"
#include "ui_BatchClassTransferWindow.h"

BatchClassTransferWindow::BatchClassTransferWindow(ChildStore &children, BatchStore &batch, MessageService &messages,
                                                   QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BatchClassTransferWindow>())
    , m_children(children)
    , m_batch(batch)
    , m_messages(messages)
{
    m_ui->setupUi(this);
    // The columns follow `Column`, so the tick sits last, at index 4, titled "选项".
    TickGrid::setup(*m_ui->childGrid,
                    {QStringLiteral("序号"), QStringLiteral("班级"), QStringLiteral("学号"), QStringLiteral("姓名"),
                     QStringLiteral("选项")},
                    Tick);
    try {
        const QStringList grades = m_children.gradeNames();
        for (QComboBox *box : {m_ui->sourceGradeCombo, m_ui->targetGradeCombo}) {
            box->addItems(grades);
            // Index -1 leaves the box blank until the clerk picks a grade, which then fires
            // `activated`.
            box->setCurrentIndex(-1);
        }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
    connect(m_ui->sourceGradeCombo, &QComboBox::activated, this, &BatchClassTransferWindow::chooseSourceGrade);
    connect(m_ui->targetGradeCombo, &QComboBox::activated, this, &BatchClassTransferWindow::chooseTargetGrade);
    connect(m_ui->sourceClassCombo, &QComboBox::activated, this, &BatchClassTransferWindow::chooseSourceClass);
    connect(m_ui->selectAllButton, &QPushButton::clicked, this, &BatchClassTransferWindow::toggleAll);
    connect(m_ui->transferButton, &QPushButton::clicked, this, &BatchClassTransferWindow::transfer);
}

BatchClassTransferWindow::~BatchClassTransferWindow() = default;

namespace {

// Leaves the box blank after filling; the box is cleared before the query, so if `classNames`
// throws it stays empty and the caller shows the error.
void fillClasses(QComboBox &box, ChildStore &store, const QString &grade)
{
    box.clear();
    box.addItems(store.classNames(grade));
    box.setCurrentIndex(-1);
}

} // namespace

void BatchClassTransferWindow::chooseSourceGrade(int index)
{
    try {
        fillClasses(*m_ui->sourceClassCombo, m_children, m_ui->sourceGradeCombo->itemText(index));
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
    // The children of the grade chosen before are no longer the ones to move.
    TickGrid::fill(*m_ui->childGrid, Tick, {});
}

void BatchClassTransferWindow::chooseTargetGrade(int index)
{
    try {
        fillClasses(*m_ui->targetClassCombo, m_children, m_ui->targetGradeCombo->itemText(index));
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
}

void BatchClassTransferWindow::chooseSourceClass(int index)
{
    const QString klass = m_ui->sourceClassCombo->itemText(index);
    QList<QStringList> rows;
    try {
        // The grade is taken from the source grade box's current text.
        const QList<BatchStore::Child> children = m_batch.classChildren(m_ui->sourceGradeCombo->currentText(), klass);
        // The row number is taken before the row is appended, so numbering starts at 1.
        for (const BatchStore::Child &child : children)
            rows << QStringList{QString::number(rows.size() + 1), klass, child.childNumber, child.childName};
    } catch (const DatabaseError &error) {
        // On failure the grid is filled with no rows.
        m_messages.error(this, error.text());
    }
    TickGrid::fill(*m_ui->childGrid, Tick, rows);
    TickGrid::fitColumns(*m_ui->childGrid, 50);
    // Narrowed after `fitColumns`, so the tick column is 40 px wide whatever the fit gave it.
    m_ui->childGrid->setColumnWidth(Tick, 40);
}

void BatchClassTransferWindow::toggleAll()
{
    // The button's text holds the state: "全选" means this click ticks every row, and any other text
    // unticks them.
    const bool tick = m_ui->selectAllButton->text() == QStringLiteral("全选");
    TickGrid::setAllTicked(*m_ui->childGrid, Tick, tick);
    m_ui->selectAllButton->setText(tick ? QStringLiteral("取消全选择") : QStringLiteral("全选"));
}

void BatchClassTransferWindow::transfer()
{
    const QString fromGrade = m_ui->sourceGradeCombo->currentText();
    const QString toGrade = m_ui->targetGradeCombo->currentText();
    // Any non-empty message stops the transfer before the question is asked.
    const QString refusal = BatchStore::transferRefusal(fromGrade, m_ui->sourceClassCombo->currentText(), toGrade,
                                                        m_ui->targetClassCombo->currentText());
    if (!refusal.isEmpty()) {
        m_messages.notice(this, refusal);
        return;
    }
    // The question defaults to No, and only Yes goes on.
    if (m_messages.ask(this, QStringLiteral("操作提示！"),
                       u"确认要把【" + fromGrade + u"】下已选定的幼儿调换到【" + toGrade + u"】吗?",
                       MessageService::Button::No) != MessageService::Button::Yes)
        return;
    QStringList numbers;
    // The ticked numbers are read only after confirmation, from the child number column.
    for (int row : TickGrid::tickedRows(*m_ui->childGrid, Tick))
        numbers << m_ui->childGrid->item(row, ChildNumber)->text();
    try {
        // The target class is read again here and passed with the target grade.
        m_batch.transfer(numbers, toGrade, m_ui->targetClassCombo->currentText());
    } catch (const DatabaseError &error) {
        m_messages.error(this, QStringLiteral("调班失败，所有幼儿保持原班级：") + error.text());
        return;
    }
    m_messages.info(this, QStringLiteral("批量调班完成."));
}
