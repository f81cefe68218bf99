/*
 * Shows the audit trail in a read-only grid that selects one row at a time, filtered by date
 * range, user and action, with the selected record's full details in a text pane. The constructor
 * wires the buttons and the grid's current-row signal, then calls showRecords once, so the list is
 * filled as soon as the window exists. showRecords builds an AuditTrail::Filter from the controls,
 * gives the result to AuditLogModel, refreshes the user and action choices, and selects row 0,
 * whose currentRowChanged signal drives showDetail. Printing goes through the replaceable
 * m_preview callback, while export and the chain check work on the grid or the database directly.
 */
#include "ui/admin/AuditLogWindow.h"

#include "ui_AuditLogWindow.h"

#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "ui/admin/AuditLogModel.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"

#include <QHeaderView>
#include <QJsonDocument>

namespace {

// Caption of the first entry of both filter boxes. For users, index 0 means no user filter; for
// actions, the entry's empty data does.
const QString everyone = QStringLiteral("全部");

} // namespace

AuditLogWindow::AuditLogWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AuditLogWindow>())
    , m_services(services)
    , m_model(new AuditLogModel(this))
{
    m_ui->setupUi(this);
    // The default previewer captures this, so it reaches m_services.printer when it is called;
    // setGridPreviewer replaces it.
    m_preview = [this](QWidget *owner, const QTableView &grid, const QString &title) {
        GridPrintPreview(m_services.printer).preview(owner, grid, {title}, 16, 9);
    };
    m_ui->recordView->setModel(m_model);
    m_ui->recordView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->recordView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->recordView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->recordView->horizontalHeader()->setStretchLastSection(true);
    m_ui->recordView->verticalHeader()->setDefaultSectionSize(24);
    // Widths for the time, user, desk and action columns. Summary gets none because the last
    // section stretches.
    const int widths[] = {150, 90, 110, 90};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_ui->recordView->setColumnWidth(column, widths[column]);
    // As the splitter grows, its first widget takes three parts of the extra space for each part
    // its second widget takes.
    m_ui->splitter->setStretchFactor(0, 3);
    m_ui->splitter->setStretchFactor(1, 1);

    const QDate today = m_services.clock.today();
    // The default range runs from the first of the current month to today; on the 17th, for
    // example, it covers the 1st to the 17th.
    m_ui->fromDateBox->setDate(QDate(today.year(), today.month(), 1));
    m_ui->toDateBox->setDate(today);

    connect(m_ui->listButton, &QToolButton::clicked, this, &AuditLogWindow::showRecords);
    connect(m_ui->previewButton, &QToolButton::clicked, this, &AuditLogWindow::printList);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &AuditLogWindow::exportList);
    connect(m_ui->verifyButton, &QToolButton::clicked, this, &AuditLogWindow::verifyChain);
    connect(m_ui->backButton, &QToolButton::clicked, this, &QWidget::hide);
    // An invalid current index, as after the model is reset, becomes -1, which clears the detail
    // pane.
    connect(m_ui->recordView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showDetail(current.isValid() ? current.row() : -1); });
    showRecords();
}

AuditLogWindow::~AuditLogWindow() = default;

QTableView *AuditLogWindow::recordView() const
{
    return m_ui->recordView;
}

// Rebuilds both filter boxes but keeps the chosen user (matched by text) and action (matched by
// the name in its item data). A choice that is no longer present falls back to index 0, 全部. The
// signal blockers keep the clears and inserts from firing the boxes' change signals. A database
// error is reported and leaves only 全部 in the user box.
void AuditLogWindow::fillChoices()
{
    const QString user = m_ui->userBox->currentText();
    const QString action = m_ui->actionBox->currentData().toString();
    QStringList users;
    try {
        users = AuditTrail::users(m_services.db);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    const QSignalBlocker userBlocker(m_ui->userBox);
    m_ui->userBox->clear();
    m_ui->userBox->addItem(everyone);
    m_ui->userBox->addItems(users);
    // findText gives -1 for a user who has vanished, and qMax turns that into 0.
    m_ui->userBox->setCurrentIndex(qMax(0, m_ui->userBox->findText(user)));
    const QSignalBlocker actionBlocker(m_ui->actionBox);
    m_ui->actionBox->clear();
    m_ui->actionBox->addItem(everyone, QString());
    // Each item shows the caption but carries the action name as data, which is what the filter
    // and findData use.
    for (const QString &name : AuditTrail::knownActions())
        m_ui->actionBox->addItem(AuditTrail::captionOf(name), name);
    m_ui->actionBox->setCurrentIndex(qMax(0, m_ui->actionBox->findData(action)));
}

void AuditLogWindow::showRecords()
{
    // If either date box holds text that is not a valid date, the query stops before anything is
    // read.
    if (!m_ui->fromDateBox->isReadable() || !m_ui->toDateBox->isReadable()) {
        m_services.messages.notice(this, QStringLiteral("请输入正确的日期。"));
        return;
    }
    // On the first query the boxes are still empty, so they are filled before their current values
    // are read.
    if (m_ui->userBox->count() == 0)
        fillChoices();
    AuditTrail::Filter filter;
    filter.from = m_ui->fromDateBox->date();
    filter.to = m_ui->toDateBox->date();
    if (m_ui->userBox->currentIndex() > 0)
        filter.user = m_ui->userBox->currentText();
    filter.action = m_ui->actionBox->currentData().toString();
    QList<AuditTrail::Entry> entries;
    try {
        // On a database error entries stays empty, so the list is cleared rather than left showing
        // the previous result.
        entries = AuditTrail::list(m_services.db, filter);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    m_model->setEntries(std::move(entries));
    // The choices are read again after the query, so users who appear in new records show up in
    // the box.
    fillChoices();
    m_ui->countLabel->setText(QStringLiteral("共 %1 条").arg(m_model->rowCount()));
    // Selecting row 0 reaches showDetail through the currentRowChanged connection. With no rows
    // there is nothing to select, so the pane is cleared directly.
    if (m_model->rowCount() > 0)
        m_ui->recordView->selectRow(0);
    else
        showDetail(-1);
}

void AuditLogWindow::showDetail(int row)
{
    // Rows out of range, including the -1 used for no selection, clear the pane.
    if (row < 0 || row >= m_model->rowCount()) {
        m_ui->detailText->clear();
        return;
    }
    const AuditTrail::Entry &entry = m_model->entry(row);
    // The detail object is printed as indented JSON below a fixed header of time, user, desk,
    // action caption, record id and hash.
    const QString detail = QString::fromUtf8(QJsonDocument(entry.detailObject()).toJson(QJsonDocument::Indented));
    m_ui->detailText->setPlainText(QStringLiteral("时间：%1\n用户：%2\n机器：%3\n操作：%4\n记录号：%5\n校验值：%6\n\n")
                                       .arg(entry.at, entry.user, entry.desk, AuditTrail::captionOf(entry.action),
                                            QString::number(entry.id), entry.hash) +
                                   detail);
}

void AuditLogWindow::printList()
{
    if (m_model->rowCount() == 0) {
        m_services.messages.notice(this, QStringLiteral("没有可打印的数据."));
        return;
    }
    // The title uses the dates as the boxes show them, giving 操作日志(start至end).
    m_preview(this, *m_ui->recordView,
              QStringLiteral("操作日志(") + m_ui->fromDateBox->dateText() + QStringLiteral("至") +
                  m_ui->toDateBox->dateText() + u')');
}

void AuditLogWindow::exportList()
{
    GridExport(m_services.files, m_services.messages)
        .exportView(this, *m_ui->recordView, {}, QStringLiteral("操作日志"));
}

void AuditLogWindow::verifyChain()
{
    try {
        // verify reads the whole chain from the database. A failed result carries the first record
        // that disagrees with its neighbours, and the message reports it with the total count.
        const AuditTrail::Verification result = AuditTrail::verify(m_services.db);
        if (result.ok())
            m_services.messages.notice(this,
                                       QStringLiteral("操作日志完整，共 %1 条记录，未发现改动。").arg(result.entries));
        else
            m_services.messages.error(this,
                                      QStringLiteral("操作日志已被改动：第 %1 号记录与前后记录不符（共 %2 条记录）。")
                                          .arg(*result.firstBroken)
                                          .arg(result.entries));
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
}
