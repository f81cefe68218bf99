#pragma once

#include "core/base/Money.h"
#include "core/fees/PaymentMail.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class Clock;
class Database;

// What the fee collection window reads and writes: the quick search, the receipts of a year, storing and
// deleting a payment, and the "本月不收费" marker. Every value is bound; the one column chosen at run time
// (the attendance month) comes from a fixed list.
class PaymentStore
{
public:
    // A child of the quick search.
    struct FoundChild
    {
        QString childNumber; // 学号
        QString childName;   // 姓名
        QString gradeName;   // 年级
        QString className;   // 班级
        QString parentName;  // 家长
        QString phone;       // 联系电话
        QVariant attendance; // the month's attendance figure as shown; null when none is stored
    };

    // Which attendance figure the search shows: month `month` of yeda (a1..a12), as stored or, when
    // `fullDays` is set, as the days present left after the stored absences.
    struct AttendanceColumn
    {
        int month = 1;
        std::optional<int> fullDays;

        // "二月出勤天数".
        QString heading() const;
    };

    // One stored receipt of the year ("历次缴费记录").
    struct Receipt
    {
        QString receiptNumber;
        Money amountReceived;
        QString paidAt;
        QString paymentMethod;
        QString billingYear; // the month the receipt pays for
        QString billingMonth; // empty on a receipt for arrears brought forward

        // "2024年3月", or "期初欠费" for a receipt that pays for no month.
        QString billingText() const;
    };

    // One line of a payment (a ticked line of the detail grid).
    struct Line
    {
        QString code; // sfbm
        QString name; // jfxm
        Money amount; // jfje; negative for refunds
    };

    // A payment to store.
    struct Payment
    {
        QString childNumber;
        Money due;         // jfje
        Money received;    // ssje
        Money reduction;   // jmje
        QString method;    // one of PaymentMethod::all()
        QString reference; // jydh: 交易单号 of a 微信, 支付宝 or 银行转账 payment (or its last digits); may be empty
        QDate billingDate; // the month paid for (jfy, jfm)
        QList<Line> lines;
        // Collects the arrears brought forward instead of a month: the receipt pays for no month (jfm empty, jfy
        // the year of payment), and is refused when its lines exceed what is still unpaid.
        bool broughtForward = false;
    };

    // The child's e-mail as the mail step reads it; found is false unless exactly one child with an address.
    struct MailAddress
    {
        bool found = false;
        QString childName;
        QString email;
    };

    PaymentStore(Database &db, const Clock &clock)
        : m_db(db)
        , m_clock(clock)
    {}

    // The month names of the attendance column: "一" … "十二".
    static QString monthName(int month);

    // Current children whose pinyin initials or name contain `text`, or whose card number is exactly `text`,
    // in register order.
    QList<FoundChild> search(const QString &text, const AttendanceColumn &column);

    // Receipts of the child in `year`, newest payment date first; "本月不收费" markers are left out.
    QList<Receipt> receiptsOfYear(const QString &childNumber, int year);

    // Stores the receipt row and all its lines under a new receipt number, all in
    // one transaction: either everything is stored or nothing. The payment date is today. Returns the
    // receipt number; throws DatabaseError or SerialNumberError when nothing was stored. A method that is not
    // one of PaymentMethod::all(), a reference that is not digits and letters (or given for cash or card), and
    // a 微信/支付宝/银行转账 payment whose amount received is not the amount due are refused (DatabaseError).
    QString storePayment(const Payment &payment);

    // Deletes the receipt's lines and its row together; false when there was no such receipt.
    bool deleteReceipt(const QString &receiptNumber);

    // Marks the month as not charged for the child (a jfjl row of kind "0"). Returns the marker's number.
    QString markNotCharged(const QString &childNumber, int year, int month, const QString &user);

    // The lines of a receipt in the order they were stored, for the mailed bill.
    QList<PaymentMail::Line> receiptLines(const QString &receiptNumber);
    MailAddress mailAddress(const QString &childNumber);

private:
    Database &m_db;
    const Clock &m_clock;
};
