/*
 * Matches a chosen day's receipts of one payment method against a downloaded statement file and
 * shows the outcome in three grids. readStatement reads the file, gets the result from reconcile
 * and stores it in m_result. showResult turns m_result into grid rows, tab counts and the summary,
 * and governs the save button. Changing the day or method drops m_result, so the lists and the
 * save act on a result that belongs to the day and method shown. m_saved keeps one result from
 * being stored twice, and a new read resets it.
 */
#include "ui/statistics/ReconciliationWindow.h"

#include "ui_ReconciliationWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/statistics/ReconciliationStore.h"
#include "core/statistics/Statement.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>

namespace {

// Cells are enabled and selectable but not editable, so the lists cannot be typed over. Amounts
// are right-aligned.
QTableWidgetItem *cell(const QString &text, bool amount = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment((amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Each cell gets a new item, so old text does not linger in the rows kept. An empty list leaves
// the grid with no rows.
void fill(QTableWidget *grid, const QList<QStringList> &rows, const QList<int> &amountColumns)
{
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            grid->setItem(r, c, cell(rows.at(r).at(c), amountColumns.contains(c)));
    }
    grid->resizeColumnsToContents();
}

QString timeText(const StatementLine &line)
{
    return line.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The amount columns of each list, for the export.
const QList<int> matchedAmounts{2};
// Each index points at the 金额 header of its grid. fill and exportList both use these, so they must
// follow the header order set in the constructor.
const QList<int> withoutPaymentAmounts{2};
const QList<int> withoutReceiptAmounts{1};

} // namespace

ReconciliationWindow::ReconciliationWindow(Services services, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ReconciliationWindow>())
    , m_services(services)
{
    m_ui->setupUi(this);
    // The lambda captures this and lives in m_preview, so it never outlives the window.
    // setGridPreviewer can swap it.
    m_preview = [this](QWidget *owner, const QTableView &grid, const QString &title) {
        GridPrintPreview(m_services.printer).preview(owner, grid, {title}, 18);
    };
    m_ui->dateBox->setDate(m_services.clock.today());
    // The current text of this list goes to the store, the summary and the titles. Only methods
    // that have a statement are offered.
    m_ui->methodCombo->addItems(PaymentMethod::withStatement());
    m_ui->matchedGrid->setColumnCount(7);
    m_ui->matchedGrid->setHorizontalHeaderLabels(
        {QStringLiteral("小票号"), QStringLiteral("幼儿"), QStringLiteral("金额"), QStringLiteral("交易单号"),
         QStringLiteral("付款方"), QStringLiteral("交易时间"), QStringLiteral("匹配方式")});
    m_ui->withoutPaymentGrid->setColumnCount(4);
    m_ui->withoutPaymentGrid->setHorizontalHeaderLabels(
        {QStringLiteral("小票号"), QStringLiteral("幼儿"), QStringLiteral("金额"), QStringLiteral("收据上的交易单号")});
    m_ui->withoutReceiptGrid->setColumnCount(4);
    m_ui->withoutReceiptGrid->setHorizontalHeaderLabels(
        {QStringLiteral("交易单号"), QStringLiteral("金额"), QStringLiteral("付款方"), QStringLiteral("交易时间")});
    for (QTableWidget *grid : {m_ui->matchedGrid, m_ui->withoutPaymentGrid, m_ui->withoutReceiptGrid}) {
        grid->verticalHeader()->setDefaultSectionSize(24);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->horizontalHeader()->setStretchLastSection(true);
    }
    // There is nothing to save until a statement has been matched. showResult enables the button
    // afterwards.
    m_ui->saveButton->setEnabled(false);

    connect(m_ui->openButton, &QPushButton::clicked, this, &ReconciliationWindow::openStatement);
    connect(m_ui->printButton, &QPushButton::clicked, this, &ReconciliationWindow::printList);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &ReconciliationWindow::exportList);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &ReconciliationWindow::saveResult);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Another day or method makes the lists shown stale: they are cleared, the statement is opened again.
    const auto stale = [this] {
        // The file label is cleared too, so the window never names a file whose result is gone.
        // showResult then empties the grids, counts and summary.
        m_result.reset();
        m_ui->fileLabel->clear();
        showResult();
    };
    connect(m_ui->dateBox, &QDateEdit::dateChanged, this, stale);
    connect(m_ui->methodCombo, &QComboBox::currentIndexChanged, this, stale);
    resize(1000, 620);
}

ReconciliationWindow::~ReconciliationWindow() = default;

void ReconciliationWindow::openStatement()
{
    // The filter admits both upper- and lower-case extensions. Reading the chosen file is left to
    // readStatement.
    const QString path = m_services.files.openFile(
        this, QStringLiteral("打开对账单"), QStringLiteral("对账单|*.csv;*.txt;*.xls;*.xlsx;*.CSV;*.TXT;*.XLS;*.XLSX"));
    if (!path.isEmpty())
        readStatement(path);
}

bool ReconciliationWindow::readStatement(const QString &path)
{
    // Day and method are read once, before the loop, so a retry after the column prompt uses the
    // same ones.
    const QDate day = m_ui->dateBox->date();
    const QString method = m_ui->methodCombo->currentText();
    // Empty on the first attempt, so the reader looks for a header. After a headerMissing error it
    // holds the columns the clerk typed, and the loop tries again with them.
    std::optional<StatementColumns> mapping;
    // The loop ends only by return: on success, on any other error, on a cancelled prompt or on a
    // mapping that does not parse. A missing header after a mapping asks again.
    while (true) {
        try {
            WaitWindow wait(this); // closed when it goes out of scope, whatever happens
            wait.setText(QStringLiteral("正在读取对账单，请稍后"));
            wait.show();
            // Lets the wait window paint before the blocking read, while ignoring clicks and keys
            // meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const Statement statement = StatementReader::readFile(path, day, mapping);
            // The receipts come from the store for the same day and method. m_result changes only
            // once both reads and the matching have succeeded.
            m_result = reconcile(m_services.store.receipts(day, method), statement.lines);
            // A fresh result has not been stored yet, so showResult offers saving again.
            m_saved = false;
            m_ui->fileLabel->setText(QFileInfo(path).fileName());
            showResult();
            QString leftOut;
            // Example: a statement with 3 income lines of other dates and 2 outgoing or failed
            // lines adds a note naming 3 and 2. With both counts at zero, nothing is appended.
            if (statement.otherDays > 0 || statement.leftOut > 0)
                leftOut = QStringLiteral("（对账单中其他日期的收入 %1 笔、支出或未成功的交易 %2 笔未计入）")
                              .arg(statement.otherDays)
                              .arg(statement.leftOut);
            // The note is appended after showResult has just rewritten the summary, so it stays
            // until the next showResult.
            m_ui->summaryLabel->setText(m_ui->summaryLabel->text() + leftOut);
            return true;
        } catch (const StatementError &error) {
            // Only a missing header can be fixed by asking. Any other read error ends the attempt
            // with its message.
            if (!error.headerMissing()) {
                m_services.messages.error(this, error.text());
                return false;
            }
            QString typed;
            if (!m_services.messages.input(this, QStringLiteral("指定对账单的列"),
                                           error.text() +
                                               QStringLiteral("\n请输入交易时间、金额和交易单号所在的列号（从1数起，"
                                                              "以逗号分隔，交易单号可不填），例如 1,6,2："),
                                           typed))
                return false;
            // Example: typed 1,6,2 names the time, amount and reference columns. The parse gives a
            // StatementColumns, or nothing when the text is not usable.
            mapping = StatementReader::parseMapping(typed);
            if (!mapping) {
                m_services.messages.notice(this,
                                           QStringLiteral("列号“%1”无效，请输入如 1,6,2 的列号。").arg(typed.left(40)));
                return false;
            }
        } catch (const DatabaseError &error) {
            m_services.messages.error(this, error.text());
            return false;
        }
    }
}

void ReconciliationWindow::showResult()
{
    QList<QStringList> matched;
    QList<QStringList> withoutPayment;
    QList<QStringList> withoutReceipt;
    // Without a result all three lists stay empty, so the grids clear and every tab shows zero.
    if (m_result) {
        for (const MatchedPayment &match : m_result->matched)
            matched.append({match.receipt.receiptNumber, match.receipt.childName, match.line.amount.toString(),
                            match.line.reference, match.line.payer, timeText(match.line), match.byText()});
        for (const ReceiptToMatch &receipt : m_result->receiptsWithoutPayment)
            withoutPayment.append(
                {receipt.receiptNumber, receipt.childName, receipt.amount.toString(), receipt.reference});
        for (const StatementLine &line : m_result->paymentsWithoutReceipt)
            withoutReceipt.append({line.reference, line.amount.toString(), line.payer, timeText(line)});
    }
    fill(m_ui->matchedGrid, matched, matchedAmounts);
    fill(m_ui->withoutPaymentGrid, withoutPayment, withoutPaymentAmounts);
    fill(m_ui->withoutReceiptGrid, withoutReceipt, withoutReceiptAmounts);
    // Tabs 0, 1 and 2 are taken to hold the matched, without-payment and without-receipt grids.
    // currentGrid, listTitle and exportList rely on the same order.
    m_ui->listTabs->setTabText(0, QStringLiteral("已匹配（%1）").arg(matched.size()));
    m_ui->listTabs->setTabText(1, QStringLiteral("未到账（%1）").arg(withoutPayment.size()));
    m_ui->listTabs->setTabText(2, QStringLiteral("未开收据（%1）").arg(withoutReceipt.size()));
    m_ui->summaryLabel->setText(m_result ? m_ui->dateBox->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                                               m_ui->methodCombo->currentText() + QStringLiteral("：") +
                                               m_result->summaryText()
                                         : QStringLiteral("请打开对账单。"));
    m_ui->saveButton->setEnabled(m_result.has_value() && !m_saved);
}

QTableWidget *ReconciliationWindow::currentGrid() const
{
    // Any index other than 1 or 2 falls back to the matched grid.
    switch (m_ui->listTabs->currentIndex()) {
    case 1:
        return m_ui->withoutPaymentGrid;
    case 2:
        return m_ui->withoutReceiptGrid;
    default:
        return m_ui->matchedGrid;
    }
}

QString ReconciliationWindow::listTitle() const
{
    // names.value gives an empty string for an index outside the list rather than failing.
    static const QStringList names{QStringLiteral("已匹配"), QStringLiteral("未到账"), QStringLiteral("未开收据")};
    // Day, method, 对账, the tab's name and 表 run together with no separator between them.
    return m_ui->dateBox->date().toString(QStringLiteral("yyyy-MM-dd")) + m_ui->methodCombo->currentText() +
           QStringLiteral("对账") + names.value(m_ui->listTabs->currentIndex()) + QStringLiteral("表");
}

void ReconciliationWindow::printList()
{
    // An empty list is refused before the preview opens. exportList makes no such check here.
    if (currentGrid()->rowCount() == 0) {
        m_services.messages.notice(this, QStringLiteral("没有可打印的数据."));
        return;
    }
    m_preview(this, *currentGrid(), listTitle());
}

void ReconciliationWindow::exportList()
{
    const int tab = m_ui->listTabs->currentIndex();
    // Picks the amount columns by the same tab order as currentGrid, so they match the grid being
    // exported.
    const QList<int> &amounts = tab == 1 ? withoutPaymentAmounts : tab == 2 ? withoutReceiptAmounts : matchedAmounts;
    GridExport(m_services.files, m_services.messages).exportView(this, *currentGrid(), amounts, listTitle());
}

void ReconciliationWindow::saveResult()
{
    // Guards against storing the same result twice. The button is disabled as well, but saveResult
    // is public and can be called directly.
    if (!m_result || m_saved)
        return;
    try {
        // Day and method are read from the controls. They still match m_result, because changing
        // either clears it.
        m_services.store.save(m_ui->dateBox->date(), m_ui->methodCombo->currentText(), *m_result, QString());
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
        return;
    }
    // m_saved is set only after the store succeeded, so a failed save can be retried.
    m_saved = true;
    m_ui->saveButton->setEnabled(false);
    m_services.messages.info(this, QStringLiteral("对账结果已保存。"));
}
