/*
 * Lists the children of a chosen grade or class who owe for the current month, and mails each of
 * them a reminder. A click in the class tree runs fill, which queries ArrearsList and writes one
 * row per child, with the e-mail address in a hidden last column. sendReminders later builds its
 * messages from those row texts. The sending runs on a QThread that posts each result back to the
 * GUI thread as a queued call, and remindersDone, posted last, deletes the thread and shows the
 * summary. A non-null m_thread marks a run in progress, and m_stop is shared with the thread so
 * the destructor can halt it.
 */
#include "ui/fees/ArrearsQueryWindow.h"

#include "ui_ArrearsQueryWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/ArrearsList.h"
#include "core/fees/PaymentMail.h"
#include "core/mail/MailSession.h"
#include "core/shell/Settings.h"
#include "ui/children/ChildTree.h"
#include "ui/fees/GradeClassTree.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QThread>

#include <algorithm>

namespace {

const QString widthSection = QStringLiteral("grid_qfmx");
const QStringList headings{QStringLiteral("序    号"),
                           QStringLiteral("姓    名"),
                           QStringLiteral("考勤天数"),
                           QStringLiteral("欠费总额"),
                           QStringLiteral("欠费明细"),
                           QStringLiteral("催费邮件发送情况"),
                           QString()};
// Indices into `headings`; Email is the unlabelled last column.
enum Column { Number, Name, Days, Total, Detail, Result, Email };

} // namespace

ArrearsQueryWindow::ArrearsQueryWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ArrearsQueryWindow>())
    , m_services(services)
    , m_children(services.db)
{
    m_ui->setupUi(this);
    // Index 1 is the splitter's second pane, which takes any extra width.
    m_ui->splitter->setStretchFactor(1, 1);
    m_ui->mailProgress->hide();
    QTableWidget &grid = *m_ui->arrearsGrid;
    grid.setColumnCount(int(headings.size()));
    grid.setHorizontalHeaderLabels(headings);
    // Widths are applied before the resize signal is connected, so these first settings are never
    // saved.
    applyColumnWidths();
    connect(grid.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { columnResized(column, width); });
    connect(m_ui->classTree, &QTreeWidget::itemClicked, this, &ArrearsQueryWindow::treeItemClicked);
    connect(m_ui->printButton, &QToolButton::clicked, this, &ArrearsQueryWindow::printGrid);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &ArrearsQueryWindow::exportGrid);
    connect(m_ui->mailButton, &QToolButton::clicked, this, &ArrearsQueryWindow::sendReminders);
    connect(m_ui->backButton, &QToolButton::clicked, this, &ArrearsQueryWindow::back);
}

ArrearsQueryWindow::~ArrearsQueryWindow()
{
    // The thread reads the flag only between messages, so the wait lasts until the message in
    // flight is done. The thread holds its own copy of the shared flag.
    if (m_thread) {
        *m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
}

QTreeWidget *ArrearsQueryWindow::tree() const
{
    return m_ui->classTree;
}

QTableWidget *ArrearsQueryWindow::grid() const
{
    return m_ui->arrearsGrid;
}

void ArrearsQueryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The tree is rebuilt each time the window is shown, so grades and classes changed elsewhere
    // appear.
    loadClassTree();
}

void ArrearsQueryWindow::loadClassTree()
{
    GradeClassTree::load(*m_ui->classTree, m_children, m_services.messages);
}

void ArrearsQueryWindow::applyColumnWidths()
{
    // Set while code applies widths, so columnResized does not store them as the clerk's choice.
    m_applyingWidths = true;
    QTableWidget &grid = *m_ui->arrearsGrid;
    for (int column = Number; column <= Result; ++column) {
        // -1 means no width is stored for this column.
        const int stored = m_services.settings.gridColumnWidth(widthSection, column, -1);
        if (stored > 0) {
            grid.setColumnWidth(column, stored);
        } else if (column <= Total) {
            // No width kept yet: 50, or wide enough for what the column shows.
            grid.resizeColumnToContents(column);
            grid.setColumnWidth(column, std::max(50, grid.columnWidth(column)));
        } else if (column == Result) {
            // Wide enough for its heading and its longest outcome.
            grid.setColumnWidth(column,
                                std::max(grid.horizontalHeader()->sectionSizeHint(column),
                                         grid.fontMetrics().horizontalAdvance(QStringLiteral("未登记电子邮件地址")) + 16));
        }
    }
    // The detail takes the room the others leave, so the results of the reminders stay in view (at 1366x768
    // too); a width the clerk set is kept.
    if (m_services.settings.gridColumnWidth(widthSection, Detail, -1) <= 0) {
        int others = 0;
        for (int column = Number; column <= Result; ++column)
            others += column == Detail ? 0 : grid.columnWidth(column);
        // The vertical scroll bar is counted in before the rows make it appear.
        const int room = grid.maximumViewportSize().width() - grid.verticalScrollBar()->sizeHint().width() - others;
        grid.resizeColumnToContents(Detail);
        // std::max keeps the clamp's lower bound at or below its upper bound. With a 1000-wide
        // viewport, a 17-wide scroll bar and 500 for the other columns, room is 483. Contents 700
        // wide then give 483, and contents 100 wide give 240. A room below 240 still gives 240.
        grid.setColumnWidth(Detail, std::clamp(grid.columnWidth(Detail), 240, std::max(240, room)));
    }
    // The address column is never shown.
    grid.setColumnHidden(Email, true);
    m_applyingWidths = false;
}

void ArrearsQueryWindow::columnResized(int column, int width)
{
    // Only a real resize of a shown column is kept, and each one is saved at once.
    if (m_applyingWidths || column >= Email || width <= 0)
        return;
    m_services.settings.setGridColumnWidth(widthSection, column, width);
    m_services.settings.save();
}

void ArrearsQueryWindow::treeItemClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // A grade node stands for the whole grade named by its text; any other node is read as a
    // class.
    fill(GradeClassTree::isGrade(item) ? ChildGroup::wholeGrade(item->text(0))
                                       : ChildGroup::of(ChildTree::classOf(*item)));
}

void ArrearsQueryWindow::fill(const ChildGroup &group)
{
    // The wait window lives on the stack, so it closes both on the error return and at the normal
    // end.
    WaitWindow wait(window());
    wait.setText(QStringLiteral("欠费数据统计中，请稍后"));
    wait.show();
    QList<ArrearsRow> rows;
    try {
        ArrearsList list(m_services.db, m_services.settings.feeSettings());
        rows = list.owingChildren(group, m_services.clock.today());
    } catch (const DatabaseError &error) {
        m_services.messages.inform(this, QStringLiteral("错识信息提示！"), error.text(),
                                   MessageService::Icon::Critical);
        // On a database error the grid keeps its earlier rows.
        return;
    }
    QTableWidget &grid = *m_ui->arrearsGrid;
    grid.setUpdatesEnabled(false);
    grid.clearContents();
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const ArrearsRow &row = rows.at(r);
        const QStringList texts{
            QString::number(r + 1), row.childName, row.days, row.total, row.detail, QString(), row.email};
        for (int c = 0; c < texts.size(); ++c)
            grid.setItem(r, c, new QTableWidgetItem(texts.at(c)));
        // A long detail is cut at the column's edge; the whole of it shows under the mouse.
        grid.item(r, Detail)->setToolTip(row.detail.trimmed());
    }
    // Widths are applied again because the new contents change what fits.
    applyColumnWidths();
    grid.setUpdatesEnabled(true);
}

QString ArrearsQueryWindow::printTitle() const
{
    const QTreeWidgetItem *node = m_ui->classTree->currentItem();
    // The title is the kindergarten name, the current tree node's text (nothing if no node is
    // current), the current year and month, and then the title words.
    return m_services.settings.kindergartenName() + (node ? node->text(0) : QString()) +
           m_services.clock.today().toString(QStringLiteral("yyyy年M月")) + QStringLiteral("欠费明细表");
}

void ArrearsQueryWindow::printGrid()
{
    GridPrintPreview(m_services.printer).preview(this, *m_ui->arrearsGrid, {printTitle()}, 18);
}

void ArrearsQueryWindow::exportGrid()
{
    GridExport(m_services.files, m_services.messages).exportView(this, *m_ui->arrearsGrid);
}

void ArrearsQueryWindow::setResult(int row, const QString &text, bool failed)
{
    QTableWidget &grid = *m_ui->arrearsGrid;
    // Rows beyond the grid's end are ignored.
    if (row >= grid.rowCount())
        return;
    auto *item = new QTableWidgetItem(text);
    // A failed outcome is drawn in red.
    if (failed)
        item->setForeground(QColor(0xd0, 0, 0));
    grid.setItem(row, Result, item);
}

void ArrearsQueryWindow::setSending(bool sending)
{
    // The grid is not refilled while its rows wait for their outcome, and nothing is sent twice.
    m_ui->classTree->setEnabled(!sending);
    m_ui->mailButton->setEnabled(!sending);
    m_ui->mailProgress->setVisible(sending);
}

void ArrearsQueryWindow::sendReminders()
{
    // Only one run at a time: a click while sending does nothing.
    if (m_thread)
        return;
    Settings &settings = m_services.settings;
    // The settings are reread so that an account just entered in the settings is used.
    settings.loadSettings();
    const QString missing =
        ArrearsList::missingAccount(settings.emailUser(), settings.emailPassword(), settings.emailServer());
    if (!missing.isEmpty()) {
        m_services.messages.inform(this, QStringLiteral("错误提示"), missing, MessageService::Icon::Critical);
        return;
    }
    bool portIsNumber = false;
    const QString portText = settings.emailPortText().trimmed();
    const int port = portText.toInt(&portIsNumber);
    // The port must be a whole number from 1 to 65535, so "25a", "0" and "70000" are all refused
    // before anything is sent.
    if (!portIsNumber || port <= 0 || port > 65535) {
        m_services.messages.inform(this, QStringLiteral("error"),
                                   QStringLiteral("邮件服务器端口不是有效的数字：") + portText,
                                   MessageService::Icon::Critical);
        return;
    }
    MailServer server = PaymentMail::mailServer(settings);
    server.port = port;
    const QString sender = PaymentMail::sender(settings);
    const QDateTime now = m_services.clock.now();

    struct Job
    {
        int row;
        MailMessage message;
    };
    QList<Job> jobs;
    QTableWidget &grid = *m_ui->arrearsGrid;
    // The counts start afresh for each run.
    m_outcome = {};
    for (int r = 0; r < grid.rowCount(); ++r) {
        const auto text = [&grid, r](int column) {
            return grid.item(r, column) ? grid.item(r, column)->text() : QString();
        };
        // Rows without any address are marked and counted here, and are never queued.
        if (PaymentMail::recipients(text(Email)).isEmpty()) {
            setResult(r, QStringLiteral("未登记电子邮件地址"), true);
            ++m_outcome.withoutAddress;
            continue;
        }
        // The reminder is built from the row as shown; the running-number field is left empty.
        const ArrearsRow row{QString(), text(Name), text(Days), text(Total), text(Detail), text(Email)};
        jobs.append({r, ArrearsList::reminder(row, sender, now)});
    }
    // The outcome column is what the clerk now reads.
    if (grid.rowCount() > 0)
        grid.scrollTo(grid.model()->index(0, Result));
    // With no message to send, the summary appears only if the grid has rows, so an empty grid
    // gives no box.
    if (jobs.isEmpty()) {
        if (grid.rowCount() > 0)
            m_services.messages.inform(this, QStringLiteral("信息提示"), m_outcome.summary());
        return;
    }

    m_failures.clear();
    m_ui->mailProgress->setRange(0, int(jobs.size()));
    m_ui->mailProgress->setValue(0);
    setSending(true);
    // Each run gets a fresh flag. The lambda keeps its own shared copy, so the flag stays alive
    // even if the window replaces m_stop.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    auto stop = m_stop;
    // The lambda takes copies of the server and the jobs. The grid and the counters are touched
    // only inside the queued calls, which run on the GUI thread.
    m_thread = QThread::create([this, server, jobs, stop] {
        MailSession session(server);
        const QString loginError = session.open();
        // A failed login ends the run before any message is sent; the rows with addresses keep an
        // empty result.
        if (!loginError.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this, loginError] { remindersDone(true, loginError); }, Qt::QueuedConnection);
            return;
        }
        for (const Job &job : jobs) {
            // The stop flag is checked before each message, so a stop still lets the current
            // message finish.
            if (*stop)
                break;
            const QString error = session.send(job.message);
            const int row = job.row;
            QMetaObject::invokeMethod(
                this,
                [this, row, error] {
                    setResult(row,
                              error.isEmpty() ? QStringLiteral("催费邮件发送成功") : QStringLiteral("催费邮件发送失败"),
                              !error.isEmpty());
                    ++(error.isEmpty() ? m_outcome.sent : m_outcome.failed);
                    if (!error.isEmpty()) {
                        const QTableWidgetItem *name = m_ui->arrearsGrid->item(row, Name);
                        m_failures << (name ? name->text() : QString()) + QStringLiteral("：") + error;
                    }
                    m_ui->mailProgress->setValue(m_ui->mailProgress->value() + 1);
                },
                Qt::QueuedConnection);
        }
        // This call is posted after every row's queued result, so when remindersDone runs, the
        // counts and failures are complete.
        QMetaObject::invokeMethod(
            this, [this] { remindersDone(false, QString()); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void ArrearsQueryWindow::remindersDone(bool loginFailed, const QString &loginError)
{
    // By this point the thread has posted its last call, so the wait is short. Clearing m_thread
    // makes isSending false and lets sendReminders start again.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    setSending(false);
    if (loginFailed) {
        m_services.messages.inform(this, QStringLiteral("错误"), QStringLiteral("登录邮件服务器失败！\n") + loginError,
                                   MessageService::Icon::Critical);
        return;
    }
    // One box when all is done: the counts, and why each failed row failed.
    if (m_failures.isEmpty())
        m_services.messages.inform(this, QStringLiteral("信息提示"), m_outcome.summary());
    else
        m_services.messages.inform(this, QStringLiteral("error"),
                                   m_outcome.summary() + QStringLiteral("\n\n") + m_failures.join(u'\n'),
                                   MessageService::Icon::Critical);
}

bool ArrearsQueryWindow::waitForReminders(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Events must be processed so that the queued results and remindersDone can run; without them
    // m_thread would not clear.
    while (m_thread && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !m_thread;
}
