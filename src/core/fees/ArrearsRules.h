#pragma once

#include "core/fees/ChargeItem.h"
#include "core/fees/ChildFeeProfile.h"
#include "core/fees/ExactAmount.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>

// The codes of the items paid for in one month: a handful, so a flat list beats a hash set (a whole year of
// the kindergarten holds some 10 000 of them).
class PaidCodes
{
public:
    void insert(const QString &code)
    {
        if (!contains(code))
            m_codes.append(code);
    }
    bool contains(const QString &code) const { return m_codes.contains(code); }
    qsizetype size() const { return m_codes.size(); }
    bool isEmpty() const { return m_codes.isEmpty(); }

private:
    QList<QString> m_codes;
};

// What a month's receipts say about one child: whether any receipt or marker row exists, the remark of the
// first one (in the order they were written), and the codes of the items paid for.
struct MonthPayments
{
    bool hasRecord = false;
    QString firstRemark;
    PaidCodes paidCodes;
};
using YearPayments = std::array<MonthPayments, 12>; // months 1..12

// The same facts for the whole kindergarten in a compact form: the charge items' codes are numbered once (see
// OwedMonthsOfAll) and the codes paid in a month are a set of those numbers; the first remark is kept only as
// whether it marks the month as not charged.
struct PaidMonth
{
    bool hasRecord = false;
    bool notCharged = false;
    quint64 paidCodes = 0; // bit i: the code numbered i was paid
};
using PaidYear = std::array<PaidMonth, 12>; // months 1..12

// The months of the current year a child has not paid (`findOwedMonths`), and what is still unpaid of its
// arrears brought forward.
struct OwedMonths
{
    int year = 0;
    QList<int> months; // ascending
    Money broughtForward;

    bool isEmpty() const { return months.isEmpty() && broughtForward <= Money(); }

    // The link text of the "操    作" cell for one owed month: "补收欠费" (action 0) and "本月不收费" (action 1).
    static QString actionLinks(const QString &childNumber, int year, int month);
    // The cell of the arrears brought forward: "补收欠费" (action 2) and the amount.
    static QString broughtForwardLinks(const QString &childNumber, Money amount);
};

// One piece of an amount owed: " 伙食费:264元".
struct OwedPiece
{
    QString code;
    QString name;
    QString amount; // the amount text of the piece
    QString why;

    QString text() const { return u' ' + name + u':' + amount + QStringLiteral("元"); }
};

// The amount one child owes for one month and what it is made of.
struct AmountOwed
{
    bool owed = false;         // at least one item counts for the child (unpaid, for the arrears notice)
    bool beforeGoLive = false; // the month lies before the go-live month: nothing is owed for it
    QString total;     // as the window shows it
    ExactAmount sum;   // the sum before the total's rounding
    QList<OwedPiece> pieces;
    int days = 0; // attendance figure shown beside it: A in days-present mode, D otherwise

    QString detail() const;
};

namespace ArrearsRules {

// The three windows that show an amount owed each apply the rule with small differences.
enum class Variant {
    PaymentStatus, // payment status window (`amountOwed`): total rounded halves to even
    Overview,      // whole-kindergarten overview (`overviewDue`): exact total, no pieces
    Notice,        // arrears query and notices (`amountOwed`): unpaid items only, total + "元"
};

// Owed months of the year of `today`, from the enrolment month (or January) to the month before today's, none
// before the go-live month. `payments` are the child's receipts of that year.
OwedMonths findOwedMonths(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                          const YearPayments &payments, QDate today);

// findOwedMonths for many children: the items' codes numbered once (at most 64 of them: fits()), and the owing items
// of each month worked out once for every grade and set of linked codes that children share.
class OwedMonthsOfAll
{
public:
    OwedMonthsOfAll(const QList<ChargeItem> &items, const FeeSettings &settings);

    bool fits() const { return m_codes.size() <= 64; }
    // The codes in their numbering: bit i of PaidMonth::paidCodes stands for codes().at(i).
    const QStringList &codes() const { return m_codes; }
    // What findOwedMonths answers for the child, from its year in compact form.
    OwedMonths find(const ChildFeeProfile &child, const PaidYear &payments, QDate today);

private:
    // An item that can make a month owed (not one of the exact meal items), worked out once for every child.
    struct OwingItem
    {
        const ChargeItem *item = nullptr;
        QString foldedCode; // the code case-folded, as linked codes are compared
        quint64 bit = 0;    // the code's bit
        unsigned months = 0; // bit m-1: charged in month m
    };

    const QList<ChargeItem> &m_items;
    const FeeSettings &m_settings;
    QStringList m_codes;
    QHash<QString, int> m_codeNumber;
    QList<OwingItem> m_owingItems;
    // Per grade and linked-codes text: the owing items charged in each month, as code bits.
    QHash<std::pair<QString, QString>, std::array<quint64, 12>> m_owing;
};

// Whether the remark of a month's first record marks the month as not charged ("本月不收费").
bool marksNotCharged(const QString &firstRemark);

// Whether one month is owed (step 3 of findOwedMonths).
bool isMonthOwed(const QList<ChargeItem> &items, const ChildFeeProfile &child, bool countsPresentDays, int month,
                 const MonthPayments &payments);

// The amount owed for the month of `referenceDate`: nothing (total "0") for a month before the go-live month.
// `paidCodes` is used by the Notice variant only.
AmountOwed amountOwed(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                      QDate referenceDate, Variant variant, const QSet<QString> &paidCodes = {});

// Adds what is still unpaid of the child's arrears brought forward (nothing when it is not positive) as a piece of
// its own, " 期初欠费:800元", and works out the total again as the variant writes it.
void addBroughtForward(AmountOwed &owed, Money unpaid, Variant variant);

// The overview's amount due: the exact total in general number form.
QString overviewDue(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                    QDate referenceDate);

} // namespace ArrearsRules
