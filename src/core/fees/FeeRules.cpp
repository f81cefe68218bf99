/*
 * Works out one child's fee sheet for one month from the charge items. Each item for the child's
 * grade goes through amountOf, which picks an amount text and a tooltip from the item's name and
 * the symbols FeeSymbols::work derives. It then goes through preTicked, which sets the starting
 * tick and its reason. Ticked lines are moved ahead and summed by sumTicked; no state is kept
 * between calls.
 */
#include "core/fees/FeeRules.h"

#include "core/fees/ChildcareFee.h"
#include "core/fees/FeeSymbols.h"

#include <algorithm>

namespace {

const QString mealWord = QStringLiteral("伙食");
const QString mealFee = QStringLiteral("伙食费");       // per day
const QString mealMonthly = QStringLiteral("伙食月费"); // per month
const QString mealRefund = QStringLiteral("伙食退费");  // refund of absent days
const QString childcareWord = QStringLiteral("保育");
const QString childcareFee = QStringLiteral("保育费");
const QString allGrades = QStringLiteral("全部年级");

// The grid cell's amount text, which may stay empty, and the tooltip explanation that goes with
// it.
struct Amount
{
    QString text;
    QString why;
};

// "12元/天 × 22天 = 264"
Amount perDayMeal(const ChargeItem &item, int days)
{
    const Money exact = item.itemAmount * days;
    const QString shown = exact.toWholeYuanText();
    return {shown, explainAmount(item.itemAmount.toString() + QStringLiteral("元/天 × %1天").arg(days), exact, shown)};
}

// Step 3 to 6 of the calculation: the amount text of one item.
Amount amountOf(const ChargeItem &item, const FeeSymbols &s)
{
    const QString &name = item.itemName;
    Amount amount;
    // The blocks run in sequence and later ones overwrite earlier ones: the childcare block and
    // the final fixed-amount rule can replace what the meal branches wrote.
    if (name.contains(mealFee)) {
        amount = perDayMeal(item, s.countsPresentDays ? s.attendance : s.fullDays);
    } else if (name.contains(mealMonthly)) {
        amount.text = item.itemAmount.toWholeYuanText();
        amount.why = QStringLiteral("每月 ") + item.itemAmount.toString();
        // The arrow is added only when rounding to whole yuan changed the figure that is shown.
        if (amount.text != item.itemAmount.toString())
            amount.why += QStringLiteral(" → ") + amount.text;
    }

    if (name.contains(mealRefund)) {
        // A refund is worked out only when figures count absent days and s.normalCharging is set;
        // s.attendance is then the number of absent days.
        if (!s.countsPresentDays && s.normalCharging) {
            // The test uses the daily amount rounded halves to even, the refund the exact product.
            const qint64 roundedDaily = item.itemAmount.wholeYuan(Money::Rounding::HalfToEven);
            const Money refund = item.itemAmount * s.attendance;
            const QString formula = item.itemAmount.toString() + QStringLiteral("元/天 × 缺勤%1天").arg(s.attendance);
            // Example: a daily amount of 0.50 rounds half to even to 0, so 4 absent days give a
            // test of 0 and no refund, even though the exact product is 2.00.
            if (roundedDaily * s.attendance <= 0) {
                amount.text = QStringLiteral("0");
                amount.why = formula + QStringLiteral("，不退");
            } else {
                amount.text = refund.toRefundText();
                amount.why =
                    explainAmount(formula, refund, refund.toWholeYuanText()) + QStringLiteral("，退 ") + amount.text;
            }
        } else if (amount.text.isEmpty()) {
            amount.why =
                s.countsPresentDays ? QStringLiteral("按出勤收伙食费，不退费") : QStringLiteral("开学收费，不退伙食费");
        }
    }

    if (name.contains(childcareFee)) {
        const ChildcareFee fee = ChildcareFee::work(item, s);
        switch (fee.kind) {
        case ChildcareFee::Case::NotAttended:
            amount.text = QStringLiteral("0");
            break;
        case ChildcareFee::Case::NoRule:
            break; // nothing is written
        default:
            // Discounted fees and the day rule show a computed whole-yuan figure; every other case
            // shows the item's listed amount.
            amount.text = fee.discounted || fee.kind == ChildcareFee::Case::DayRule ? QString::number(fee.wholeYuan())
                                                                                    : item.itemAmount.toString();
            break;
        }
        amount.why = fee.explain(amount.text);
    }

    // Any item whose name holds neither keyword is a fixed amount, and this overrides everything
    // above.
    if (!name.contains(mealWord) && !name.contains(childcareWord)) {
        amount.text = item.itemAmount.toString();
        amount.why = QStringLiteral("固定金额 ") + amount.text;
    } else if (amount.text.isEmpty() && amount.why.isEmpty()) {
        amount.why = name.contains(mealWord) ? QStringLiteral("未识别的伙食项目，不计金额")
                                             : QStringLiteral("未识别的保育项目，不计金额");
    }
    return amount;
}

bool isZeroAmount(const QString &text)
{
    const auto value = Money::parse(text); // empty or "-" count as 0
    return !value || value->isZero();
}

// Step 8: whether the line starts ticked; `reason` says why not.
bool preTicked(const ChargeItem &item, const QString &amountText, const FeeSymbols &s, const QSet<QString> &paidCodes,
               QString *reason)
{
    // The checks run in this order, so only the first failing one supplies the reason.
    if (!item.chargedIn(s.month)) {
        *reason = QStringLiteral("本月不收");
        return false;
    }
    if (paidCodes.contains(item.itemCode)) {
        *reason = QStringLiteral("本月已缴");
        return false;
    }
    if (!s.isLinked(item.itemCode)) {
        *reason = QStringLiteral("未关联该幼儿");
        return false;
    }
    const QString &name = item.itemName;
    // Every non-meal item that passes the three checks above starts ticked.
    if (!name.contains(mealWord))
        return true;
    // A monthly meal fee is due like the daily one.
    if (name.contains(mealFee) || name.contains(mealMonthly))
        return true;
    if (!s.countsPresentDays && name.contains(mealRefund)) {
        // A refund line for all grades stays ticked even at zero; a refund for one grade needs a
        // nonzero amount.
        if (item.applicableGrade == allGrades || !isZeroAmount(amountText))
            return true;
        *reason = QStringLiteral("退费为0，不勾选");
        return false;
    }
    *reason = QStringLiteral("不自动勾选");
    return false;
}

} // namespace

namespace FeeRules {

QString caption(const QString &childName, QDate billingDate)
{
    // Year and month are written without padding: March 2024 gives 2024年3月.
    return childName + QStringLiteral("%1年%2月缴费详情").arg(billingDate.year()).arg(billingDate.month());
}

FeeSheet calculateFees(const QList<ChargeItem> &items, const ChildFeeProfile &child, const FeeSettings &settings,
                       const QSet<QString> &paidCodes, QDate billingDate)
{
    FeeSheet sheet;
    sheet.caption = caption(child.childName, billingDate);
    sheet.billingDate = billingDate;
    // With no items at all the sheet is only flagged; the symbols are never worked, and the lines
    // and totals stay empty.
    if (items.isEmpty()) {
        sheet.noItems = true;
        return sheet;
    }
    const FeeSymbols s = FeeSymbols::work(settings, child, billingDate);
    sheet.attendanceMissing = s.attendanceMissing;
    sheet.lines.reserve(items.size());
    for (const ChargeItem &item : items) {
        // Items for another grade get no line at all, unlike the lines that are merely unticked.
        if (!item.appliesToGrade(child.gradeName))
            continue;
        FeeLine line;
        line.code = item.itemCode;
        line.name = item.itemName;
        line.cycle = item.chargeCycle;
        const Amount amount = amountOf(item, s);
        line.amount = amount.text;
        line.why = amount.why;
        QString reason;
        line.ticked = preTicked(item, amount.text, s, paidCodes, &reason);
        if (!reason.isEmpty())
            line.why = line.why.isEmpty() ? reason : line.why + u'；' + reason;
        sheet.lines.append(line);
    }
    // Ticked lines first; within each group the items keep their table order.
    std::stable_partition(sheet.lines.begin(), sheet.lines.end(), [](const FeeLine &line) { return line.ticked; });
    sheet.totals = sumTicked(sheet.lines);
    return sheet;
}

FeeTotals sumTicked(const QList<FeeLine> &lines)
{
    FeeTotals totals;
    for (const FeeLine &line : lines) {
        if (!line.ticked || line.amount.trimmed().isEmpty())
            continue;
        const auto value = Money::parse(line.amount);
        if (!value)
            continue; // not a number: contributes nothing
        // Negative lines lower the amount due and add their magnitude to the reduction: lines of
        // 300 and -20 give due 280 and reduction 20.
        totals.due += *value;
        if (value->isNegative())
            totals.reduction += value->abs();
    }
    return totals;
}

} // namespace FeeRules
