/*
 * Works out the childcare fee of one item for one month from the fee symbols. More days than the
 * threshold pays in full. No days pays nothing in normal charging and in full otherwise. In
 * between, the configured rule picks pro rata, percentage or per-day pricing. Each helper sets the
 * case, the exact amount and a formula, and then applies any discount last; explain later joins
 * the reason, the formula and the rounding that was shown.
 */
#include "core/fees/ChildcareFee.h"

#include "core/fees/ChargeItem.h"
#include "core/fees/FeeSymbols.h"

namespace {

// Z / 10 as a fraction of ten-thousandths: Z is kept in ten-thousandths of a tenth.
constexpr qint64 discountDenominator = 100000;

// Runs after the amount and formula are set, so the discount scales the finished amount and " × "
// plus its text closes the formula. Example: 9.5 tenths is 95000 units, so the amount is scaled by
// 95000/100000 = 0.95.
void applyDiscount(ChildcareFee &fee, const FeeSymbols &s)
{
    if (!s.hasDiscount())
        return;
    fee.discounted = true;
    fee.exact = fee.exact.scaled(s.discountUnits, discountDenominator);
    fee.formula += QStringLiteral(" × ") + s.discountText();
}

void fullFee(ChildcareFee &fee, const ChargeItem &item, const FeeSymbols &s, ChildcareFee::Case kind,
             const QString &reason)
{
    fee.kind = kind;
    fee.exact = item.itemAmount;
    fee.reason = reason;
    fee.formula = item.itemAmount.toString();
    applyDiscount(fee, s);
}

void proRata(ChildcareFee &fee, const ChargeItem &item, const FeeSymbols &s)
{
    // With no full-attendance days the division would be by zero, so the full fee is charged under
    // its own case instead.
    if (s.fullDays == 0) {
        fullFee(fee, item, s, ChildcareFee::Case::NoFullDays, QStringLiteral("满勤天数为0，无法按天折算，收全额 "));
        return;
    }
    fee.kind = ChildcareFee::Case::DayRule;
    fee.appliedRule = 1;
    // Kept exact as amount × D / full days, e.g. 800 × 3 / 22, with no rounding yet.
    fee.exact = ExactAmount(item.itemAmount).scaled(s.daysAttended, s.fullDays);
    fee.formula = item.itemAmount.toString() + QStringLiteral(" ÷ %1天 × %2天").arg(s.fullDays).arg(s.daysAttended);
    applyDiscount(fee, s);
}

void percentage(ChildcareFee &fee, const ChargeItem &item, const FeeSymbols &s)
{
    fee.kind = ChildcareFee::Case::DayRule;
    fee.appliedRule = 2;
    fee.exact = ExactAmount(item.itemAmount).scaled(s.percent, 100);
    fee.formula = item.itemAmount.toString() + QStringLiteral(" × %1%").arg(s.percent);
    applyDiscount(fee, s);
}

void perDay(ChildcareFee &fee, const FeeSymbols &s)
{
    fee.kind = ChildcareFee::Case::DayRule;
    fee.appliedRule = 3;
    // Whole days times whole yuan per day, e.g. 3 days × 30 yuan = 90 yuan; the item's own amount
    // plays no part.
    fee.exact = Money::fromYuan(qint64(s.daysAttended) * s.perDay);
    fee.formula = QStringLiteral("%1元/天 × %2天").arg(s.perDay).arg(s.daysAttended);
    applyDiscount(fee, s);
}

} // namespace

ChildcareFee ChildcareFee::work(const ChargeItem &item, const FeeSymbols &s)
{
    ChildcareFee fee;
    const int d = s.daysAttended;
    // The threshold is checked first, so any D above it pays in full whatever the rule.
    if (d > s.threshold) {
        fullFee(fee, item, s, Case::FullFee, QStringLiteral("出勤%1天 > %2天，收全额 ").arg(d).arg(s.threshold));
    } else if (d <= 0) {
        if (s.normalCharging) {
            fee.kind = Case::NotAttended;
            fee.reason = QStringLiteral("上月出勤%1天，不收").arg(d);
        } else {
            fullFee(fee, item, s, Case::StartOfTerm, QStringLiteral("开学收费，收全额 "));
        }
    } else {
        switch (s.rule) {
        case 1:
            proRata(fee, item, s);
            break;
        case 2:
            percentage(fee, item, s);
            break;
        case 3:
            perDay(fee, s);
            break;
        // Rules 4 and 5 mix two rules: above their limit (values1 or values3) they use the
        // percentage, and at or below it pro rata or per day.
        case 4:
            if (s.values1 < d)
                percentage(fee, item, s);
            else
                proRata(fee, item, s);
            break;
        case 5:
            if (s.values3 < d)
                percentage(fee, item, s);
            else
                perDay(fee, s);
            break;
        default:
            fee.kind = Case::NoRule;
            fee.reason = QStringLiteral("保育费规则%1无效，不计金额").arg(s.rule);
            break;
        }
    }
    return fee;
}

// Shows the value only when it differs from the formula text, and adds "→ shown" only when
// rounding or approximation changed it.
QString explainAmount(const QString &formula, const ExactAmount &exact, const QString &shown)
{
    bool approximate = false;
    const QString value = exact.toText(&approximate);
    if (!approximate && value == shown)
        return formula == value ? formula : formula + QStringLiteral(" = ") + value;
    return formula + (approximate ? QStringLiteral(" ≈ ") : QStringLiteral(" = ")) + value + QStringLiteral(" → ") +
           shown;
}

QString ChildcareFee::explain(const QString &shown) const
{
    // An empty formula happens in the NotAttended and NoRule cases, which carry no amount. The
    // other reasons end in a blank so the formula can follow straight after.
    if (formula.isEmpty())
        return reason;
    return reason + explainAmount(formula, exact, shown);
}
