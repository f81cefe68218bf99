#pragma once

#include "core/base/Money.h"
#include "core/children/SchoolClass.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class Clock;
class Database;

// A deposit action the store refuses; text() is the message for the clerk. Nothing was written.
class DepositRefused : public std::runtime_error
{
public:
    explicit DepositRefused(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Enrolment deposits (table yjgl, flag yeda.yjf): registered once, refunded once. A deposit is held while
// its kind is "入园押金" and its amount above 0; a refund sets the kind "退押金", the amount 0 and the amount
// refunded, and clears the child's flag.
class DepositStore
{
public:
    static QString held() { return QStringLiteral("入园押金"); }
    static QString refunded() { return QStringLiteral("退押金"); }
    // The refund reasons.
    static QStringList reasons()
    {
        return {QStringLiteral("毕业"), QStringLiteral("中途离园"), QStringLiteral("其他原因")};
    }

    // A current child of a class as the registration window lists it.
    struct ClassChild
    {
        QString childNumber;
        QString childName;
        QString className;
        bool paid = false; // yjf "是"
    };

    struct Deposit
    {
        int id = 0;
        QString receiptNumber;
        QString childNumber;
        QString childName;
        QString className;
        QString date;
        QString kind;
        Money amount;
        Money refundedAmount;
        QString reason;
        QString note;
        int printCount = 0;
        QString method;    // jffs; empty on deposits registered before the method was kept (cash)
        QString reference; // jydh: 交易单号 of a 微信, 支付宝 or 银行转账 deposit; may be empty
    };

    // How a deposit was paid.
    struct PaidBy
    {
        QString method = QStringLiteral("现金"); // one of PaymentMethod::all()
        QString reference;                       // digits and letters, only for 微信, 支付宝 and 银行转账
    };

    // The list's filter ("筛选"): the search field always applies (an empty text matches every value that is
    // not NULL), the dates when `useDates` is set, the kind unless it is empty ("全部").
    struct Filter
    {
        enum class Field { Number, Name, Class };
        Field field = Field::Number;
        QString text;
        bool useDates = false;
        QDate from;
        QDate to;
        QString kind; // "", "入园押金" or "退押金"
    };

    // A current child without deposit ("未交押金幼儿").
    struct Unpaid
    {
        QString childNumber;
        QString childName;
        QString sex;
        QString className;
        QString enrolmentDate;
    };

    DepositStore(Database &db, const Clock &clock)
        : m_db(db)
        , m_clock(clock)
    {}

    // "memo\n\r2024-03-01入园押金:500元": the note with the date, the kind and the amount on a line of its own
    // (a line feed before the carriage return, as notes have always been written).
    static QString noteText(const QString &memo, const QString &date, const QString &kind, Money amount);

    // Every class of every grade, in table order.
    QList<SchoolClass> classes();
    // Current children of the class, optionally only those whose name or initials contain `search`.
    QList<ClassChild> classChildren(const SchoolClass &klass, const QString &search = {});
    // The one deposit the child holds; nullopt when it holds none or more than one.
    std::optional<Deposit> heldDeposit(const QString &childNumber);
    std::optional<Deposit> deposit(const QString &receiptNumber);

    // Registers a deposit of `amount` paid on `date` for the current child `childNumber` and sets its flag, in one
    // transaction. Returns the deposit number. Throws DepositRefused (no child chosen, amount not above 0,
    // no such current child, a deposit still held, an unknown method or a refused reference), DatabaseError or
    // SerialNumberError.
    QString registerDeposit(const QString &childNumber, const QDate &date, Money amount, const QString &memo,
                            const PaidBy &paidBy);
    // A deposit paid in cash.
    QString registerDeposit(const QString &childNumber, const QDate &date, Money amount, const QString &memo);
    // Refunds the held deposit `id` in full with `reason`, clears the flag and, when `leave` is set, marks the
    // child as having left (its receipts stay). One transaction. Throws DepositRefused when the deposit is not
    // held (already refunded, by another clerk too) or the reason is not one of reasons().
    Deposit refund(int id, const QString &reason, const QString &memo, bool leave);

    // The deposit list with the column texts: 学号, 姓名, 班级, 日期, 金额, 类型, 备注, 缴费方式, 流水号.
    static QStringList listHeadings();
    QList<QStringList> list(const Filter &filter);
    // Every deposit, as the list opens.
    QList<QStringList> allList();
    // Deposits still held ("查看未退押金名单").
    QList<QStringList> heldList();
    // How many deposits are held and their sum: the rows of heldList().
    struct HeldTotal
    {
        int count = 0;
        Money amount;
    };
    HeldTotal heldTotal();
    static QStringList unpaidHeadings();
    // 学号, 姓名, 性别, 班级, 入园时间 of current children whose flag is not "是".
    QList<QStringList> unpaidList();

    // One more print of the deposit receipt.
    void countPrint(const QString &receiptNumber);

private:
    QList<QStringList> listWhere(const QString &condition, const QVariantList &values);

    Database &m_db;
    const Clock &m_clock;
};
