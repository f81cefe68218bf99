#pragma once

#include "core/base/Money.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>

class Clock;
class Database;

// One row of the settlement list: the takings of one payment date in one settlement state.
struct TakingsRow
{
    QString date;      // payment date (jfsj)
    Money amount;      // sum of the amounts received
    int count = 0;     // number of receipts
    QString settled;   // "是" or "否"
    QString settledAt; // settlement time; empty while unsettled
    // The amounts received per payment method, in the order of PaymentMethod::all(); they add up to `amount`.
    std::array<Money, 5> byMethod{};
};

// One receipt of a settlement as the detail grid shows it.
struct SettlementReceipt
{
    QString receiptNumber;
    QString childNumber;
    QString childName; // the child's name, or the child number when the child is no longer in the register
    QString className; // empty when the child is no longer in the register
    Money received;
    Money due;
    QString method;
    QString items; // "保育费:800元;伙食费:300元(2024年5月)"
};

// The summary under a settlement's receipts, per payment method (in the order of PaymentMethod::all(); a method
// text that is none of them counts as card). The methods add up the amounts due.
struct SettlementSummary
{
    std::array<int, 5> counts{};
    std::array<Money, 5> amounts{};
    Money due;
    Money received;

    void add(const SettlementReceipt &receipt);
    // "现金2人,合计:1500元;刷卡1人,合计:1234.5元;微信0人,合计:0元;支付宝0人,合计:0元;银行转账0人,合计:0元。
    // 共计:3人,2734.5元;应收金额:2734.5元,实收金额:2734.5元。"
    QString text() const;
};

// The takings of one month of payment dates, in total and per payment method as stored (trimmed).
struct MonthTakings
{
    int month = 0; // 1..12
    Money amount;
    QList<std::pair<QString, Money>> byMethod; // by method name
};

struct Settlement
{
    QList<SettlementReceipt> receipts; // by payment date, then receipt number
    SettlementSummary summary;
};

// The day's takings of receipts and temporary receipts, and their settlement.
class TakingsStore
{
public:
    TakingsStore(Database &db, const Clock &clock);

    // Per payment date and settlement state, newest date first (the settlement list).
    QList<TakingsRow> takings();

    // Per month of payment dates of `year` (every month 1..12, in order): the receipts the takings list counts.
    QList<MonthTakings> takingsByMonth(int year);

    enum class SettleOutcome { Settled, AlreadySettled, NoReceipts };
    struct SettleResult
    {
        SettleOutcome outcome = SettleOutcome::NoReceipts;
        QString settledAt; // the time stamped when settled
        int receipts = 0;  // receipts stamped
    };
    // Stamps every receipt of payment date `date` (ISO), of any kind, as settled with one settlement time, in
    // one statement — receipts settled earlier on that date included, so the date's rows become one. Refused
    // when the date has no unsettled receipt. The time is unique to this settlement: when another date was
    // settled in the same second, the next free second is taken, so a settlement's detail lists only its own
    // receipts. Two desks settling at the same moment are taken one after the other.
    SettleResult settle(const QString &date);

    // The receipts stamped with `settledAt`, with their item texts and summary.
    Settlement settlement(const QString &settledAt);

    // "保育费:800元;伙食费:300元" from a receipt's lines in stored order.
    static QString itemText(const QList<std::pair<QString, Money>> &lines);

    // The settled payment dates a receipt was deleted from afterwards, as the record of changes tells them.
    QSet<QString> changedAfterSettlement();

private:
    // settle() inside its transaction, holding the settlement lock.
    SettleResult settleLocked(const QString &date);

    Database &m_db;
    const Clock &m_clock;
};
