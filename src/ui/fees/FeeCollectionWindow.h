#pragma once

#include "core/fees/Announcer.h"
#include "core/fees/FeeSheet.h"
#include "core/fees/PaymentStore.h"
#include "core/fees/ReceiptPrinter.h"
#include "core/mail/Mailer.h"
#include "ui/fees/ReceiptPrinting.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChildSearchModel;
class Clock;
class Database;
class MessageService;
class MoneyBox;
class PaymentMethodChoice;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;
class QTableWidgetItem;
class QThread;
class ReportPrinter;
class Session;
class Settings;
class ShellServices;

// The fee collection window ("收费管理"): find a child, see this month's lines, take cash or card, store the
// receipt and its lines, announce the amounts, print the receipt and, on request, mail the bill. It also
// shows the child's receipts of the year (reprint, delete) and the months still owed (collect, not charged).
class FeeCollectionWindow : public QWidget
{
    Q_OBJECT

public:
    // Makes the mailer for one bill; it runs on a worker thread.
    using MailerFactory = std::function<std::unique_ptr<Mailer>(const MailServer &server)>;

    struct Services
    {
        Database &db;
        Settings &settings;
        const Clock &clock;
        Session &session;
        MessageService &messages;
        ReportPrinter &printer;
        ShellServices *shell = nullptr;         // opens the toolbar's windows; none: "该功能尚未安装。"
        Announcer::PlayerFactory voicePlayer{}; // empty: the built-in clips on the default audio output
        MailerFactory makeMailer{};             // empty: SMTP through libcurl
    };

    explicit FeeCollectionWindow(Services services, QWidget *parent = nullptr);
    ~FeeCollectionWindow() override;

    // Quick search with the search box's text; the first child found is selected.
    void quickSearch();
    // Enter in the search box: the first child found is selected and the cash box takes the typing.
    void takeFirstChild();
    // Selects the child of row `row` of the child grid.
    void selectChild(int row);
    // "缴费+打印" and " 缴费+电邮".
    void payAndPrint();
    void payAndMail();
    // The links of the receipts grid ("<receiptNumber>-p", "<receiptNumber>-d") and of the arrears grid
    // ("0,<childNumber>,<y-m-d>").
    void receiptLinkClicked(const QString &link);
    void arrearsLinkClicked(const QString &link);
    // Hides the unticked lines when "隐藏收费项目" is ticked; ticked lines first.
    void hideUntickedLines();

    // Shown again through the navigation entry "收费管理": the quick search runs again.
    void shownAgain();

    Announcer &announcer() { return *m_announcer; }
    // True once no bill is being mailed (tests and shut-down).
    bool waitForMail(int timeoutMs);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct DetailLine
    {
        FeeLine line;
        bool hidden = false;
    };

    void buildWindow();
    QWidget *buildToolbar();
    QWidget *buildPaymentPanel();

    // The fee calculation for the child and month into the detail grid.
    void calculateFees(const QString &childNumber, QDate billingDate);
    // The unpaid arrears brought forward into the detail grid, as the sheet a payment collects.
    void showBroughtForward(const QString &childNumber);
    void showSheet(const QString &childNumber, const std::optional<FeeSheet> &sheet, QDate billingDate,
                   bool broughtForward);
    // "补收欠费": asks with the sheet the detail grid shows, then stores it as a payment.
    void collectArrears();
    void showReceiptsOfYear(const QString &childNumber);
    void findOwedMonths(const QString &childNumber);
    void showChild(const QString &childNumber, const QString &childName);
    void clearChild();
    // Re-runs the search and shows `childNumber` again (after a payment or a deletion).
    void refreshChild(const QString &childNumber);

    void renderDetail();
    void sortDetail();
    void sumTicked();
    void methodChanged(const QString &method);
    void focusAmountEntry();
    void updateChange();
    void detailItemChanged(QTableWidgetItem *item);
    void detailCellClicked(int row, int column);
    void openToolWindow(const QString &name);

    // Algorithm of both payment buttons; `mail` also mails the bill.
    void pay(bool mail);
    void sendEmail(const QString &receiptNumber, const QString &childNumber);
    bool reCheck();

    Database &m_db;
    Settings &m_settings;
    const Clock &m_clock;
    Session &m_session;
    MessageService &m_messages;
    ShellServices *m_shell;
    MailerFactory m_makeMailer;
    PaymentStore m_store;
    ReceiptPrinter m_receiptPrinter;
    ReceiptPrinting m_printing;
    std::unique_ptr<Announcer> m_announcer;
    QList<QThread *> m_mailThreads;

    // The child and month the detail grid shows; a payment is stored for exactly these.
    QString m_sheetChild;
    QDate m_billingDate;
    bool m_broughtForward = false; // the sheet collects the arrears brought forward, not a month
    QList<DetailLine> m_lines;
    Money m_reduction;
    bool m_listing = false; // the child list is being refilled: selection changes are not clicks
    bool m_shownOnce = false;
    int m_rowBeforePress = -1;

    QLineEdit *m_search = nullptr;
    ChildSearchModel *m_children = nullptr;
    QTableView *m_childGrid = nullptr;
    QGroupBox *m_receiptsBox = nullptr;
    QTableWidget *m_receiptsGrid = nullptr;
    QLabel *m_receiptsFooter = nullptr;
    QGroupBox *m_detailBox = nullptr;
    QTableWidget *m_detailGrid = nullptr;
    QGroupBox *m_arrearsBox = nullptr;
    QTableWidget *m_arrearsGrid = nullptr;
    MoneyBox *m_cashBox = nullptr;
    MoneyBox *m_dueBox = nullptr;
    MoneyBox *m_receivedBox = nullptr;
    MoneyBox *m_changeBox = nullptr;
    QLabel *m_attendanceMissingLabel = nullptr;
    PaymentMethodChoice *m_methodChoice = nullptr;
    QCheckBox *m_voiceCheck = nullptr;
    QCheckBox *m_hideItemsCheck = nullptr;
};
