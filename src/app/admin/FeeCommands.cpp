// fee, owed, arrears, pay, demo: the fee and arrears rules and the pay step from the command line.
#include "app/admin/AdminCommand.h"
#include "app/admin/PaymentMethodOption.h"

#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/fees/FeeCalculator.h"
#include "core/fees/PaymentStore.h"
#include "core/fees/SideBooksDemo.h"
#include "core/goods/GoodsDemo.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// "2024-03" → the first day of that month; empty → the first day of today's month.
QDate billingMonth(AdminContext &context, const QString &text)
{
    // An empty month text means the first day of the month the context clock is in.
    if (text.isEmpty()) {
        const QDate today = context.clock.today();
        return QDate(today.year(), today.month(), 1);
    }
    // "-01" is appended so that "2024-03" parses as 2024-03-01. "2024-3" fails, because MM takes
    // two digits.
    const QDate date = QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw AdminFailure{QStringLiteral("not a month YYYY-MM: ") + text, 2};
    return date;
}

// Prints the object as one compact JSON line.
void printJson(AdminContext &context, const QJsonObject &object)
{
    context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
}

// Each call builds a fresh calculator, reading the fee settings from the home's settings file at
// that moment.
FeeCalculator calculator(AdminContext &context)
{
    const Settings settings(context.home);
    return FeeCalculator(context.database(), settings.feeSettings());
}

// Accepts 1 to maxArguments arguments and returns the first as the child number. The optional
// month stays in args for the caller to read with args.value(1).
QString childArgument(AdminContext &context, const char *command, int maxArguments)
{
    if (context.args.isEmpty() || context.args.size() > maxArguments)
        throw AdminFailure{QStringLiteral("%1 needs a child number XH").arg(QLatin1String(command)), 2};
    return context.args.first();
}

// Returns the failure rather than throwing it, so each caller writes `throw noChild(...)`.
AdminFailure noChild(const QString &childNumber)
{
    return AdminFailure{QStringLiteral("no child with number ") + childNumber};
}

// The child's fee sheet of the month, as the fee window works it out; refuses an unknown child and a kindergarten
// without charge items.
std::optional<FeeSheet> monthSheet(AdminContext &context, const QString &childNumber, QDate month)
{
    FeeCalculator fees = calculator(context);
    std::optional<FeeSheet> sheet = fees.calculateFees(childNumber, month);
    // No sheet means the calculator found no such child.
    if (!sheet)
        throw noChild(childNumber);
    if (sheet->noItems)
        throw AdminFailure{QStringLiteral("请设置收费项目")};
    // Past both checks the optional always holds a sheet, which is why the callers dereference it
    // without testing.
    return sheet;
}

int runFee(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const QString childNumber = childArgument(context, "fee", 2);
    // args.value(1) yields an empty string when no month is given, so billingMonth falls back to
    // the current month.
    const QDate month = billingMonth(context, context.args.value(1));
    const std::optional<FeeSheet> sheet = monthSheet(context, childNumber, month);
    // In JSON the due and reduction totals are Money texts, while each line's amount goes out as
    // the line holds it.
    if (json) {
        QJsonArray lines;
        for (const FeeLine &line : sheet->lines) {
            lines.append(QJsonObject{{QStringLiteral("code"), line.code},
                                     {QStringLiteral("name"), line.name},
                                     {QStringLiteral("cycle"), line.cycle},
                                     {QStringLiteral("amount"), line.amount},
                                     {QStringLiteral("ticked"), line.ticked},
                                     {QStringLiteral("why"), line.why}});
        }
        printJson(context, {{QStringLiteral("caption"), sheet->caption},
                            {QStringLiteral("due"), sheet->totals.due.toString()},
                            {QStringLiteral("reduction"), sheet->totals.reduction.toString()},
                            {QStringLiteral("attendanceMissing"), sheet->attendanceMissing},
                            {QStringLiteral("lines"), lines}});
        return 0;
    }
    // The plain form prints the caption, then one tab-separated row per line marked [x] when
    // ticked, then the totals. The note "上月出勤未录入" appears only when attendanceMissing is set.
    context.out << sheet->caption << '\n';
    for (const FeeLine &line : sheet->lines) {
        context.out << (line.ticked ? "[x] " : "[ ] ") << line.itemText() << '\t' << line.cycle << '\t' << line.amount
                    << '\t' << line.why << '\n';
    }
    context.out << "应收金额：" << sheet->totals.due.toString() << "  减免：" << sheet->totals.reduction.toString()
                << (sheet->attendanceMissing ? "  上月出勤未录入" : "") << '\n';
    return 0;
}

int runOwed(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    // --rule defaults to status. Each of the three words selects one ArrearsRules variant, and any
    // other word is a usage error.
    const QString rule = context.takeOption(QStringLiteral("--rule"), QStringLiteral("status"));
    ArrearsRules::Variant variant;
    if (rule == u"status")
        variant = ArrearsRules::Variant::PaymentStatus;
    else if (rule == u"overview")
        variant = ArrearsRules::Variant::Overview;
    else if (rule == u"notice")
        variant = ArrearsRules::Variant::Notice;
    else
        throw AdminFailure{QStringLiteral("--rule is status, overview or notice"), 2};
    const QString childNumber = childArgument(context, "owed", 2);
    const QDate month = billingMonth(context, context.args.value(1));
    FeeCalculator fees = calculator(context);
    // amountOwed gives nothing for an unknown child.
    const auto owed = fees.amountOwed(childNumber, month, variant);
    if (!owed)
        throw noChild(childNumber);
    if (json) {
        // days goes out as a string, while owed stays a boolean.
        printJson(context, {{QStringLiteral("owed"), owed->owed},
                            {QStringLiteral("total"), owed->total},
                            {QStringLiteral("detail"), owed->detail()},
                            {QStringLiteral("days"), QString::number(owed->days)}});
        return 0;
    }
    // The plain form is one summary line, then each piece's text and reason on a tab-separated
    // line.
    context.out << (owed->owed ? "owed " : "nothing owed ") << owed->total << '\n';
    for (const OwedPiece &piece : owed->pieces)
        context.out << piece.text().trimmed() << '\t' << piece.why << '\n';
    return 0;
}

int runArrears(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    // arrears takes only the child number, with at most one argument, and always counts from the
    // clock's today.
    const QString childNumber = childArgument(context, "arrears", 1);
    FeeCalculator fees = calculator(context);
    const auto owed = fees.findOwedMonths(childNumber, context.clock.today());
    if (!owed)
        throw noChild(childNumber);
    if (json) {
        QJsonArray months;
        for (int month : owed->months)
            months.append(month);
        // months holds month numbers of the one year given under "year".
        printJson(context, {{QStringLiteral("year"), owed->year},
                            {QStringLiteral("months"), months},
                            {QStringLiteral("broughtForward"), owed->broughtForward.toString()}});
        return 0;
    }
    // The brought-forward amount is printed only when it is above zero. Months follow one per line
    // as year年month月.
    if (owed->broughtForward > Money())
        context.out << "期初欠费" << owed->broughtForward.toString() << "元\n";
    for (int month : owed->months)
        context.out << owed->year << "年" << month << "月\n";
    return 0;
}

// The fee window's pay step from the command line: the month's sheet as the window shows it (ticked lines, amount
// due, reduction), received in full by the method given (cash unless told), stored `--count` times in a row, each a
// receipt of its own with its lines in one transaction. Prints the receipt numbers.
int runPay(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const PaymentMethodOption method = PaymentMethodOption::take(context);
    bool ok = true;
    // --count defaults to 1 and must lie from 1 to 100000. toInt clears ok for text such as "ten",
    // which is refused with the same message.
    const int count = context.takeOption(QStringLiteral("--count"), QStringLiteral("1")).toInt(&ok);
    if (!ok || count < 1 || count > 100000)
        throw AdminFailure{QStringLiteral("--count needs a number from 1 to 100000"), 2};
    const QString childNumber = childArgument(context, "pay", 2);
    const QDate month = billingMonth(context, context.args.value(1));
    // Fails for an unknown child or a kindergarten without charge items before anything is stored.
    const std::optional<FeeSheet> sheet = monthSheet(context, childNumber, month);
    // As in the window: nothing is stored while nothing is due.
    if (sheet->totals.due.isZero())
        throw AdminFailure{
            QStringLiteral("nothing due for %1 in %2").arg(childNumber, month.toString(QStringLiteral("yyyy-MM")))};

    // The payment is built once and stored unchanged count times. received equals due, so each
    // receipt is paid in full.
    PaymentStore::Payment payment;
    payment.childNumber = childNumber;
    payment.due = sheet->totals.due;
    payment.received = sheet->totals.due;
    payment.reduction = sheet->totals.reduction;
    payment.method = method.method;
    payment.reference = method.reference;
    payment.billingDate = month;
    // Only ticked lines become receipt lines. A line amount that does not parse is stored as zero
    // Money.
    for (const FeeLine &line : sheet->lines) {
        if (line.ticked)
            payment.lines.append({line.code, line.name, Money::parse(line.amount).value_or(Money())});
    }
    PaymentStore store(context.database(), context.clock);
    QJsonArray numbers;
    // Each storePayment call returns its own receipt number, so N runs give N receipts for the
    // same month.
    for (int i = 0; i < count; ++i) {
        const QString receiptNumber = store.storePayment(payment);
        if (json) {
            numbers.append(receiptNumber);
        } else {
            // Each number as soon as it is stored, so an interrupted run still tells what it kept.
            context.out << receiptNumber << '\n';
            context.out.flush();
        }
    }
    // In JSON mode the numbers are printed only after the loop, as one array. An interrupted JSON
    // run therefore prints none of them.
    if (json)
        context.out << QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact)) << '\n';
    return 0;
}

int runDemo(AdminContext &context)
{
    bool ok = true;
    // Defaults are 300 children and 1 year. The ranges are 0 to 50000 children and 1 to 20 years,
    // and `ok` is reused for both parses.
    const int children = context.takeOption(QStringLiteral("--children"), QStringLiteral("300")).toInt(&ok);
    if (!ok || children < 0 || children > 50000)
        throw AdminFailure{QStringLiteral("--children needs a number from 0 to 50000"), 2};
    const int years = context.takeOption(QStringLiteral("--years"), QStringLiteral("1")).toInt(&ok);
    if (!ok || years < 1 || years > 20)
        throw AdminFailure{QStringLiteral("--years needs a number from 1 to 20"), 2};
    if (!context.args.isEmpty())
        throw AdminFailure{QStringLiteral("demo takes no arguments"), 2};
    Database &db = context.database();
    // Refused if either the yeda or the sfxm table already has any row.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt() > 0 ||
        db.scalar(QStringLiteral("SELECT count(*) FROM sfxm")).toInt() > 0)
        throw AdminFailure{QStringLiteral("the home already has children or charge items; demo needs an empty home")};
    Settings settings(context.home);
    // The demo settings are written and saved before filling, and fill receives feeSettings() from
    // this same Settings object.
    DemoData::writeSettings(settings.ini());
    if (!settings.save())
        throw AdminFailure{QStringLiteral("cannot write ") + context.home.configFile()};
    // The three fills run in order: the fee data, then the side books, then the goods. Each
    // summary is printed as soon as its fill returns. A std::runtime_error from any of them
    // becomes an AdminFailure with its text.
    try {
        const DemoData::Summary summary = DemoData::fill(db, settings.feeSettings(), Pinyin::fromHome(context.home),
                                                         children, context.clock.today(), years);
        context.out << "grades " << summary.grades << ", classes " << summary.classes << ", items " << summary.items
                    << ", children " << summary.children << ", receipts " << summary.receipts << ", not charged "
                    << summary.markers << ", lines " << summary.lines << '\n';
        const SideBooksDemo::Summary side =
            SideBooksDemo::fill(db, Pinyin::fromHome(context.home), context.clock.today());
        context.out << "temporary receipts " << side.temporaryReceipts << ", deposits " << side.deposits << '\n';
        const GoodsDemo::Summary goods = GoodsDemo::fill(db, context.clock.today());
        context.out << "goods " << goods.goods << ", registrations " << goods.registrations << ", issues "
                    << goods.issues << '\n';
    } catch (const std::runtime_error &error) {
        throw AdminFailure{QString::fromUtf8(error.what())};
    }
    return 0;
}

// Five commands register here. With &&, a false from one registration skips the ones after it.
const bool registered =
    registerAdminCommand("fee", "fee XH [YYYY-MM] [--json]   (the detail lines and amount due of a month)", &runFee) &&
    registerAdminCommand("owed", "owed XH [YYYY-MM] [--json] [--rule status|overview|notice]   (amount owed)",
                         &runOwed) &&
    registerAdminCommand("arrears",
                         "arrears XH [--json]   (owed months of this year and unpaid arrears brought forward)",
                         &runArrears) &&
    registerAdminCommand("pay",
                         "pay XH [YYYY-MM] [--method 现金|刷卡|微信|支付宝|银行转账] [--ref REF] [--card] [--count N] "
                         "[--json]   (store the month's fee as the fee window "
                         "does, N receipts in a row; prints the receipt numbers)",
                         &runPay) &&
    registerAdminCommand(
        "demo",
        "demo [--children N] [--years Y]   (fill an empty home with a demo kindergarten; with Y years of "
        "payments)",
        &runDemo);

} // namespace
