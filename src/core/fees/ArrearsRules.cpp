/*
 * Works out what a child owes: which earlier months of the year are still owed, and how much one
 * month comes to. findOwedMonths() and isMonthOwed() test months item by item, while
 * OwedMonthsOfAll does the same for many children using 64-bit masks, one bit per distinct item
 * code, cached per grade and linked-codes pair. amountOwed() walks the items charged in the
 * reference month, hands meal items to addMeal(), childcare-fee items to addChildcare() and adds
 * any other item at its fixed amount. Accumulator writes detail pieces only when the variant shows
 * them, and addBroughtForward() adds opening arrears afterwards.
 */
#include "core/fees/ArrearsRules.h"

#include "core/fees/ChildcareFee.h"
#include "core/fees/FeeSymbols.h"
#include "core/fees/OpeningBalance.h"

#include <algorithm>

namespace {

const QString mealWord = QStringLiteral("伙食");
const QString mealFee = QStringLiteral("伙食费");
const QString mealRefund = QStringLiteral("伙食退费");
const QString childcareWord = QStringLiteral("保育");
const QString childcareFee = QStringLiteral("保育费");
const QString notChargedMark = QStringLiteral("本月不收费");

using Variant = ArrearsRules::Variant;

// Ties one item to the result being built; pieces are appended in item order, which is the order
// detail() prints them.
struct Accumulator
{
    AmountOwed &result;
    const ChargeItem &item;
    bool keepsPieces; // the overview shows the total only: its pieces are never written

    // The piece's texts are made only when they are kept.
    template <typename Texts> void piece(Texts &&texts)
    {
        if (!keepsPieces)
            return;
        // texts returns the amount as shown and its explanation, and is called only when pieces
        // are kept.
        const auto [amount, why] = texts();
        result.pieces.append(OwedPiece{item.itemCode, item.itemName, amount, why});
    }
};

void addMeal(Accumulator &acc, const FeeSymbols &s, Variant variant)
{
    const ChargeItem &item = acc.item;
    const QString &name = item.itemName;
    if (name.contains(mealFee)) {
        // Days present are charged afterwards; in days-absent mode the month's full days in advance.
        const int days = s.countsPresentDays ? s.daysAttended : s.fullDays;
        const Money amount = item.itemAmount * days;
        acc.piece([&] {
            const QString shown = amount.toWholeYuanText();
            return std::pair<QString, QString>{
                shown,
                explainAmount(item.itemAmount.toString() + QStringLiteral("元/天 × %1天").arg(days), amount, shown)};
        });
        acc.result.sum += amount;
        return;
    }
    // In present-days mode a refund item adds nothing, and so does any meal item that is neither
    // the fee nor the refund.
    if (s.countsPresentDays || !name.contains(mealRefund))
        return; // other meal items count nothing
    const Money refund = item.itemAmount * s.attendance;
    // The overview only subtracts and has no zero-refund case: a refund of 0 or less changes the
    // sum by that amount.
    if (variant == Variant::Overview) {
        acc.result.sum -= refund;
        return;
    }
    const QString formula = item.itemAmount.toString() + QStringLiteral("元/天 × 缺勤%1天").arg(s.attendance);
    // In the detailed variants, a refund of zero or less is listed as 0 with "不退" and subtracts
    // nothing.
    if (refund.units() > 0) {
        acc.piece([&] {
            return std::pair<QString, QString>{refund.toRefundText(),
                                               explainAmount(formula, refund, refund.toWholeYuanText())};
        });
        acc.result.sum -= refund;
    } else {
        acc.piece([&] { return std::pair<QString, QString>{QStringLiteral("0"), formula + QStringLiteral("，不退")}; });
    }
}

void addChildcare(Accumulator &acc, const FeeSymbols &s, Variant variant)
{
    const ChargeItem &item = acc.item;
    // ChildcareFee::work picks the case; a discounted fee always adds its whole-yuan value, while
    // an undiscounted full fee adds the stored amount.
    const ChildcareFee fee = ChildcareFee::work(item, s);
    const auto whole = [&fee] {
        return QString::number(fee.wholeYuan());
    };
    switch (fee.kind) {
    // No piece and no amount, although amountOwed() has already marked the child as owing.
    case ChildcareFee::Case::NoRule:
        return;
    // The piece shows 0 and nothing is added to the sum.
    case ChildcareFee::Case::NotAttended:
        acc.piece([&] { return std::pair<QString, QString>{QStringLiteral("0"), fee.explain(QStringLiteral("0"))}; });
        return;
    case ChildcareFee::Case::FullFee:
    case ChildcareFee::Case::NoFullDays:
        if (fee.discounted) {
            acc.piece([&] { return std::pair<QString, QString>{whole(), fee.explain(whole())}; });
            acc.result.sum += Money::fromYuan(fee.wholeYuan());
        } else {
            acc.piece([&] {
                return std::pair<QString, QString>{item.itemAmount.toString(), fee.explain(item.itemAmount.toString())};
            });
            acc.result.sum += item.itemAmount;
        }
        return;
    case ChildcareFee::Case::StartOfTerm:
        if (fee.discounted) {
            acc.piece([&] { return std::pair<QString, QString>{whole(), fee.explain(whole())}; });
            acc.result.sum += Money::fromYuan(fee.wholeYuan());
        } else {
            // The notice shows the fee as stored, the other windows in whole yuan; all add it unrounded.
            acc.piece([&] {
                const QString shown = variant == Variant::Notice ? item.itemAmount.toString() : whole();
                return std::pair<QString, QString>{shown, fee.explain(shown)};
            });
            acc.result.sum += item.itemAmount;
        }
        return;
    case ChildcareFee::Case::DayRule: {
        acc.piece([&] { return std::pair<QString, QString>{whole(), fee.explain(whole())}; });
        // The notice adds some day-rule amounts unrounded; everything else adds the whole yuan shown.
        const bool addsExact = variant == Variant::Notice && (s.rule == 1 || (s.rule == 2 && fee.discounted) ||
                                                              (s.rule == 4 && fee.appliedRule == 1 && !fee.discounted));
        if (addsExact)
            acc.result.sum += fee.exact;
        else
            acc.result.sum += Money::fromYuan(fee.wholeYuan());
        return;
    }
    }
}

} // namespace

QString OwedMonths::actionLinks(const QString &childNumber, int year, int month)
{
    // The target is "<child>,<year>-<month>-1": the month is not zero-padded and the day is always
    // 1. The leading 0 or 1 of each href chooses collecting or not charging.
    const QString target =
        childNumber + u',' + QString::number(year) + u'-' + QString::number(month) + QStringLiteral("-1");
    return QStringLiteral("<p align=\"center\" fontsize=12><a href=\"0,") + target +
           QStringLiteral("\">补收欠费</a>    <a href=\"1,") + target + QStringLiteral("\">本月不收费</a></p>");
}

QString OwedMonths::broughtForwardLinks(const QString &childNumber, Money amount)
{
    // Prefix 2 marks the brought-forward action; the amount is shown as plain text next to the
    // link.
    return QStringLiteral("<p align=\"center\" fontsize=12><a href=\"2,") + childNumber +
           QStringLiteral("\">补收欠费</a>    ") + amount.toString() + QStringLiteral("元</p>");
}

QString AmountOwed::detail() const
{
    // Piece texts are joined with nothing between them, so any spacing must come from each piece's
    // text().
    QString text;
    for (const OwedPiece &piece : pieces)
        text += piece.text();
    return text;
}

namespace ArrearsRules {

namespace {

// Whether an item can make a month owed for any child: not the exact meal items (whole-name tests here, unlike the
// "contains" tests of the fee rules; the meal refund only when present days are counted).
bool canBeOwed(const ChargeItem &item, bool countsPresentDays)
{
    // Only exact names are excluded; another item whose name merely contains the meal word can
    // still make a month owed.
    return item.itemName != mealFee && !(countsPresentDays && item.itemName == mealRefund);
}

// The items that can make a month owed for this child whatever the month: of its grade, linked to it, canBeOwed.

QList<const ChargeItem *> owingItems(const QList<ChargeItem> &items, const ChildFeeProfile &child,
                                     bool countsPresentDays)
{
    // Linked codes match item codes regardless of case.
    const QStringList linked = child.linkedCodes();
    QList<const ChargeItem *> result;
    for (const ChargeItem &item : items) {
        if (item.appliesToGrade(child.gradeName) && linked.contains(item.itemCode, Qt::CaseInsensitive) &&
            canBeOwed(item, countsPresentDays))
            result.append(&item);
    }
    return result;
}

bool monthOwed(const QList<const ChargeItem *> &owing, int month, const MonthPayments &payments)
{
    // A month with no payment record at all is owed, even if no item is charged in it.
    if (!payments.hasRecord)
        return true;
    // A not-charged remark clears the month whatever its items are.
    if (marksNotCharged(payments.firstRemark))
        return false;
    for (const ChargeItem *item : owing) {
        if (item->chargedIn(month) && !payments.paidCodes.contains(item->itemCode))
            return true;
    }
    return false;
}

// The total as the variant writes it: the overview exact, the others in whole yuan (halves to even), the notice
// with its unit.
QString totalText(const ExactAmount &sum, Variant variant)
{
    // Example for a sum of 1100.5: the overview writes it exactly, the other variants give 1100
    // (half to even) and the notice writes "1100元".
    if (variant == Variant::Overview)
        return sum.toMoney().toString();
    const QString total = QString::number(sum.wholeYuan(Money::Rounding::HalfToEven));
    return variant == Variant::Notice ? total + QStringLiteral("元") : total;
}

} // namespace

bool marksNotCharged(const QString &firstRemark)
{
    return firstRemark.contains(notChargedMark);
}

bool isMonthOwed(const QList<ChargeItem> &items, const ChildFeeProfile &child, bool countsPresentDays, int month,
                 const MonthPayments &payments)
{
    return monthOwed(owingItems(items, child, countsPresentDays), month, payments);
}

namespace {

// The first month of the year of `today` that can be owed: the enrolment month (or January), none before the
// go-live month; nothing (0) when no month up to the month before today's can be.
int firstMonthThatCanBeOwed(const ChildFeeProfile &child, const FeeSettings &settings, QDate today)
{
    const int year = today.year();
    // A child enrolled in an earlier year can owe from January onward.
    int first = child.enrolmentDate.isValid() && child.enrolmentDate.year() == year ? child.enrolmentDate.month() : 1;
    // A go-live month in a later year means no month of this year can be owed.
    if (settings.goLiveMonth.isValid() && settings.goLiveMonth.year() > year)
        return 0;
    if (settings.goLiveMonth.isValid() && settings.goLiveMonth.year() == year)
        first = std::max(first, settings.goLiveMonth.month());
    // Only months before today's month count: in March, a first month of 3 gives 0, while 1 allows
    // months 1 and 2. In January nothing can be owed.
    return first > today.month() - 1 ? 0 : first;
}

} // namespace

OwedMonths findOwedMonths(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                          const YearPayments &payments, QDate today)
{
    OwedMonths owed;
    owed.year = today.year();
    if (items.isEmpty())
        return owed;
    const int first = firstMonthThatCanBeOwed(child, settings, today);
    if (first == 0)
        return owed;
    const QList<const ChargeItem *> owing = owingItems(items, child, settings.countsPresentDays);
    for (int month = first; month <= today.month() - 1; ++month) {
        // payments holds one entry per month, indexed by month minus 1.
        if (monthOwed(owing, month, payments.at(std::size_t(month - 1))))
            owed.months.append(month);
    }
    return owed;
}

OwedMonthsOfAll::OwedMonthsOfAll(const QList<ChargeItem> &items, const FeeSettings &settings)
    : m_items(items)
    , m_settings(settings)
{
    // Each distinct code gets a number in the order it is first seen; a repeated code keeps its
    // first number and shares that bit.
    for (const ChargeItem &item : items) {
        if (!m_codeNumber.contains(item.itemCode)) {
            m_codeNumber.insert(item.itemCode, int(m_codes.size()));
            m_codes.append(item.itemCode);
        }
    }
    // When fits() is false no owing items are built, and find() must not be called because it
    // asserts fits().
    if (!fits())
        return;
    // As owingItems, less what depends on the child.
    for (const ChargeItem &item : items) {
        if (!canBeOwed(item, settings.countsPresentDays))
            continue;
        // The bit comes from the code's number: the third distinct code has number 2 and bit value
        // 4.
        OwingItem owing{&item, item.itemCode.toCaseFolded(), quint64(1) << m_codeNumber.value(item.itemCode), 0};
        for (int month = 1; month <= 12; ++month) {
            // Month m sets bit m−1: an item charged in January and September sets bits 0 and 8.
            if (item.chargedIn(month))
                owing.months |= 1u << (month - 1);
        }
        m_owingItems.append(owing);
    }
}

OwedMonths OwedMonthsOfAll::find(const ChildFeeProfile &child, const PaidYear &payments, QDate today)
{
    Q_ASSERT(fits());
    OwedMonths owed;
    owed.year = today.year();
    if (m_items.isEmpty())
        return owed;
    const int first = firstMonthThatCanBeOwed(child, m_settings, today);
    if (first == 0)
        return owed;
    // Children sharing a grade name and the same linked-codes value reuse one set of twelve
    // monthly masks.
    auto found = m_owing.constFind({child.gradeName, child.linkedItemCodes});
    if (found == m_owing.cend()) {
        QStringList linked = child.linkedCodes();
        for (QString &code : linked)
            code = code.toCaseFolded();
        std::array<quint64, 12> owing{};
        for (const OwingItem &item : std::as_const(m_owingItems)) {
            // Codes are case-folded on both sides here, the same effect as the case-insensitive
            // test in owingItems().
            if (!item.item->appliesToGrade(child.gradeName) || !linked.contains(item.foldedCode))
                continue;
            for (int month = 1; month <= 12; ++month) {
                if (item.months & (1u << (month - 1)))
                    owing[std::size_t(month - 1)] |= item.bit;
            }
        }
        found = m_owing.insert({child.gradeName, child.linkedItemCodes}, owing);
    }
    // As monthOwed: a month without a record is owed, one marked as not charged is not, else it is owed while an
    // owing item charged in it is unpaid.
    for (int month = first; month <= today.month() - 1; ++month) {
        const PaidMonth &paid = payments.at(std::size_t(month - 1));
        // Example: owing mask 0b101 with paid mask 0b001 leaves 0b100, so the month is owed. A
        // paid mask of 0b101 leaves 0, so it is not.
        if (!paid.hasRecord || (!paid.notCharged && ((*found)[std::size_t(month - 1)] & ~paid.paidCodes) != 0))
            owed.months.append(month);
    }
    return owed;
}

AmountOwed amountOwed(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                      QDate referenceDate, Variant variant, const QSet<QString> &paidCodes)
{
    AmountOwed result;
    const FeeSymbols s = FeeSymbols::work(settings, child, referenceDate);
    // days takes attendance in present-days mode and daysAttended otherwise.
    result.days = s.countsPresentDays ? s.attendance : s.daysAttended;
    // Before go-live nothing is summed and owed stays false; the total is a zero written in the
    // variant's format.
    if (settings.isBeforeGoLive(referenceDate)) {
        result.beforeGoLive = true;
        result.total = totalText(result.sum, variant);
        return result;
    }
    for (const ChargeItem &item : items) {
        if (!item.appliesToGrade(child.gradeName) || !item.chargedIn(s.month) || !s.isLinked(item.itemCode))
            continue;
        // Only the notice drops items already paid; the other variants count them as well.
        if (variant == Variant::Notice && paidCodes.contains(item.itemCode))
            continue;
        // Set before the handlers run, so an item that ends up adding nothing still marks the
        // child as owing.
        result.owed = true;
        Accumulator acc{result, item, variant != Variant::Overview};
        const QString &name = item.itemName;
        if (name.contains(mealWord)) {
            addMeal(acc, s, variant);
        } else if (name.contains(childcareFee)) {
            addChildcare(acc, s, variant);
        } else if (variant == Variant::PaymentStatus || !name.contains(childcareWord)) {
            acc.piece([&] {
                return std::pair<QString, QString>{item.itemAmount.toString(),
                                                   QStringLiteral("固定金额 ") + item.itemAmount.toString()};
            });
            result.sum += item.itemAmount;
        }
    }
    result.total = totalText(result.sum, variant);
    return result;
}

void addBroughtForward(AmountOwed &owed, Money unpaid, Variant variant)
{
    // A balance of zero or less leaves the result unchanged, including its owed flag.
    if (unpaid <= Money())
        return;
    owed.owed = true;
    if (variant != Variant::Overview)
        owed.pieces.append({OpeningBalance::itemCode(), OpeningBalance::itemName(), unpaid.toString(),
                            QStringLiteral("期初欠费未收部分 ") + unpaid.toString()});
    owed.sum += unpaid;
    // The total is rewritten so that it includes the added balance.
    owed.total = totalText(owed.sum, variant);
}

QString overviewDue(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                    QDate referenceDate)
{
    // The overview counts every item, because the default empty paidCodes is only consulted by the
    // notice.
    return amountOwed(items, child, settings, referenceDate, Variant::Overview).total;
}

} // namespace ArrearsRules
