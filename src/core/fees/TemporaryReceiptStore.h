#pragma once

#include "core/base/Money.h"
#include "core/children/SchoolClass.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class Clock;
class Database;
class Pinyin;

// A temporary receipt the store refuses; text() is the message for the clerk.
class TemporaryReceiptRefused : public std::runtime_error
{
public:
    explicit TemporaryReceiptRefused(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Temporary receipts: payments that are not monthly items (registration fees, uniforms, …), for a child of
// the register ("老生") or a newcomer ("新生") who may be added to the register at the same time. Each receipt is
// a row of the book lssjb, a receipt row in jfjl of kind "2" and one jflsb line per item, numbered in the same
// series as the ordinary receipts so that it counts in the day's takings.
class TemporaryReceiptStore
{
public:
    static QString newPupil() { return QStringLiteral("新生"); }
    static QString oldPupil() { return QStringLiteral("老生"); }
    // The class box's text for a newcomer whose class is not known yet.
    static SchoolClass newcomerClass() { return {QStringLiteral("新生年级"), QStringLiteral("新生班级")}; }

    struct Line
    {
        QString item; // free text; a line without text is not stored
        Money amount; // only lines above 0 are stored
    };

    struct Receipt
    {
        QString name;
        QString sex = QStringLiteral("男");
        QDate date;
        QString type = newPupil(); // "新生" or "老生"
        SchoolClass klass;         // a newcomer who joins the register joins this grade and class
        QString identity;          // 幼儿身份证号
        QDate birth;
        QString phone;
        QString childNumber; // the chosen child ("老生"); a newcomer gets a new number
        QList<Line> lines;
        int discountTenths = 0; // 0 = none, 95 = 9.5
        Money received;
        QString method = QStringLiteral("现金"); // one of PaymentMethod::all()
        QString reference; // jydh: 交易单号 of a 微信, 支付宝 or 银行转账 payment; may be empty
        QString note;
        bool addNewcomer = true; // a newcomer joins the register ("幼儿信息保存到新生班")
    };

    // One row of the book.
    struct BookRow
    {
        QString receiptNumber;
        QString childName;
        QString sex;
        int discountTenths = 0;
        Money due;
        Money received;
        QString date;
        QString className;
        QString type;
        QString note;
    };

    struct Stored
    {
        QString receiptNumber;
        QString childNumber;
        Money due;
    };

    TemporaryReceiptStore(Database &db, const Clock &clock, const Pinyin &pinyin)
        : m_db(db)
        , m_clock(clock)
        , m_pinyin(pinyin)
    {}

    // Amount due: every line's amount, with or without text.
    static Money amountDue(const QList<Line> &lines);
    // Amount received for a discount in tenths: due × discount ÷ 10 rounded half up to the fen when there is a
    // discount (133.33 at 9.5 → 126.66), else the due.
    static Money amountReceived(Money due, int discountTenths);
    // "A:50元;B:80元;" — the stored lines as the book's content text.
    static QString contentText(const QList<Line> &lines);
    // The lines that are stored: item text not blank and amount above 0, in order.
    static QList<Line> storedLines(const QList<Line> &lines);
    // The clerk's message when the receipt cannot be stored; empty when it can.
    static QString refusal(const Receipt &receipt);
    // Full-width digits and points as plain ones ("１２．５" → "12.5"); other characters unchanged.
    static QString plainDigits(const QString &text);
    // A line's amount as the lines grid takes it: digits with at most two decimals, below 1 000 000 000 yuan;
    // full-width digits count. nullopt for anything else (blank, "nan", "1e309", "-5", 20 digits).
    static std::optional<Money> parseLineAmount(const QString &text);
    // A discount in tenths: "0" to "9.9" with at most one decimal ("9.5" → 95); nullopt for anything else.
    static std::optional<int> parseDiscount(const QString &text);
    // The refusal of a newcomer's class that is not a class of the register in a grade.
    static QString unknownClassMessage(const QString &className);
    // "9.5", "0"
    static QString discountText(int discountTenths);

    // Stores the receipt under a new receipt number: book row, receipt row, lines and, for a newcomer who
    // joins the register, the child — all in one transaction. A newcomer's class must be a class of the register
    // in a grade. Throws TemporaryReceiptRefused (nothing stored),
    // DatabaseError or SerialNumberError (nothing stored, no number used).
    Stored store(const Receipt &receipt);

    // Book rows dated from `from` to `to` inclusive, oldest first.
    QList<BookRow> book(const QDate &from, const QDate &to);
    // The lines of a receipt (item, amount) in stored order.
    QList<Line> lines(const QString &receiptNumber);
    // Classes in table order (the editor's class choice).
    QList<SchoolClass> classes();

private:
    Database &m_db;
    const Clock &m_clock;
    const Pinyin &m_pinyin;
};
