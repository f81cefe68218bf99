/*
 * Turns a stored deposit into a printable receipt. prepare() looks the deposit up by number in
 * DepositStore, loads prt/yjxp.fr3 from the settings' home and fills its named text fields with
 * the kindergarten's heading, the deposit's fields, the amount in capitals and the print count. It
 * then hands the filled template to ReportLayout. The payment method and the capitals come from
 * ReceiptPrinter's helpers, so deposit and fee receipts word them alike. The stored print count is
 * only read here, never raised.
 */
#include "core/fees/DepositReceiptPrinter.h"

#include "core/fees/DepositStore.h"
#include "core/fees/ReceiptPrinter.h"
#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"

DepositReceiptPrinter::DepositReceiptPrinter(DepositStore &deposits, const Settings &settings)
    : m_deposits(deposits)
    , m_settings(settings)
{}

PreparedReport DepositReceiptPrinter::prepare(const QString &receiptNumber)
{
    // The deposit is looked up before the template is loaded, so an unknown number fails without
    // reading the file.
    const std::optional<DepositStore::Deposit> deposit = m_deposits.deposit(receiptNumber);
    if (!deposit)
        throw ReportError(QStringLiteral("没有找到单号为YJ%1的押金记录，无法打印。").arg(receiptNumber));
    ReportTemplate report = ReportTemplate::load(m_settings.home().file(QStringLiteral("prt/yjxp.fr3")));
    const IniFile &ini = m_settings.ini();
    report.setText(QStringLiteral("dwmc"), m_settings.kindergartenName() + QStringLiteral("入园押金收据单"));
    report.setText(QStringLiteral("dz"), QStringLiteral("地址：") +
                                             ini.readString(QStringLiteral("Registration"), QStringLiteral("address")));
    report.setText(QStringLiteral("dh"), QStringLiteral("电话：") + m_settings.telephone());
    report.setText(QStringLiteral("lsh"), QStringLiteral("单号：YJ") + deposit->receiptNumber);
    ReceiptPrinter::fillPaymentMethod(report, deposit->method, deposit->reference, QStringLiteral("lsh"));
    report.setText(QStringLiteral("xm"), QStringLiteral("姓名：") + deposit->childName);
    report.setText(QStringLiteral("bj"), QStringLiteral("班级：") + deposit->className);
    report.setText(QStringLiteral("xh"), QStringLiteral("学号：") + deposit->childNumber);
    report.setText(QStringLiteral("jkrq"), QStringLiteral("收款日期：") + deposit->date);
    report.setText(QStringLiteral("je"), QStringLiteral("金额：") + deposit->amount.toString());
    // The stored note breaks its lines with LF CR; printed, each break is one line break.
    report.setText(QStringLiteral("sm"),
                   QString(deposit->note).replace(QStringLiteral("\n\r"), QStringLiteral("\n")).trimmed());
    report.setText(QStringLiteral("dx"), QStringLiteral("大写：") + ReceiptPrinter::capitals(deposit->amount));
    report.setText(QStringLiteral("dw"), QStringLiteral("单位盖章：") + m_settings.kindergartenName());
    // The stored count is of earlier prints, so a deposit never printed (count 0) shows 第 1 次打印.
    report.setText(QStringLiteral("pcount"), QStringLiteral("第 %1 次打印").arg(deposit->printCount + 1));
    // Without a notice, the tz field keeps whatever text the template already has.
    if (const std::optional<QString> notice = ReceiptPrinter::receiptNotice(m_settings.home()))
        report.setText(QStringLiteral("tz"), *notice);
    return ReportLayout::prepare(report);
}
