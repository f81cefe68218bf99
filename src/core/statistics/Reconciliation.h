#pragma once

#include "core/base/Money.h"
#include "core/statistics/Statement.h"

#include <QList>
#include <QString>

// A receipt of the day paid by the method being reconciled (a receipt, temporary receipt or deposit).
struct ReceiptToMatch
{
    QString receiptNumber;
    Money amount;      // amount received
    QString reference; // jydh as typed: the whole 交易单号, its last digits, or empty
    QString childName;
};

// A receipt and the statement line that paid it.
struct MatchedPayment
{
    enum class By { Reference, LastDigits, AmountAndTime };

    ReceiptToMatch receipt;
    StatementLine line;
    By by = By::Reference;

    // "交易单号", "单号尾号", "金额与时间"
    QString byText() const;
};

// The outcome of matching a day's receipts of one method to the statement's lines of that day.
struct ReconciliationResult
{
    QList<MatchedPayment> matched;                // in receipt order
    QList<ReceiptToMatch> receiptsWithoutPayment; // "未到账", in receipt order
    QList<StatementLine> paymentsWithoutReceipt;  // "未开收据", in statement order

    Money matchedAmount() const;
    Money receiptsWithoutPaymentAmount() const;
    Money paymentsWithoutReceiptAmount() const;
    // "已匹配 N 笔 X元；未到账 N 笔 X元；未开收据 N 笔 X元"
    QString summaryText() const;
};

// Matches one to one, in three passes, each only among what earlier passes left:
// 1. by reference: a receipt whose reference equals a line's (letters in any case), with the same amount;
// 2. by last digits: a receipt whose reference (4 characters or more) ends the reference of exactly one line of the
//    same amount;
// 3. by amount: receipts and lines of equal amount are paired in order of time — the earliest receipt (receipts
//    are numbered as they are taken) with the earliest line — so two equal amounts of a day each find their own.
ReconciliationResult reconcile(const QList<ReceiptToMatch> &receipts, const QList<StatementLine> &lines);
