/*
 * Runs a modal picker over current children: every change of the search text asks the store for
 * matching children, keeps them in m_found and fills the grid with one numbered row per child in
 * the same order, selecting the first. chosen() maps the grid's current row back into m_found by
 * index, so grid rows and m_found must stay in step. pick() builds the dialog, runs it and returns
 * chosen() only when it was accepted. A database error empties the list and shows the message.
 */
#include "ui/children/ChildFinderDialog.h"

#include "core/database/Database.h"
#include "ui/children/TickGrid.h"
#include "ui/platform/MessageService.h"
#include "ui_ChildFinderDialog.h"

ChildFinderDialog::ChildFinderDialog(ChildStore &store, MessageService &messages, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ChildFinderDialog>())
    , m_store(store)
    , m_messages(messages)
{
    m_ui->setupUi(this);
    // No close box: the finder ends through its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TickGrid::setup(*m_ui->childGrid,
                    {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("学号"),
                     QStringLiteral("年级"), QStringLiteral("班级")},
                    -1);
    connect(m_ui->searchBox, &QLineEdit::textChanged, this, &ChildFinderDialog::search);
    connect(m_ui->childGrid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // A search with empty text fills the grid as soon as the dialog opens, before anything is
    // typed.
    search(QString());
}

ChildFinderDialog::~ChildFinderDialog() = default;

std::optional<ChildStore::FoundChild> ChildFinderDialog::pick(ChildStore &store, MessageService &messages,
                                                              QWidget *parent)
{
    ChildFinderDialog finder(store, messages, parent);
    if (finder.exec() != QDialog::Accepted)
        return std::nullopt;
    // The finder still exists here, so chosen() reads its grid before the dialog is destroyed.
    return finder.chosen();
}

void ChildFinderDialog::search(const QString &text)
{
    try {
        // Trimmed, so "  ab " searches for "ab".
        m_found = m_store.findChildren(text.trimmed());
    } catch (const DatabaseError &error) {
        m_found.clear();
        m_messages.error(this, error.text());
    }
    QList<QStringList> rows;
    // The number is taken before the row is appended: the first child gets 1, the third gets 3.
    for (const ChildStore::FoundChild &child : std::as_const(m_found))
        rows << QStringList{QString::number(rows.size() + 1),
                            child.childName,
                            child.sex,
                            child.childNumber,
                            child.gradeName,
                            child.className};
    TickGrid::fill(*m_ui->childGrid, -1, rows);
    TickGrid::fitColumns(*m_ui->childGrid, 45);
    // Selecting the first match lets "确定" work without a click; with no rows currentRow() stays -1
    // and chosen() gives an empty child.
    if (!rows.isEmpty())
        m_ui->childGrid->selectRow(0);
}

ChildStore::FoundChild ChildFinderDialog::chosen() const
{
    const int row = m_ui->childGrid->currentRow();
    // Example: with 3 children found, row 2 gives m_found[2], while row -1 or 3 gives a child with
    // all fields empty.
    return row >= 0 && row < m_found.size() ? m_found.at(row) : ChildStore::FoundChild{};
}
