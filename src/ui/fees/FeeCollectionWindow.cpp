/*
 * The fee collection desk. A quick search lists children, and selecting one calculates a fee sheet
 * into the detail grid, lists this year's receipts and shows the months still owed. Ticking lines
 * or typing cash recomputes the due, received and change boxes through sumTicked and updateChange.
 * pay builds a Payment from the ticked lines and stores it, then announces it, prints the receipt,
 * reads the child again and can mail the statement on a worker thread. The shown sheet is held in
 * m_sheetChild, m_billingDate, m_broughtForward, m_lines and m_reduction, which every payment and
 * arrears action reads.
 */
#include "ui/fees/FeeCollectionWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/FeeRules.h"
#include "core/fees/OpeningBalance.h"
#include "core/fees/PaymentMail.h"
#include "core/fees/PaymentMethod.h"
#include "core/fees/SpokenAmount.h"
#include "core/shell/DateHelpers.h"
#include "core/shell/SerialNumbers.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/SharedQueries.h"
#include "ui/fees/ChildSearchModel.h"
#include "ui/fees/MoneyBox.h"
#include "ui/fees/PaymentMethodChoice.h"
#include "ui/platform/CentredTickDelegate.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ScaledFont.h"
#include "ui/shell/IdentityCheckDialog.h"
#include "ui/shell/ShellServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column indexes of the detail grid; DetailColumns is their count, used to size the grid and to
// loop over every cell of a row.
enum DetailColumn { DetailRowNumber, DetailItem, DetailCycle, DetailAmount, DetailTick, DetailColumns };
// Column indexes of the receipts grid. ReceiptActions must stay last: the width fitting widens the
// columns from ReceiptNumber up to ReceiptActions and lets the last one stretch.
enum ReceiptColumn {
    ReceiptRowNumber,
    ReceiptNumber,
    ReceiptAmount,
    ReceiptDate,
    ReceiptMonth,
    ReceiptMethod,
    ReceiptActions,
    ReceiptColumns
};

// A line whose item text contains this word gets an editable amount cell, and is ticked only by an
// amount above zero.
const QString otherWord = QStringLiteral("其它");

// The amount cell of an "其它" line takes a floating-point number.
class AmountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator takes values from -1e9 to 1e9 with at most two decimals, in standard notation
    // and the C locale, so the decimal point is always '.'. It is parented to the editor and dies
    // with it.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        auto *validator = new QDoubleValidator(-1e9, 1e9, 2, editor);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        editor->setValidator(validator);
        return editor;
    }
};

// Cells made here are not editable. renderDetail adds ItemIsEditable back only to the amount cell
// of "其它" lines.
QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Each anchor's href is an action string; linkActivated hands it to receiptLinkClicked or
// arrearsLinkClicked, which parse it.
QLabel *linkCell(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

// Editing is switched off here, so a grid that must be edited turns its edit triggers back on
// after this call.
void prepareGrid(QTableWidget *grid)
{
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(30);
}

QLabel *boxLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(scaledFont(label, 1.3));
    return label;
}

} // namespace

// m_printing is built from m_receiptPrinter, so m_receiptPrinter must be constructed first, which
// C++ decides by the order of declaration, not by this list.
FeeCollectionWindow::FeeCollectionWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_db(services.db)
    , m_settings(services.settings)
    , m_clock(services.clock)
    , m_session(services.session)
    , m_messages(services.messages)
    , m_shell(services.shell)
    , m_makeMailer(std::move(services.makeMailer))
    , m_store(services.db, services.clock)
    , m_receiptPrinter(services.db, services.settings, services.clock)
    , m_printing(m_receiptPrinter, services.printer, services.messages)
    , m_announcer(std::make_unique<Announcer>(std::move(services.voicePlayer)))
{
    // A default factory is put in place so sendEmail can always call m_makeMailer.
    if (!m_makeMailer)
        m_makeMailer = [](const MailServer &server) {
            return std::make_unique<Mailer>(server);
        };
    setObjectName(QStringLiteral("FeeCollectionWindow"));
    setWindowTitle(QStringLiteral("收费管理"));
    buildWindow();
}

// Waits without limit for every mail thread before deleting them, since a QThread must not be
// destroyed while it runs. Threads that have finished but whose finished handler has not yet run
// are deleted here too.
FeeCollectionWindow::~FeeCollectionWindow()
{
    waitForMail(-1);
    qDeleteAll(m_mailThreads);
    m_announcer->stop();
}

// Builds every widget of the window. m_search is created here and then moved into the toolbar by
// buildToolbar; the toolbar sits above a body split 11:9 between the left and right columns.
void FeeCollectionWindow::buildWindow()
{
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchEdit"));
    m_search->setToolTip(QStringLiteral("请输入幼儿姓名首字母快速查找幼儿"));
    m_search->setPlaceholderText(QStringLiteral("输入幼儿姓名或首字母查找 "));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(30);
    // Every edit reruns the search and selects the first match.
    connect(m_search, &QLineEdit::textChanged, this, &FeeCollectionWindow::quickSearch);
    // Enter takes the first child found and moves the focus to the amount entry.
    connect(m_search, &QLineEdit::returnPressed, this, &FeeCollectionWindow::takeFirstChild);

    m_children = new ChildSearchModel(this);
    m_childGrid = new QTableView(this);
    m_childGrid->setObjectName(QStringLiteral("childGrid"));
    m_childGrid->setToolTip(QStringLiteral("查询到的幼儿列表"));
    m_childGrid->setModel(m_children);
    m_childGrid->verticalHeader()->hide();
    m_childGrid->verticalHeader()->setDefaultSectionSize(28);
    m_childGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_childGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_childGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_childGrid->setAlternatingRowColors(true);
    m_childGrid->horizontalHeader()->setStretchLastSection(true);
    connect(m_childGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // m_listing is true while refreshChild refills the model, so moving the current
                // row there selects nothing; refreshChild then selects once itself.
                if (!m_listing && current.isValid())
                    selectChild(current.row());
            });
    // A click on the child already selected starts that child afresh: cash cleared, lines, receipts and arrears
    // read again.
    m_childGrid->viewport()->installEventFilter(this);
    // A click on a different row was already handled by currentRowChanged, and m_rowBeforePress
    // differs for it, so no child is selected twice.
    connect(m_childGrid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() == m_rowBeforePress)
            selectChild(index.row());
    });

    m_receiptsBox = new QGroupBox(QStringLiteral("历次缴费记录"), this);
    m_receiptsBox->setObjectName(QStringLiteral("receiptsBox"));
    m_receiptsGrid = new QTableWidget(m_receiptsBox);
    m_receiptsGrid->setObjectName(QStringLiteral("receiptsGrid"));
    prepareGrid(m_receiptsGrid);
    m_receiptsFooter = new QLabel(m_receiptsBox);
    m_receiptsFooter->setObjectName(QStringLiteral("receiptsFooter"));
    m_receiptsFooter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *receiptsLayout = new QVBoxLayout(m_receiptsBox);
    receiptsLayout->addWidget(m_receiptsGrid);
    receiptsLayout->addWidget(m_receiptsFooter);

    m_detailBox = new QGroupBox(QStringLiteral("本次缴费详情"), this);
    m_detailBox->setObjectName(QStringLiteral("detailBox"));
    m_detailGrid = new QTableWidget(0, DetailColumns, m_detailBox);
    m_detailGrid->setObjectName(QStringLiteral("detailGrid"));
    m_detailGrid->setToolTip(QStringLiteral("缴费详单"));
    prepareGrid(m_detailGrid);
    // Only items that carry ItemIsEditable, which are the amount cells of "其它" lines, actually
    // open an editor.
    m_detailGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::AnyKeyPressed);
    m_detailGrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费项目"),
                                             QStringLiteral("收费周期"), QStringLiteral("收费金额"),
                                             QStringLiteral("是否收取")});
    m_detailGrid->setItemDelegateForColumn(DetailAmount, new AmountDelegate(m_detailGrid));
    m_detailGrid->setItemDelegateForColumn(DetailTick, new CentredTickDelegate(m_detailGrid));
    // The item column takes the room the others leave, so the tick column is always in sight.
    m_detailGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_detailGrid->horizontalHeader()->setSectionResizeMode(DetailItem, QHeaderView::Stretch);
    // Both tick changes and amount edits arrive here. renderDetail blocks the grid's signals, so
    // its own writes do not call back.
    connect(m_detailGrid, &QTableWidget::itemChanged, this, &FeeCollectionWindow::detailItemChanged);
    connect(m_detailGrid, &QTableWidget::cellClicked, this, &FeeCollectionWindow::detailCellClicked);
    auto *detailLayout = new QVBoxLayout(m_detailBox);
    detailLayout->addWidget(m_detailGrid);

    m_arrearsBox = new QGroupBox(QStringLiteral("欠费情况"), this);
    m_arrearsBox->setObjectName(QStringLiteral("arrearsBox"));
    // Two columns: the month owed and its action links.
    m_arrearsGrid = new QTableWidget(0, 2, m_arrearsBox);
    m_arrearsGrid->setObjectName(QStringLiteral("arrearsGrid"));
    prepareGrid(m_arrearsGrid);
    m_arrearsGrid->setHorizontalHeaderLabels({QStringLiteral("欠费年月"), QStringLiteral("操    作")});
    m_arrearsGrid->setColumnWidth(0, 100);
    m_arrearsGrid->horizontalHeader()->setStretchLastSection(true);
    auto *arrearsLayout = new QVBoxLayout(m_arrearsBox);
    arrearsLayout->addWidget(m_arrearsGrid);
    // Hidden when nothing is owed, but its room is kept: the payment buttons never move under the mouse.
    QSizePolicy arrearsPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    arrearsPolicy.setRetainSizeWhenHidden(true);
    m_arrearsBox->setSizePolicy(arrearsPolicy);
    m_arrearsBox->hide();

    // Left: finding the child and what it paid this year; right: this payment and the months still owed.
    auto *left = new QVBoxLayout;
    left->addWidget(m_childGrid, 3);
    left->addWidget(m_receiptsBox, 2);
    auto *right = new QVBoxLayout;
    right->addWidget(m_detailBox, 1);
    right->addWidget(buildPaymentPanel());
    right->addWidget(m_arrearsBox);
    // With the fixed height and the retained size, the right column's layout is the same whether
    // or not the box is shown.
    m_arrearsBox->setFixedHeight(170);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 11);
    body->addLayout(right, 9);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(buildToolbar());
    layout->addLayout(body, 1);
}

// Each tool button docks its named window through openToolWindow. The entry with no window name
// closes this window instead.
QWidget *FeeCollectionWindow::buildToolbar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *searchLabel = new QLabel(QStringLiteral("快速查找："), bar);
    layout->addWidget(searchLabel);
    m_search->setParent(bar);
    m_search->setMinimumWidth(260);
    layout->addWidget(m_search);
    layout->addStretch();
    struct Tool
    {
        const char *name;
        const char *caption;
        const char *hint;
        const char *window;
    };
    const Tool tools[] = {
        {"arrearsButton", "欠费明细", "查看本月欠费幼儿", "ArrearsQueryWindow"},
        {"depositsButton", "押金管理", "", "DepositListWindow"},
        {"takingsButton", "收费统计", "", "TakingsWindow"},
        {"temporaryReceiptsButton", "临时收据", "", "TemporaryReceiptBookWindow"},
        {"backButton", "返回", "", ""},
    };
    for (const Tool &tool : tools) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QLatin1String(tool.name));
        button->setText(QString::fromUtf8(tool.caption));
        button->setToolTip(QString::fromUtf8(tool.hint));
        button->setMinimumSize(84, 30);
        button->setCursor(Qt::PointingHandCursor);
        layout->addWidget(button);
        const QString window = QLatin1String(tool.window);
        if (window.isEmpty())
            connect(button, &QToolButton::clicked, this, &QWidget::close);
        else
            connect(button, &QToolButton::clicked, this, [this, window] { openToolWindow(window); });
    }
    return bar;
}

// Builds the four money boxes (only the cash box is editable), the method choice, the two option
// ticks and the two pay buttons. It wires cash and due changes to updateChange.
QWidget *FeeCollectionWindow::buildPaymentPanel()
{
    auto *panel = new QWidget(this);
    auto makeBox = [panel](const char *name, bool readOnly) {
        auto *box = new MoneyBox(panel);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(readOnly);
        box->setFont(scaledFont(box, 1.7, true));
        box->setMinimumHeight(44);
        return box;
    };
    m_cashBox = makeBox("cashBox", false);
    m_dueBox = makeBox("dueBox", true);
    m_dueBox->setToolTip(QStringLiteral("本月应缴费金额"));
    m_receivedBox = makeBox("receivedBox", true);
    m_receivedBox->setToolTip(QStringLiteral("实收金额"));
    m_changeBox = makeBox("changeBox", true);
    // ClickFocus keeps the read-only boxes out of the Tab order.
    for (MoneyBox *box : {m_dueBox, m_receivedBox, m_changeBox})
        box->setFocusPolicy(Qt::ClickFocus);
    m_dueBox->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
    m_changeBox->setStyleSheet(QStringLiteral("color: #c01c28;"));

    auto *boxes = new QGridLayout;
    boxes->setVerticalSpacing(6);
    boxes->setHorizontalSpacing(8);
    const std::pair<const char *, MoneyBox *> cells[] = {
        {"应收", m_dueBox}, {"现金", m_cashBox}, {"实收", m_receivedBox}, {"找零", m_changeBox}};
    int cell = 0;
    for (const auto &[caption, box] : cells) {
        // The amount due and the reason it may be too small share a column: the boxes stay below each other.
        const int row = cell / 2 == 0 ? 0 : 2;
        boxes->addWidget(boxLabel(QString::fromUtf8(caption), panel), row, (cell % 2) * 2);
        boxes->addWidget(box, row, (cell % 2) * 2 + 1);
        ++cell;
    }
    // No attendance figure for last month: the rules charge the meals as 0 days (or the childcare in full); the
    // clerk sees why before taking the money.
    m_attendanceMissingLabel = new QLabel(QStringLiteral("上月出勤未录入"), panel);
    m_attendanceMissingLabel->setObjectName(QStringLiteral("attendanceMissingLabel"));
    m_attendanceMissingLabel->setToolTip(
        QStringLiteral("该幼儿上月的出勤天数尚未录入，本月费用按0计算；请先在幼儿考勤中录入。"));
    m_attendanceMissingLabel->setStyleSheet(QStringLiteral("color: #c01c28; font-weight: bold;"));
    QSizePolicy missingPolicy = m_attendanceMissingLabel->sizePolicy();
    missingPolicy.setRetainSizeWhenHidden(true);
    m_attendanceMissingLabel->setSizePolicy(missingPolicy);
    m_attendanceMissingLabel->hide();
    // The label sits in row 1 under the due box. Its retained size keeps that row's height, so the
    // lower boxes never shift when it appears.
    boxes->addWidget(m_attendanceMissingLabel, 1, 1);

    // The method: F5 … F9 anywhere in the window, or the mouse. 微信, 支付宝 and 银行转账 take the amount due
    // exactly (no cash typed, no change) and an optional reference.
    m_methodChoice = new PaymentMethodChoice(panel);
    m_methodChoice->setObjectName(QStringLiteral("methodChoice"));
    m_methodChoice->addShortcuts(this);
    connect(m_methodChoice, &PaymentMethodChoice::methodChanged, this, &FeeCollectionWindow::methodChanged);
    // Enter in the reference field pays and prints, as Enter in the cash box does.
    connect(m_methodChoice->referenceEdit(), &QLineEdit::returnPressed, this, &FeeCollectionWindow::payAndPrint);
    auto *ticks = new QHBoxLayout;

    m_voiceCheck = new QCheckBox(QStringLiteral("开启语音提示"), panel);
    m_voiceCheck->setObjectName(QStringLiteral("voiceCheck"));
    m_voiceCheck->setChecked(true);
    m_hideItemsCheck = new QCheckBox(QStringLiteral("隐藏收费项目"), panel);
    m_hideItemsCheck->setObjectName(QStringLiteral("hideItemsCheck"));
    m_hideItemsCheck->setChecked(true);
    // clicked fires only on the user's own toggles, and each one rehides, re-sorts and redraws the
    // lines.
    connect(m_hideItemsCheck, &QCheckBox::clicked, this, &FeeCollectionWindow::hideUntickedLines);

    auto makeButton = [panel](const char *name, const QString &caption, const char *hint) {
        auto *button = new QPushButton(caption, panel);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(QString::fromUtf8(hint));
        button->setMinimumHeight(44);
        button->setFont(scaledFont(button, 1.2, true));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    QPushButton *printButton = makeButton("payAndPrintButton", QStringLiteral("缴费+打印"), "确认缴费并打印小票");
    QPushButton *mailButton =
        makeButton("payAndMailButton", QStringLiteral(" 缴费+电邮"), "确认缴费、打印小票并电邮缴费单");
    connect(printButton, &QPushButton::clicked, this, &FeeCollectionWindow::payAndPrint);
    connect(mailButton, &QPushButton::clicked, this, &FeeCollectionWindow::payAndMail);

    ticks->addWidget(m_voiceCheck);
    ticks->addWidget(m_hideItemsCheck);
    ticks->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(printButton);
    buttons->addWidget(mailButton);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addLayout(boxes);
    layout->addWidget(m_methodChoice);
    layout->addLayout(ticks);
    layout->addLayout(buttons);

    connect(m_cashBox, &MoneyBox::valueChanged, this, &FeeCollectionWindow::updateChange);
    // Search, Enter, type the cash, Enter: paid and printed without the mouse.
    connect(m_cashBox, &QLineEdit::returnPressed, this, &FeeCollectionWindow::payAndPrint);
    // A new due amount refreshes the tooltip and recomputes the change against the cash already
    // typed.
    connect(m_dueBox, &MoneyBox::valueChanged, this, [this] {
        m_dueBox->setToolTip(QStringLiteral("应收金额：") + m_dueBox->text());
        updateChange();
    });
    connect(m_receivedBox, &MoneyBox::valueChanged, this,
            [this] { m_receivedBox->setToolTip(QStringLiteral("实收金额：") + m_receivedBox->text()); });
    return panel;
}

// Only a show the program makes, and only the first one, starts the search. Shows coming from the
// window system do nothing here.
void FeeCollectionWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first showing runs the quick search; later ones come through shownAgain (the navigation entry).
    if (!event->spontaneous() && !m_shownOnce) {
        m_shownOnce = true;
        shownAgain();
    }
}

void FeeCollectionWindow::shownAgain()
{
    quickSearch();
    // The clerk starts typing initials at once.
    m_search->setFocus();
}

// The press arrives before the view moves its current index, so the row stored here is the one
// selected before the click. The event is passed on, not consumed.
bool FeeCollectionWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Remembers which child was selected before a click, so a click on that same child can select it again.
    if (watched == m_childGrid->viewport() && event->type() == QEvent::MouseButtonPress)
        m_rowBeforePress = m_childGrid->currentIndex().row();
    return QWidget::eventFilter(watched, event);
}

// ---- finding and showing a child ----

void FeeCollectionWindow::quickSearch()
{
    // An empty child number makes refreshChild select the first row.
    refreshChild(QString());
}

// Making row 0 current selects that child through currentRowChanged; when it is already current,
// the shown sheet is kept. Either way the focus goes to the cash box or the reference field.
void FeeCollectionWindow::takeFirstChild()
{
    if (m_children->rowCount() == 0)
        return;
    if (m_childGrid->currentIndex().row() != 0)
        m_childGrid->setCurrentIndex(m_children->index(0, 1));
    focusAmountEntry();
}

// The attendance column follows the settings. Counting present days uses last month; normal
// charging uses last month with its full-attendance days; otherwise the current month is used. A
// search error leaves the list as it was. Afterwards the row of childNumber is selected, or row 0
// when it is empty or not found, and an empty result clears the whole sheet.
void FeeCollectionWindow::refreshChild(const QString &childNumber)
{
    const QDate today = m_clock.today();
    const int previous = DateHelpers::monthBefore(today);
    PaymentStore::AttendanceColumn column;
    if (m_settings.loadedCountsPresentDays()) {
        column.month = previous;
    } else if (m_settings.normalCharging()) {
        column.month = previous;
        column.fullDays = m_settings.fullAttendanceDays(previous);
    } else {
        column.month = today.month();
    }
    QList<PaymentStore::FoundChild> found;
    try {
        found = m_store.search(m_search->text(), column);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    int row = 0;
    for (int i = 0; i < found.size(); ++i) {
        if (!childNumber.isEmpty() && found.at(i).childNumber == childNumber) {
            row = i;
            break;
        }
    }
    m_listing = true;
    m_children->setChildren(std::move(found), column.heading());
    m_childGrid->resizeColumnsToContents();
    // Column 0 is the narrow row-number column and is fixed at 40 pixels after the other columns
    // fit their contents.
    m_childGrid->setColumnWidth(0, 40);
    if (m_children->rowCount() > 0)
        m_childGrid->setCurrentIndex(m_children->index(row, 1));
    m_listing = false;
    if (m_children->rowCount() > 0)
        selectChild(row);
    else
        clearChild();
}

// Rows outside the model are ignored.
void FeeCollectionWindow::selectChild(int row)
{
    if (row < 0 || row >= m_children->rowCount())
        return;
    const PaymentStore::FoundChild &child = m_children->child(row);
    showChild(child.childNumber, child.childName);
}

// Cash and change are cleared before anything else. The fee sheet, the year's receipts and the
// owed months are then read in that order; each shows its own error and leaves its own part as it
// was.
void FeeCollectionWindow::showChild(const QString &childNumber, const QString &childName)
{
    m_cashBox->setValue(Money());
    m_changeBox->setValue(Money());
    m_receiptsBox->setTitle(childName + QStringLiteral("历次缴费详情"));
    m_arrearsBox->setTitle(childName + QStringLiteral("欠费详情"));
    // A number made only of spaces clears everything, including the titles just set.
    if (childNumber.trimmed().isEmpty()) {
        clearChild();
        return;
    }
    calculateFees(childNumber, m_clock.today());
    showReceiptsOfYear(childNumber);
    findOwedMonths(childNumber);
}

// Resets all sheet state. With m_sheetChild empty, pay and collectArrears do nothing until a child
// is shown again.
void FeeCollectionWindow::clearChild()
{
    m_sheetChild.clear();
    m_broughtForward = false;
    m_attendanceMissingLabel->hide();
    m_lines.clear();
    m_reduction = Money();
    m_detailBox->setTitle(QStringLiteral("本次缴费详情"));
    m_receiptsBox->setTitle(QStringLiteral("历次缴费记录"));
    m_arrearsBox->setTitle(QStringLiteral("欠费情况"));
    renderDetail();
    m_receiptsGrid->clear();
    m_receiptsGrid->setRowCount(0);
    m_receiptsGrid->setColumnCount(0);
    m_receiptsFooter->clear();
    m_arrearsGrid->setRowCount(0);
    m_arrearsBox->hide();
    m_cashBox->setValue(Money());
    m_dueBox->setValue(Money());
    updateChange();
}

// Settings are reloaded first so the fee rules are current. billingDate is today for a normal
// payment, or the month of an arrears link. On a database error the previous sheet stays in place.
void FeeCollectionWindow::calculateFees(const QString &childNumber, QDate billingDate)
{
    m_settings.loadSettings();
    std::optional<FeeSheet> sheet;
    try {
        FeeCalculator calculator(m_db, m_settings.feeSettings());
        sheet = calculator.calculateFees(childNumber, billingDate);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    showSheet(childNumber, sheet, billingDate, false);
}

// The brought-forward sheet is billed today and marked broughtForward, which is carried into the
// stored payment. Settings are not reloaded here.
void FeeCollectionWindow::showBroughtForward(const QString &childNumber)
{
    std::optional<FeeSheet> sheet;
    try {
        FeeCalculator calculator(m_db, m_settings.feeSettings());
        sheet = calculator.broughtForwardSheet(childNumber);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    showSheet(childNumber, sheet, m_clock.today(), true);
}

// Without a sheet, m_sheetChild becomes empty, so no payment can be made from it; the detail grid
// is emptied and the due amount set to 0. A sheet without items shows only its caption and a
// message. Otherwise every line starts unhidden, and hideUntickedLines then hides, sorts and draws
// them.
void FeeCollectionWindow::showSheet(const QString &childNumber, const std::optional<FeeSheet> &sheet, QDate billingDate,
                                    bool broughtForward)
{
    m_lines.clear();
    m_reduction = Money();
    m_sheetChild = sheet ? childNumber : QString();
    m_billingDate = billingDate;
    m_broughtForward = broughtForward;
    m_attendanceMissingLabel->setVisible(sheet && sheet->attendanceMissing);
    if (!sheet) {
        renderDetail();
        m_dueBox->setValue(Money());
        return;
    }
    m_detailBox->setTitle(sheet->caption);
    if (sheet->noItems) {
        renderDetail();
        m_messages.info(this, QStringLiteral("请设置收费项目"));
        return;
    }
    for (const FeeLine &line : std::as_const(sheet->lines))
        m_lines.append({line, false});
    m_reduction = sheet->totals.reduction;
    m_dueBox->setValue(sheet->totals.due);
    hideUntickedLines();
}

// Lists the receipts of the current calendar year. On a database error the grid keeps its previous
// rows. With no receipts the grid gets zero columns, so not even the headings show.
void FeeCollectionWindow::showReceiptsOfYear(const QString &childNumber)
{
    QList<PaymentStore::Receipt> receipts;
    try {
        receipts = m_store.receiptsOfYear(childNumber, m_clock.today().year());
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    m_receiptsGrid->clear();
    m_receiptsGrid->setRowCount(0);
    m_receiptsFooter->clear();
    if (receipts.isEmpty()) {
        m_receiptsGrid->setColumnCount(0);
        return;
    }
    // "所缴月份" tells apart two receipts of one day that pay for different months.
    m_receiptsGrid->setColumnCount(ReceiptColumns);
    m_receiptsGrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("小   票   号"),
                                               QStringLiteral("缴费金额(单位：元)"), QStringLiteral("缴费时间"),
                                               QStringLiteral("所缴月份"), QStringLiteral("缴费方式"),
                                               QStringLiteral("操    作")});
    m_receiptsGrid->setRowCount(int(receipts.size()));
    Money total;
    for (int row = 0; row < receipts.size(); ++row) {
        const PaymentStore::Receipt &receipt = receipts.at(row);
        total += receipt.amountReceived;
        m_receiptsGrid->setItem(row, ReceiptRowNumber, centred(QString::number(row + 1)));
        m_receiptsGrid->setItem(row, ReceiptNumber, centred(receipt.receiptNumber));
        m_receiptsGrid->setItem(row, ReceiptAmount, centred(receipt.amountReceived.toString()));
        m_receiptsGrid->setItem(row, ReceiptDate, centred(receipt.paidAt));
        m_receiptsGrid->setItem(row, ReceiptMonth, centred(receipt.billingText()));
        m_receiptsGrid->setItem(row, ReceiptMethod, centred(receipt.paymentMethod));
        // The hrefs are the receipt number followed by "-p" (reprint) or "-d" (delete);
        // receiptLinkClicked chops off those two characters.
        QLabel *links = linkCell(QStringLiteral("<p align=\"center\"><a href=\"") + receipt.receiptNumber +
                                     QStringLiteral("-p\">补打小票</a>&nbsp;&nbsp;<a href=\"") + receipt.receiptNumber +
                                     QStringLiteral("-d\">删除</a></p>"),
                                 m_receiptsGrid);
        connect(links, &QLabel::linkActivated, this, &FeeCollectionWindow::receiptLinkClicked);
        m_receiptsGrid->setCellWidget(row, ReceiptActions, links);
    }
    m_receiptsGrid->resizeColumnsToContents();
    m_receiptsGrid->setColumnWidth(0, 40);
    // The links of the last column must stay in view at 1366x768: the other columns get a little air only
    // where it still fits, and the amount column gives up its long heading's width first.
    int needed = 0;
    for (int column = 0; column < ReceiptColumns; ++column)
        needed += m_receiptsGrid->columnWidth(column);
    const int available = m_receiptsGrid->viewport()->width();
    if (needed > available) {
        const int amount = m_receiptsGrid->columnWidth(ReceiptAmount);
        // sizeHintForColumn is public in QAbstractItemView but protected in QTableView. The cast
        // reaches the public declaration, and the virtual call still runs the table's own version.
        const int narrowest = static_cast<QAbstractItemView *>(m_receiptsGrid)->sizeHintForColumn(ReceiptAmount) + 12;
        m_receiptsGrid->setColumnWidth(ReceiptAmount, std::max(narrowest, amount - (needed - available)));
        m_receiptsGrid->horizontalHeaderItem(ReceiptAmount)->setToolTip(QStringLiteral("缴费金额(单位：元)"));
    } else if (needed + 6 * (ReceiptActions - ReceiptNumber) <= available) {
        for (int column = ReceiptNumber; column < ReceiptActions; ++column)
            m_receiptsGrid->setColumnWidth(column, m_receiptsGrid->columnWidth(column) + 6);
    }
    m_receiptsGrid->horizontalHeader()->setStretchLastSection(true);
    m_receiptsFooter->setText(QStringLiteral("合计：") + total.toString() + QStringLiteral(" 元"));
}

// Nothing owed, or an empty result, hides the box. A brought-forward amount above zero takes row
// 0, and the months follow. For example, an amount of 120 with months {3, 5} gives three rows: the
// opening balance, then month 3, then month 5. On a database error the box is left as it was.
void FeeCollectionWindow::findOwedMonths(const QString &childNumber)
{
    std::optional<OwedMonths> owed;
    try {
        FeeCalculator calculator(m_db, m_settings.feeSettings());
        owed = calculator.findOwedMonths(childNumber, m_clock.today());
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    m_arrearsGrid->setRowCount(0);
    if (!owed || owed->isEmpty()) {
        m_arrearsBox->hide();
        return;
    }
    // The arrears brought forward first, then the months in order.
    const bool broughtForward = owed->broughtForward > Money();
    const int first = broughtForward ? 1 : 0;
    m_arrearsGrid->setRowCount(first + int(owed->months.size()));
    const auto addRow = [&](int row, const QString &when, const QString &html) {
        m_arrearsGrid->setItem(row, 0, centred(when));
        QLabel *links = linkCell(html, m_arrearsGrid);
        connect(links, &QLabel::linkActivated, this, &FeeCollectionWindow::arrearsLinkClicked);
        m_arrearsGrid->setCellWidget(row, 1, links);
    };
    if (broughtForward)
        addRow(0, OpeningBalance::itemName(), OwedMonths::broughtForwardLinks(childNumber, owed->broughtForward));
    for (int i = 0; i < owed->months.size(); ++i) {
        const int month = owed->months.at(i);
        addRow(first + i, QString::number(owed->year) + u'年' + QString::number(month) + u'月',
               OwedMonths::actionLinks(childNumber, owed->year, month));
    }
    m_arrearsBox->show();
}

// ---- the detail grid ----

void FeeCollectionWindow::sortDetail()
{
    // The stable sort moves ticked lines before unticked ones and keeps the order within each
    // group.
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const DetailLine &a, const DetailLine &b) { return a.line.ticked && !b.line.ticked; });
}

// While the box is checked, every unticked line is hidden; unchecking it shows them all again.
// Sorting changes the row order, so the drawing that follows numbers the rows again.
void FeeCollectionWindow::hideUntickedLines()
{
    const bool hide = m_hideItemsCheck->isChecked();
    for (DetailLine &line : m_lines)
        line.hidden = hide && !line.line.ticked;
    sortDetail();
    renderDetail();
}

// Writes m_lines into the grid with its signals blocked. New items are created only when the row
// count changes or a row has none; otherwise the existing items are rewritten. The row number is
// the position after sorting, and every cell's tooltip is the line's reason.
void FeeCollectionWindow::renderDetail()
{
    const QSignalBlocker blocker(m_detailGrid);
    const bool rebuild = m_detailGrid->rowCount() != m_lines.size();
    if (rebuild)
        m_detailGrid->setRowCount(int(m_lines.size()));
    for (int row = 0; row < m_lines.size(); ++row) {
        const FeeLine &line = m_lines.at(row).line;
        if (rebuild || !m_detailGrid->item(row, 0)) {
            for (int column = 0; column < DetailColumns; ++column)
                m_detailGrid->setItem(row, column, centred(QString()));
        }
        m_detailGrid->item(row, DetailRowNumber)->setText(QString::number(row + 1));
        m_detailGrid->item(row, DetailItem)->setText(line.itemText());
        m_detailGrid->item(row, DetailItem)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_detailGrid->item(row, DetailCycle)->setText(line.cycle);
        QTableWidgetItem *amount = m_detailGrid->item(row, DetailAmount);
        amount->setText(line.amount);
        const bool other = line.itemText().contains(otherWord);
        amount->setFlags(other ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                               : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QTableWidgetItem *tick = m_detailGrid->item(row, DetailTick);
        // The tick cell is checkable but not selectable, whatever the line.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(line.ticked ? Qt::Checked : Qt::Unchecked);
        for (int column = 0; column < DetailColumns; ++column)
            m_detailGrid->item(row, column)->setToolTip(line.why);
        m_detailGrid->setRowHidden(row, m_lines.at(row).hidden);
    }
}

// Copies the FeeLines out of the detail lines and lets FeeRules::sumTicked compute the due amount
// and the reduction. The reduction is kept for the stored payment.
void FeeCollectionWindow::sumTicked()
{
    const FeeTotals totals = FeeRules::sumTicked([this] {
        QList<FeeLine> lines;
        lines.reserve(m_lines.size());
        for (const DetailLine &line : std::as_const(m_lines))
            lines.append(line.line);
        return lines;
    }());
    m_reduction = totals.reduction;
    m_dueBox->setValue(totals.due);
}

void FeeCollectionWindow::focusAmountEntry()
{
    // Cash is typed; for a payment by phone or transfer the reference is.
    if (m_cashBox->isEnabled()) {
        m_cashBox->setFocus();
        m_cashBox->selectAll();
    } else {
        m_methodChoice->referenceEdit()->setFocus();
        m_methodChoice->referenceEdit()->selectAll();
    }
}

// Choosing an electronic method clears and disables the cash box, so updateChange takes the amount
// due as received.
void FeeCollectionWindow::methodChanged(const QString &method)
{
    // Paid by phone or transfer: no cash is counted, the amount due arrives in the account.
    const bool electronic = PaymentMethod::takesReference(method);
    if (electronic)
        m_cashBox->setValue(Money());
    m_cashBox->setEnabled(!electronic);
    updateChange();
}

// For example, with 350 due and 400 cash the change is 50 and 350 is received. With 300 cash the
// change is -50 and 300 is received; pay offers that shortfall as a reduction. When the cash is
// zero, or the method takes a reference, the change is 0 and the amount due is received.
void FeeCollectionWindow::updateChange()
{
    // No cash typed (a card payment, or the exact amount): nothing to give back, the amount due is received.
    const Money cash = m_cashBox->value();
    const Money due = m_dueBox->value();
    if (cash.isZero() || PaymentMethod::takesReference(m_methodChoice->method())) {
        m_changeBox->setValue(Money());
        m_receivedBox->setValue(due);
        return;
    }
    const Money change = cash - due;
    m_changeBox->setValue(change);
    m_receivedBox->setValue(change.isNegative() ? cash : due);
}

// Tick column: a tick that matches the stored state does nothing. A new tick is checked against
// the payment lines of this line's code for the sheet's child and billing month; if one exists the
// tick is undone. The total is then recomputed, the lines re-sorted and redrawn, and any notice
// shown after the redraw. Amount column: the trimmed text is stored, and a "其它" line is ticked
// only when it parses to more than zero, unparsable text counting as zero.
void FeeCollectionWindow::detailItemChanged(QTableWidgetItem *item)
{
    const int row = item->row();
    if (row < 0 || row >= m_lines.size())
        return;
    FeeLine &line = m_lines[row].line;
    if (item->column() == DetailTick) {
        const bool ticked = item->checkState() == Qt::Checked;
        if (ticked == line.ticked)
            return;
        line.ticked = ticked;
        bool paid = false;
        if (ticked) {
            try {
                paid =
                    SharedQueries::hasPaymentLine(m_db, line.code, m_sheetChild, QString::number(m_billingDate.year()),
                                                  QString::number(m_billingDate.month()));
            } catch (const DatabaseError &error) {
                m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
                // A failing check counts as already paid, so the tick is refused.
                paid = true;
            }
        }
        if (paid)
            line.ticked = false;
        sumTicked();
        sortDetail();
        renderDetail();
        if (paid)
            m_messages.notice(this, QStringLiteral("该项收费本月已收取过了。"));
        focusAmountEntry();
        return;
    }
    if (item->column() == DetailAmount) {
        line.amount = item->text().trimmed();
        const Money value = Money::parse(line.amount).value_or(Money());
        line.ticked = line.itemText().contains(otherWord) && value > Money();
        sumTicked();
        renderDetail();
    }
}

// A click on any cell of a "其它" line except its tick opens the amount editor. Any other click
// sends the focus back to the cash or reference entry, so typing goes on.
void FeeCollectionWindow::detailCellClicked(int row, int column)
{
    if (row < 0 || row >= m_lines.size())
        return;
    if (m_lines.at(row).line.itemText().contains(otherWord) && column != DetailTick) {
        m_detailGrid->editItem(m_detailGrid->item(row, DetailAmount));
        return;
    }
    focusAmountEntry();
}

// ---- payments ----

void FeeCollectionWindow::payAndPrint()
{
    pay(false);
}

void FeeCollectionWindow::payAndMail()
{
    pay(true);
}

// Steps in order. A negative change asks whether its absolute value is a reduction; for example, a
// change of -50 asks about 50元. The total is then recomputed from the ticked lines, and with no
// sheet child or a zero due amount nothing happens. A refused reference stops before storing. The
// payment carries each ticked line at its parsed amount, unparsable amounts counting as zero. A
// storage error stops everything after it; otherwise the payment is announced, the receipt printed
// and the same child read again.
void FeeCollectionWindow::pay(bool mail)
{
    if (m_changeBox->value().isNegative()) {
        const QString question =
            QStringLiteral("是否优惠：") + m_changeBox->value().abs().toString() + QStringLiteral("元？");
        if (m_messages.ask(this, QStringLiteral("询问"), question, MessageService::Button::No) !=
            MessageService::Button::Yes)
            return;
    }
    sumTicked();
    const QString childNumber = m_sheetChild;
    if (childNumber.isEmpty() || m_dueBox->value().isZero())
        return;

    PaymentStore::Payment payment;
    payment.childNumber = childNumber;
    payment.due = m_dueBox->value();
    payment.received = m_receivedBox->value();
    payment.reduction = m_reduction;
    payment.method = m_methodChoice->method();
    payment.reference = m_methodChoice->reference();
    if (!PaymentMethod::parseReference(payment.reference)) {
        m_messages.notice(this, PaymentMethod::referenceRefusal());
        return;
    }
    payment.billingDate = m_billingDate;
    payment.broughtForward = m_broughtForward;
    for (const DetailLine &detail : std::as_const(m_lines)) {
        if (detail.line.ticked)
            payment.lines.append(
                {detail.line.code, detail.line.name, Money::parse(detail.line.amount).value_or(Money())});
    }
    QString receiptNumber;
    try {
        receiptNumber = m_store.storePayment(payment);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), QStringLiteral("缴费未能保存：") + error.text(),
                          MessageService::Icon::Critical);
        return;
    } catch (const SerialNumberError &error) {
        m_messages.inform(this, QStringLiteral("错误"), QStringLiteral("缴费未能保存：") + error.text(),
                          MessageService::Icon::Critical);
        return;
    }

    // Announced only when the voice tick is on, with the amounts converted to float.
    if (m_voiceCheck->isChecked())
        m_announcer->announcePayment(float(payment.due.toDouble()), float(payment.received.toDouble()),
                                     SpokenAmount::voiceFromSetting(m_settings.loadedVoice()), payment.method);
    m_methodChoice->clearReference();
    m_messages.info(this, QStringLiteral("缴费成功！"));
    m_printing.printReceipt(this, receiptNumber);
    // Reads the same child again, so the grids show the stored receipt and the lines just paid.
    refreshChild(childNumber);
    if (mail)
        sendEmail(receiptNumber, childNumber);
}

// The address and the receipt lines are read on the GUI thread. A missing address, or one with no
// usable recipients, cancels the mail with a message. The worker captures only copies and shared
// pointers and touches no widget. Its finished signal is handled on the GUI thread, which shows
// the outcome.
void FeeCollectionWindow::sendEmail(const QString &receiptNumber, const QString &childNumber)
{
    PaymentStore::MailAddress address;
    QList<PaymentMail::Line> lines;
    try {
        address = m_store.mailAddress(childNumber);
        lines = m_store.receiptLines(receiptNumber);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    if (!address.found || PaymentMail::recipients(address.email).isEmpty()) {
        m_messages.info(this, QStringLiteral("幼儿家长的电子邮件地址未登记，电邮收费帐单已取消。"));
        return;
    }
    // SMTP may take up to a minute: it runs on its own thread, the outcome is shown when it is known.
    auto outcome = std::make_shared<PaymentMail::Outcome>();
    // The factory's unique_ptr becomes a shared_ptr, so the copying lambda can hold the mailer.
    auto mailer = std::shared_ptr<Mailer>(m_makeMailer(PaymentMail::mailServer(m_settings)));
    const QString sender = PaymentMail::sender(m_settings);
    const QString kindergarten = m_settings.kindergartenName();
    const QDate today = m_clock.today();
    QThread *thread = QThread::create([=] {
        *outcome = PaymentMail::send(*mailer, address.found, sender, address.childName, address.email, lines,
                                     kindergarten, today);
    });
    // Listed before start, so the destructor waits for it even if the window closes at once.
    m_mailThreads.append(thread);
    connect(thread, &QThread::finished, this, [this, thread, outcome] {
        m_mailThreads.removeOne(thread);
        thread->deleteLater();
        if (outcome->kind == PaymentMail::Outcome::Kind::Failed)
            m_messages.inform(this, QStringLiteral("错误"), outcome->text, MessageService::Icon::Critical);
        else
            m_messages.inform(this, outcome->caption, outcome->text);
    });
    thread->start();
}

// Iterates over a copy, because finished handlers remove threads from m_mailThreads. A negative
// timeout waits forever. A non-negative one is applied to each thread in turn, not to the whole
// wait. The result is false at the first thread still running.
bool FeeCollectionWindow::waitForMail(int timeoutMs)
{
    const QList<QThread *> running = m_mailThreads;
    for (QThread *thread : running) {
        if (!thread->wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs)))
            return false;
    }
    return true;
}

// Runs the modal identity check; true only when it is accepted.
bool FeeCollectionWindow::reCheck()
{
    IdentityCheckDialog check(m_session, m_messages, this);
    return check.exec() == QDialog::Accepted;
}

// ---- links ----

void FeeCollectionWindow::receiptLinkClicked(const QString &link)
{
    const QString receiptNumber = link.chopped(2);
    if (link.endsWith(QStringLiteral("-p"))) {
        m_printing.printReceipt(this, receiptNumber);
        return;
    }
    if (!link.endsWith(QStringLiteral("-d")))
        return;
    if (!m_session.hasPermission(QStringLiteral("收费删除"))) {
        m_messages.notice(this, QStringLiteral("你无权操作！"));
        return;
    }
    if (!m_messages.confirm(this, QStringLiteral("确定要删除此条收费记录吗？"), MessageService::Button::No))
        return;
    if (!reCheck())
        return;
    bool deleted = false;
    try {
        deleted = m_store.deleteReceipt(receiptNumber);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    if (!deleted)
        return;
    m_messages.notice(this, QStringLiteral("此条收费记录已成功删除。"));
    refreshChild(m_sheetChild);
}

// Shows the sheet caption, each ticked line that has an amount, and the due amount. On Yes it pays
// the sheet now shown, whether that is the brought-forward sheet or an owed month.
void FeeCollectionWindow::collectArrears()
{
    if (m_sheetChild.isEmpty())
        return;
    QStringList text{m_detailBox->title()};
    for (const DetailLine &detail : std::as_const(m_lines)) {
        if (detail.line.ticked && !detail.line.amount.trimmed().isEmpty())
            text.append(detail.line.itemText() + u':' + detail.line.amount + u'元');
    }
    text.append(QStringLiteral("应金额：") + m_dueBox->value().toString() + u'元');
    text.append(QStringLiteral("确定要补收欠费吗？"));
    if (m_messages.ask(this, QStringLiteral("操作提示"), text.join(u'\n'), MessageService::Button::No) ==
        MessageService::Button::Yes)
        pay(false);
}

// Links take three forms: "2,<child>" collects the brought-forward arrears, "0,<child>,<date>"
// collects that month, and "1,<child>,<date>" marks the month not charged. Any other form is
// ignored.
void FeeCollectionWindow::arrearsLinkClicked(const QString &link)
{
    const QStringList parts = link.split(u',');
    if (parts.size() == 2 && parts.at(0) == u'2') {
        showBroughtForward(parts.at(1));
        // A brought-forward sheet that loads with no lines was already collected; with no sheet at
        // all, collectArrears simply does nothing.
        if (m_sheetChild.isEmpty() || !m_lines.isEmpty()) {
            collectArrears();
            return;
        }
        // Collected at another desk meanwhile.
        m_messages.info(this, QStringLiteral("该幼儿的期初欠费已收取。"));
        refreshChild(parts.at(1));
        return;
    }
    if (parts.size() != 3)
        return;
    const QString action = parts.at(0);
    const QString childNumber = parts.at(1);
    // The date is parsed as year, month and day, without leading zeros required; an invalid date
    // ignores the link.
    const QDate month = QDate::fromString(parts.at(2), QStringLiteral("yyyy-M-d"));
    if (!month.isValid())
        return;
    if (action == u'0') {
        // The shown sheet is replaced by that month's, and m_billingDate becomes that month, so
        // the payment is stored for it.
        calculateFees(childNumber, month);
        collectArrears();
        return;
    }
    if (action != u'1')
        return;
    // Marking the month not charged needs the "本月不收费" permission, a confirmation and an identity
    // check. Only the receipts and the owed months are read again afterwards; the detail sheet
    // stays as it was.
    if (!m_session.hasPermission(QStringLiteral("本月不收费"))) {
        m_messages.notice(this, QStringLiteral("你无权操作！"));
        return;
    }
    if (!m_messages.confirm(this, QStringLiteral("确定标记本月不收费吗？"), MessageService::Button::No))
        return;
    if (!reCheck())
        return;
    try {
        m_store.markNotCharged(childNumber, month.year(), month.month(), m_session.userName);
    } catch (const DatabaseError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    } catch (const SerialNumberError &error) {
        m_messages.inform(this, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
        return;
    }
    showReceiptsOfYear(childNumber);
    findOwedMonths(childNumber);
}

// With no shell, or a window the shell cannot dock, the clerk is told that the feature is not
// installed.
void FeeCollectionWindow::openToolWindow(const QString &name)
{
    if (!m_shell || !m_shell->dock(name))
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
}
