#pragma once

#include "core/base/Money.h"
#include "core/children/SchoolClass.h"
#include "core/fees/ChildFeeProfile.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QList>
#include <QString>

class Database;

// One row of the payment status grid: a receipt of the month, or a child without one.
struct PaymentStatusRow
{
    QString childNumber;
    QString childName;
    QString days;   // attendance column; "未录入" when no figure is stored
    QString total;  // amount of the receipt, or amount owed
    QString detail; // the receipt's lines, or what the amount owed is made of
    bool paid = false;
};

// Who of one class has paid for a month and who has not (`lookUpClass`).
struct ClassPaymentStatus
{
    QString className;
    int childCount = 0;           // current children of the class
    int receiptCount = 0;         // receipts of the month (a child with two receipts counts twice)
    int notChargedCount = 0;      // "本月不收费" markers of the month
    int unpaidCount = 0;          // current children without a receipt
    Money paidTotal;              // sum of the receipts
    qint64 owedTotal = 0;         // sum of the amounts owed (whole yuan each)
    int attendanceMissing = 0;    // current children without a figure for the month before (normal charging only)
    QDate goLiveMonth;            // set when the month lies before it: nobody owes anything for it
    QList<PaymentStatusRow> rows; // paid first, then unpaid, each by child number

    // "小一班共计30人，已缴费25人,缴费合计:…元;未缴费：5人,未缴费合计:…元，无需缴费：2人。", followed by
    // "出勤未录入 3 人。" when figures are missing and by the go-live month when the month lies before it.
    QString summary() const;
};

// The payment status of one class for a month: receipts and markers with one statement each, the amounts
// owed of the unpaid children with the batch fee rules.
class PaymentStatus
{
public:
    PaymentStatus(Database &db, const FeeSettings &settings)
        : m_db(db)
        , m_settings(settings)
    {}

    // `chosenMonth` is any day of the chosen month; `today` decides whether children who have left count as payers
    // (they do while the month before the chosen one lies before today's month).
    ClassPaymentStatus lookUpClass(const SchoolClass &klass, QDate chosenMonth, QDate today);
    // The same for many classes at once, in their order, with each statement run once for the whole kindergarten
    // instead of once per class (the month at a glance sums every class).
    QList<ClassPaymentStatus> lookUpClasses(const QList<SchoolClass> &classes, QDate chosenMonth, QDate today);
    // The same for current children already read (FeeStore::currentChildren) by a caller that needs them too.
    QList<ClassPaymentStatus> lookUpClasses(const QList<SchoolClass> &classes, QDate chosenMonth, QDate today,
                                            const QList<ChildFeeProfile> &currentChildren);

    // The lines of one receipt: "保育费:800元;伙食费:264元".
    QString receiptDetail(const QString &receiptNumber);

private:
    Database &m_db;
    FeeSettings m_settings;
};
