// temp-receipt: stores a temporary receipt as the editor does (book row, receipt row, lines, a newcomer).
#include "app/admin/AdminCommand.h"
#include "app/admin/PaymentMethodOption.h"

#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/shell/Pinyin.h"
#include "core/shell/SerialNumbers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Collects every --line option until takeOption returns a null string, splitting each at its last
// '=', so "a=b=5" becomes item "a=b" with amount 5.
QList<TemporaryReceiptStore::Line> takeLines(AdminContext &context)
{
    QList<TemporaryReceiptStore::Line> lines;
    for (QString line = context.takeOption(QStringLiteral("--line")); !line.isNull();
         line = context.takeOption(QStringLiteral("--line"))) {
        const qsizetype equals = line.lastIndexOf(u'=');
        const std::optional<Money> amount =
            equals < 0 ? std::nullopt : TemporaryReceiptStore::parseLineAmount(line.mid(equals + 1));
        // A line with no '=' or with an amount parseLineAmount rejects stops the whole command
        // with status 2.
        if (!amount)
            throw AdminFailure{
                QStringLiteral(
                    "--line needs \"ITEM=AMOUNT\" with an amount of 0 to 999999999.99, at most two decimals: ") +
                    line,
                2};
        lines.append({line.left(equals).trimmed(), *amount});
    }
    return lines;
}

// "9.5" → 95; 0 to 9.9 with at most one decimal.
int takeDiscount(AdminContext &context)
{
    // Without --discount the text "0" is parsed, giving 0 tenths.
    const QString text = context.takeOption(QStringLiteral("--discount"), QStringLiteral("0"));
    const std::optional<int> tenths = TemporaryReceiptStore::parseDiscount(text);
    if (!tenths)
        throw AdminFailure{QStringLiteral("--discount needs 0 to 9.9 with one decimal at most: ") + text, 2};
    return *tenths;
}

// Gathers every option into a TemporaryReceiptStore::Receipt, checks them, fills the child side
// from either a new pupil or an existing record, computes the received amount, stores the receipt
// and prints its number and amounts.
int runTemporaryReceipt(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    TemporaryReceiptStore::Receipt receipt;
    receipt.name = context.takeOption(QStringLiteral("--name")).trimmed();
    const QString child = context.takeOption(QStringLiteral("--child"));
    const bool newcomer = context.takeFlag(QStringLiteral("--new"));
    const QString className = context.takeOption(QStringLiteral("--class"));
    // Sex defaults to 男 and is used only for a newcomer; an existing child keeps the sex on its
    // record.
    const QString sex = context.takeOption(QStringLiteral("--sex"), QStringLiteral("男"));
    receipt.lines = takeLines(context);
    receipt.discountTenths = takeDiscount(context);
    const PaymentMethodOption method = PaymentMethodOption::take(context);
    receipt.method = method.method;
    receipt.reference = method.reference;
    receipt.note = context.takeOption(QStringLiteral("--note"));
    const QString date = context.takeOption(QStringLiteral("--date"));
    // Every option is taken before this check, so any word still left is unexpected.
    if (!context.args.isEmpty())
        throw AdminFailure{QStringLiteral("unexpected argument ") + context.args.first(), 2};
    // Refuses both or neither: --child with --new gives false == false, and giving neither gives
    // true == true.
    if (child.isEmpty() == !newcomer)
        throw AdminFailure{QStringLiteral("temp-receipt needs either --child XH or --new --class CLASS"), 2};
    if (sex != u"男" && sex != u"女")
        throw AdminFailure{QStringLiteral("--sex is 男 or 女"), 2};
    // An empty --date means today from the clock; a malformed date yields an invalid QDate and is
    // refused.
    receipt.date = date.isEmpty() ? context.clock.today() : QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!receipt.date.isValid())
        throw AdminFailure{QStringLiteral("--date needs a date YYYY-MM-DD"), 2};

    Database &db = context.database();
    if (newcomer) {
        if (className.trimmed().isEmpty())
            throw AdminFailure{QStringLiteral("--new needs --class CLASS"), 2};
        receipt.type = TemporaryReceiptStore::newPupil();
        receipt.klass = context.findClass(className);
        receipt.sex = sex;
        // The newcomer's birth date is set to the receipt date.
        receipt.birth = receipt.date;
        receipt.addNewcomer = true;
    } else {
        const std::optional<ChildRecord> found = ChildStore(db).find(child);
        // The isly query runs only when the child was found; a nonzero isly is refused the same
        // way as an unknown number.
        if (!found || db.scalar(QStringLiteral("SELECT isly FROM yeda WHERE xh=?"), {child}).toInt() != 0)
            throw AdminFailure{QStringLiteral("no current child with number ") + child};
        receipt.type = TemporaryReceiptStore::oldPupil();
        receipt.childNumber = found->childNumber;
        receipt.klass = {found->gradeName, found->className};
        receipt.sex = found->sex;
        receipt.addNewcomer = false;
    }
    // The received amount is derived from the due total of the lines and the discount in tenths.
    receipt.received =
        TemporaryReceiptStore::amountReceived(TemporaryReceiptStore::amountDue(receipt.lines), receipt.discountTenths);

    const Pinyin pinyin = Pinyin::fromHome(context.home);
    TemporaryReceiptStore::Stored stored;
    // Store refusals and serial-number errors become failures built from their text, with no
    // explicit status.
    try {
        stored = TemporaryReceiptStore(db, context.clock, pinyin).store(receipt);
    } catch (const TemporaryReceiptRefused &refused) {
        throw AdminFailure{refused.text()};
    } catch (const SerialNumberError &error) {
        throw AdminFailure{error.text()};
    }
    if (json) {
        const QJsonObject object{{QStringLiteral("lsh"), stored.receiptNumber},
                                 {QStringLiteral("due"), stored.due.toString()},
                                 {QStringLiteral("received"), receipt.received.toString()},
                                 {QStringLiteral("xh"), stored.childNumber}};
        context.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        // The due amount printed is the stored one, while the received amount is the one computed
        // above.
        context.out << stored.receiptNumber << " 应收 " << stored.due.toString() << " 实收 "
                    << receipt.received.toString() << " 学号 " << stored.childNumber << '\n';
    }
    return 0;
}

const bool registered = registerAdminCommand(
    "temp-receipt",
    "temp-receipt --name NAME (--child XH | --new --class CLASS [--sex 男|女]) --line \"ITEM=AMOUNT\"... "
    "[--discount D] [--method 现金|刷卡|微信|支付宝|银行转账] [--ref REF] [--card] [--note TEXT] [--date YYYY-MM-DD] "
    "[--json]   (store a temporary receipt)",
    &runTemporaryReceipt);

} // namespace
