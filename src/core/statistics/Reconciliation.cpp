/*
 * Pairs a day's receipts with statement lines one to one in three passes, each over what earlier
 * passes left. The shared state is lineOfReceipt (the line a receipt got, -1 while it has none),
 * lineTaken and how, which records the pass that matched it. Once all passes are done, the result
 * is built from that state. The sums and summary text of ReconciliationResult only add up the
 * three lists reconcile fills.
 */
#include "core/statistics/Reconciliation.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

// The shortest typed reference taken as the last digits of a statement's.
constexpr qsizetype minimumLastDigits = 4;

// Both the index and the lookup go through this, so references compare with letters in any case.
QString key(const QString &reference)
{
    return reference.toUpper();
}

} // namespace

QString MatchedPayment::byText() const
{
    // AmountAndTime breaks to the final return, which also answers for any value outside the enum.
    switch (by) {
    case By::Reference:
        return QStringLiteral("交易单号");
    case By::LastDigits:
        return QStringLiteral("单号尾号");
    case By::AmountAndTime:
        break;
    }
    return QStringLiteral("金额与时间");
}

Money ReconciliationResult::matchedAmount() const
{
    Money sum;
    for (const MatchedPayment &match : matched)
        sum += match.line.amount;
    return sum;
}

Money ReconciliationResult::receiptsWithoutPaymentAmount() const
{
    Money sum;
    for (const ReceiptToMatch &receipt : receiptsWithoutPayment)
        sum += receipt.amount;
    return sum;
}

Money ReconciliationResult::paymentsWithoutReceiptAmount() const
{
    Money sum;
    for (const StatementLine &line : paymentsWithoutReceipt)
        sum += line.amount;
    return sum;
}

QString ReconciliationResult::summaryText() const
{
    // The placeholders are filled in the order of the arg calls, so the calls must stay in step
    // with %1 to %6.
    return QStringLiteral("已匹配 %1 笔 %2元；未到账 %3 笔 %4元；未开收据 %5 笔 %6元")
        .arg(matched.size())
        .arg(matchedAmount().toString())
        .arg(receiptsWithoutPayment.size())
        .arg(receiptsWithoutPaymentAmount().toString())
        .arg(paymentsWithoutReceipt.size())
        .arg(paymentsWithoutReceiptAmount().toString());
}

ReconciliationResult reconcile(const QList<ReceiptToMatch> &receipts, const QList<StatementLine> &lines)
{
    // how starts as Reference for every receipt, so pass 1 need not set it; later passes overwrite
    // it only for the receipts they match.
    QList<int> lineOfReceipt(receipts.size(), -1);
    QList<MatchedPayment::By> how(receipts.size(), MatchedPayment::By::Reference);
    QList<bool> lineTaken(lines.size(), false);

    // 1. Whole references. A reference printed twice on a statement pairs with its first free line.
    QHash<QString, QList<int>> linesByReference;
    // Lines without a reference stay out of the index, and they are too short for pass 2, so they
    // can only be matched by amount.
    for (int l = 0; l < lines.size(); ++l) {
        if (!lines.at(l).reference.isEmpty())
            linesByReference[key(lines.at(l).reference)].append(l);
    }
    for (int r = 0; r < receipts.size(); ++r) {
        const ReceiptToMatch &receipt = receipts.at(r);
        // A receipt typed without a reference waits for pass 3.
        if (receipt.reference.isEmpty())
            continue;
        const auto found = linesByReference.constFind(key(receipt.reference));
        if (found == linesByReference.cend())
            continue;
        // Lines are listed in statement order, so a repeated reference goes to its earliest free
        // line of the receipt's amount; a line of another amount is passed over.
        for (int l : *found) {
            if (!lineTaken.at(l) && lines.at(l).amount == receipt.amount) {
                lineTaken[l] = true;
                lineOfReceipt[r] = l;
                break;
            }
        }
    }

    // 2. Last digits: one index of line-reference endings per length the clerks typed.
    QSet<qsizetype> lengths;
    // Only unmatched receipts at least minimumLastDigits long decide which ending lengths get an
    // index, e.g. receipts typed 4 and 6 long give two indexes.
    for (int r = 0; r < receipts.size(); ++r) {
        if (lineOfReceipt.at(r) < 0 && receipts.at(r).reference.size() >= minimumLastDigits)
            lengths.insert(receipts.at(r).reference.size());
    }
    for (const qsizetype length : std::as_const(lengths)) {
        QHash<QString, QList<int>> linesByEnding;
        for (int l = 0; l < lines.size(); ++l) {
            const QString &reference = lines.at(l).reference;
            // A line reference must be strictly longer than the ending, so a whole equal
            // reference, already tried in pass 1, is not taken here; lines taken under an earlier
            // length are left out.
            if (!lineTaken.at(l) && reference.size() > length)
                linesByEnding[key(reference.right(length))].append(l);
        }
        for (int r = 0; r < receipts.size(); ++r) {
            const ReceiptToMatch &receipt = receipts.at(r);
            if (lineOfReceipt.at(r) >= 0 || receipt.reference.size() != length)
                continue;
            // The whole typed reference is the key, because only receipts of exactly this length
            // get here.
            const auto found = linesByEnding.constFind(key(receipt.reference));
            if (found == linesByEnding.cend())
                continue;
            // Only an ending that names one free line of the amount is a match; two would be a guess.
            int only = -1;
            int candidates = 0;
            for (int l : *found) {
                if (!lineTaken.at(l) && lines.at(l).amount == receipt.amount) {
                    only = l;
                    ++candidates;
                }
            }
            if (candidates == 1) {
                lineTaken[only] = true;
                lineOfReceipt[r] = only;
                how[r] = MatchedPayment::By::LastDigits;
            }
        }
    }

    // 3. Equal amounts in order of time.
    std::map<qint64, QList<int>> freeLinesByAmount;
    // Only lines left free by passes 1 and 2 are grouped, keyed by the amount in units so equal
    // amounts meet exactly.
    for (int l = 0; l < lines.size(); ++l) {
        if (!lineTaken.at(l))
            freeLinesByAmount[lines.at(l).amount.units()].append(l);
    }
    // stable_sort keeps statement order among lines with the same time.
    for (auto &[amount, candidates] : freeLinesByAmount)
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&lines](int a, int b) { return lines.at(a).time < lines.at(b).time; });
    // operator[] starts each amount at 0; the counter is how many lines of that amount are used
    // up.
    std::map<qint64, qsizetype> nextOfAmount;
    QList<int> waiting;
    for (int r = 0; r < receipts.size(); ++r) {
        if (lineOfReceipt.at(r) < 0)
            waiting.append(r);
    }
    // Receipt numbers compare as strings, and stable_sort keeps the input order for equal numbers.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [&receipts](int a, int b) { return receipts.at(a).receiptNumber < receipts.at(b).receiptNumber; });
    // E.g. two 50.00 receipts 1001 and 1002 with free 50.00 lines at 09:10 and 14:30: 1001 takes
    // 09:10 and 1002 takes 14:30, while a third 50.00 receipt finds next past the end and stays
    // unmatched.
    for (int r : std::as_const(waiting)) {
        const qint64 amount = receipts.at(r).amount.units();
        const auto found = freeLinesByAmount.find(amount);
        if (found == freeLinesByAmount.end())
            continue;
        qsizetype &next = nextOfAmount[amount];
        if (next >= found->second.size())
            continue;
        const int l = found->second.at(next++);
        lineTaken[l] = true;
        lineOfReceipt[r] = l;
        how[r] = MatchedPayment::By::AmountAndTime;
    }

    ReconciliationResult result;
    // Walking receipts by index keeps both receipt lists in input order, whatever order the passes
    // matched them in; the free lines follow in statement order.
    for (int r = 0; r < receipts.size(); ++r) {
        if (lineOfReceipt.at(r) >= 0)
            result.matched.append({receipts.at(r), lines.at(lineOfReceipt.at(r)), how.at(r)});
        else
            result.receiptsWithoutPayment.append(receipts.at(r));
    }
    for (int l = 0; l < lines.size(); ++l) {
        if (!lineTaken.at(l))
            result.paymentsWithoutReceipt.append(lines.at(l));
    }
    return result;
}
