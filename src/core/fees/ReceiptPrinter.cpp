/*
 * Prints a stored receipt. printReceipt copies the receipt's jflsb lines into the shared printxp
 * work table, reads them back per print group with each group's total, then loads the jfjl row and
 * the child's yeda row and fills one template per group that has lines. fillTicket or fillSheet
 * fills the named template objects, depending on portraitPaper, and both finish with
 * fillPaymentMethod. Problems come back in ReceiptPrint.error with a caption instead of being
 * thrown. The notice text is read from msg.dat in the program's home on each fill.
 */
#include "core/fees/ReceiptPrinter.h"

#include "core/base/Clock.h"
#include "core/base/OutsideFile.h"
#include "core/database/Database.h"
#include "core/fees/OpeningBalance.h"
#include "core/fees/PaymentMethod.h"
#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/GbkText.h"
#include "core/shell/RmbText.h"
#include "core/shell/Settings.h"

#include <QFile>
#include <QImage>
#include <QSqlRecord>

#include <stdexcept>

// The stored payment and its child, as the receipt shows them.
struct ReceiptData
{
    QString receiptNumber;
    Money amountDue;      // amount due
    Money amountReceived; // amount received
    QString billingYear;
    QString billingMonth;
    QString childNumber;
    QString childName;
    QString className;
    // Stays empty when the paid month is not 1..12 or the child is not found.
    QString attendance; // the child's figure of the month before the paid month
    QString method;     // jffs
    QString reference;  // jydh
};

namespace {

const QString Caption = QStringLiteral("错误");

Money moneyOf(const QSqlRecord &record, const QString &field)
{
    // A NULL value reads as 0 units.
    return Money::fromUnits(record.value(field).toLongLong());
}

// The attendance column of the month before the paid month: January reads December's "a12".
// Only "a1".."a12" can come out, so the name is safe to put into SQL.
QString previousMonthColumn(const QString &billingMonth)
{
    // "3" gives "a2" and " 1 " gives "a12"; the empty month of a brought-forward receipt gives an
    // empty name, so no attendance is read.
    bool ok = false;
    const int month = billingMonth.trimmed().toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return {};
    return QStringLiteral("a%1").arg(month == 1 ? 12 : month - 1);
}

QString yuan(Money amount)
{
    return amount.toString() + u'元';
}

} // namespace

ReceiptPrinter::ReceiptPrinter(Database &db, const Settings &settings, const Clock &clock)
    : m_db(db)
    , m_settings(settings)
    , m_clock(clock)
{}

QString ReceiptPrinter::templateFile(bool ticket, int paper)
{
    // Index 0 of tickets is the 58 file, 1 the 76 file; any other index gives an empty path, which
    // printReceipt reports with templateMissingMessage.
    static const char *const tickets[] = {"prt/xp58.fr3", "prt/xp76.fr3"};
    static const char *const sheets[] = {"prt/xphx-190-93.fr3", "prt/xphx-190-140.fr3", "prt/xphx-241-140.fr3",
                                         "prt/xphx-241-93.fr3", "prt/xphx-210-297.fr3"};
    if (ticket)
        return paper >= 0 && paper < int(std::size(tickets)) ? QLatin1String(tickets[paper]) : QString();
    return paper >= 0 && paper < int(std::size(sheets)) ? QLatin1String(sheets[paper]) : QString();
}

Money ReceiptPrinter::printGroupTotal(const QString &groupNumber)
{
    // A group without lines sums to NULL, which becomes 0.
    const QVariant sum = m_db.scalar(QStringLiteral("select sum(sfje) as zje from printxp where wz=?"), {groupNumber});
    return Money::fromUnits(sum.isNull() ? 0 : sum.toLongLong());
}

QString ReceiptPrinter::capitals(Money amount)
{
    try {
        return amountInCapitals(amount);
    } catch (const std::exception &) {
        // No capitals for an amount a receipt cannot carry; the figures stay on the receipt.
        return amount.toString();
    }
}

std::optional<QString> ReceiptPrinter::notice() const
{
    return receiptNotice(m_settings.home());
}

std::optional<QString> ReceiptPrinter::receiptNotice(const AppHome &home)
{
    QString problem;
    // When the file cannot be read there is no notice, and the fill functions leave tz untouched.
    const QByteArray bytes =
        OutsideFile::read(home.file(QStringLiteral("msg.dat")), OutsideFile::MaxTextBytes, problem);
    if (!problem.isEmpty())
        return std::nullopt;
    // Written by this program as UTF-8; a notice carried over from an older installation is GBK.
    return GbkText::decodeUtf8OrGbk(bytes).value_or(QString()).trimmed();
}

ReceiptPrint ReceiptPrinter::printReceipt(const QString &receiptNumber)
{
    ReceiptPrint result;
    result.printerName = m_settings.loadedReceiptPrinter().trimmed();
    // Portrait paper selects the ticket templates and fillTicket; otherwise the sheet templates
    // and fillSheet are used.
    const bool ticket = m_settings.portraitPaper();
    const int paper = m_settings.paperSizeIndex();
    const int printGroups = m_settings.printGroups();

    // The work table holds the lines of the receipt being printed with the print group of their item; lines whose
    // item no longer exists are not printed. Every desk shares it, so it is filled and read in one transaction under
    // one lock: a receipt printed at another desk at the same moment never lends this one its lines.
    QList<QList<QSqlRecord>> groupLines;
    QList<Money> groupTotals;
    {
        // The scope closes the transaction before any template work, so the lock is held only
        // while printxp is filled and read.
        Transaction unit(m_db);
        m_db.lockUntilCommit(QStringLiteral("tevanu-printxp"));
        // The table is emptied first, so only this receipt's lines are read back.
        m_db.execute(QStringLiteral("delete from printxp"));
        // A line of arrears brought forward has no item of its own and prints in the first group.
        m_db.execute(QStringLiteral("INSERT INTO printxp (jfxm,sfje,wz) SELECT jflsb.jfxm, jflsb.jfje, "
                                    "CASE WHEN jflsb.sfbm=? THEN '1' ELSE sfxm.printwz END "
                                    "FROM jflsb LEFT JOIN sfxm ON jflsb.sfbm=sfxm.sfbm where jflsb.lsh=? "
                                    "AND (sfxm.sfbm IS NOT NULL OR jflsb.sfbm=?) ORDER BY jflsb.ID"),
                     {OpeningBalance::itemCode(), receiptNumber, OpeningBalance::itemCode()});
        // Groups 1..printGroups are read in order, so groupLines and groupTotals are indexed by
        // group - 1; lines with any other wz are not printed.
        for (int group = 1; group <= printGroups; ++group) {
            const QString groupNumber = QString::number(group);
            groupLines.append(
                m_db.select(QStringLiteral("select * from printxp where wz=? order by ID"), {groupNumber}));
            groupTotals.append(printGroupTotal(groupNumber));
        }
        unit.commit();
    }

    const std::optional<QSqlRecord> payment =
        m_db.selectOne(QStringLiteral("select * from jfjl where lsh=?"), {receiptNumber});
    // A missing receipt row ends with an error although its lines were already gathered.
    if (!payment) {
        result.error = QStringLiteral("没有找到单号为%1的缴费记录，无法打印。").arg(receiptNumber);
        result.errorCaption = Caption;
        return result;
    }
    ReceiptData data;
    data.receiptNumber = receiptNumber;
    data.amountDue = moneyOf(*payment, QStringLiteral("jfje"));
    data.amountReceived = moneyOf(*payment, QStringLiteral("ssje"));
    data.billingYear = payment->value(QStringLiteral("jfy")).toString();
    data.billingMonth = payment->value(QStringLiteral("jfm")).toString();
    data.childNumber = payment->value(QStringLiteral("xh")).toString();
    data.method = payment->value(QStringLiteral("jffs")).toString();
    data.reference = payment->value(QStringLiteral("jydh")).toString();
    // Without the child's row, name, class and attendance stay empty and printing goes on.
    if (const std::optional<QSqlRecord> child =
            m_db.selectOne(QStringLiteral("select * from yeda where xh=?"), {data.childNumber})) {
        data.childName = child->value(QStringLiteral("xm")).toString();
        data.className = child->value(QStringLiteral("bj")).toString();
        const QString column = previousMonthColumn(data.billingMonth);
        if (!column.isEmpty())
            data.attendance = child->value(column).toString();
    }

    // Each group with lines yields one prepared receipt: with two groups and lines only in group
    // 2, one receipt is printed.
    for (int group = 1; group <= printGroups; ++group) {
        const QList<QSqlRecord> &lines = groupLines.at(group - 1);
        if (lines.isEmpty())
            continue;

        // The template is looked up only for a group with lines, so a receipt with no printable
        // lines returns neither an error nor a receipt.
        const QString relative = templateFile(ticket, paper);
        if (relative.isEmpty()) {
            result.error = templateMissingMessage();
            result.errorCaption = Caption;
            return result;
        }
        const QString file = m_settings.home().file(relative);
        ReportTemplate report;
        try {
            report = ReportTemplate::load(file);
        } catch (const ReportError &error) {
            result.error = error.text() + QStringLiteral("\n打印任务已取消。");
            result.errorCaption = Caption;
            return result;
        }

        ReportDataSet dataSet({QStringLiteral("jfxm"), QStringLiteral("sfje")});
        QStringList lineTexts;
        for (const QSqlRecord &line : lines) {
            const QString item = line.value(QStringLiteral("jfxm")).toString();
            const Money amount = moneyOf(line, QStringLiteral("sfje"));
            dataSet.addRow({item, amount.toString()});
            // The sheet's line texts look like "保育费:800元\r\n", one per line, and are joined
            // without a separator by fillSheet.
            lineTexts.append(item.trimmed() + u':' + yuan(amount) + QStringLiteral("\r\n"));
        }
        report.bindDataSet(QStringLiteral("frxdb"), dataSet);

        const Money groupTotal = groupTotals.at(group - 1);
        if (ticket)
            fillTicket(report, data, printGroups, groupTotal);
        else
            fillSheet(report, data, printGroups, groupTotal, lineTexts);
        result.receipts.append(ReportLayout::prepare(report));
    }
    return result;
}

void ReceiptPrinter::fillTicket(ReportTemplate &report, const ReceiptData &data, int printGroups,
                                Money groupTotal) const
{
    const QImage logo(m_settings.home().file(QStringLiteral("image/logo.jpg")));
    if (!logo.isNull())
        report.setPicture(QStringLiteral("picture1"), logo);
    report.setText(QStringLiteral("dwmc"), m_settings.kindergartenName());
    report.setText(QStringLiteral("tel"), QStringLiteral("电话：") + m_settings.telephone());
    // The label follows the setting: counted days present or days absent.
    const QString attendanceLabel =
        m_settings.loadedCountsPresentDays() ? QStringLiteral(" 考勤:") : QStringLiteral(" 缺勤:");
    report.setText(QStringLiteral("yemc"), QStringLiteral("姓名:") + data.childName + attendanceLabel +
                                               data.attendance + QStringLiteral("天\r班级:") + data.className +
                                               QStringLiteral("\r学号:") + data.childNumber);
    // With more than one group, both amount fields show the group's sum: a receipt of 1064 split
    // 800 and 264 prints 800 on one and 264 on the other.
    const bool perGroup = printGroups > 1;
    report.setText(QStringLiteral("ssje"), yuan(perGroup ? groupTotal : data.amountReceived));
    report.setText(QStringLiteral("zje"), yuan(perGroup ? groupTotal : data.amountDue));
    report.setText(QStringLiteral("dysj"), m_clock.now().toString(QStringLiteral("yyyy-M-d hh:m:ss")));
    report.setText(QStringLiteral("jfyf"), data.billingMonth.isEmpty() ? OpeningBalance::itemName()
                                                                       : data.billingYear + u'-' + data.billingMonth);
    // zl always shows the receipt's amount due, also when printing per group.
    report.setText(QStringLiteral("zl"), yuan(data.amountDue));
    report.setText(QStringLiteral("xph"), data.receiptNumber);
    // On a ticket without a jffs object the method is appended to the receipt number's text.
    fillPaymentMethod(report, data.method, data.reference, QStringLiteral("xph"));
    report.setText(QStringLiteral("gg"), QStringLiteral("    "));
    if (const std::optional<QString> noticeText = notice())
        report.setText(QStringLiteral("tz"), *noticeText);
}

void ReceiptPrinter::fillSheet(ReportTemplate &report, const ReceiptData &data, int printGroups, Money groupTotal,
                               const QStringList &lines) const
{
    const bool perGroup = printGroups > 1;
    report.setText(QStringLiteral("memo2"), m_settings.kindergartenName());
    report.setText(QStringLiteral("memo5"), data.childName);
    // Only when absences are counted is kq rewritten; otherwise the template's own text stays.
    if (!m_settings.loadedCountsPresentDays())
        report.setText(QStringLiteral("kq"), QStringLiteral("缺勤"));
    report.setText(QStringLiteral("memo8"), data.attendance + u'天');
    report.setText(QStringLiteral("jfyf"), data.billingMonth.isEmpty()
                                               ? OpeningBalance::itemName()
                                               : data.billingYear + u'年' + data.billingMonth + u'月');
    report.setText(QStringLiteral("memo11"),
                   QStringLiteral("大写:") + capitals(perGroup ? groupTotal : data.amountReceived));
    report.setText(QStringLiteral("memo12"), yuan(perGroup ? groupTotal : data.amountReceived));
    report.setText(QStringLiteral("memo14"), yuan(perGroup ? groupTotal : data.amountDue));
    report.setText(QStringLiteral("memo9"), data.className);
    report.setText(QStringLiteral("Memo17"), QStringLiteral("单位盖章:") + m_settings.kindergartenName());
    // Three lines to a column: 1-3, 4-6, the rest.
    report.setText(QStringLiteral("memo1"), lines.mid(0, 3).join(QString()));
    report.setText(QStringLiteral("memo15"), lines.mid(3, 3).join(QString()));
    report.setText(QStringLiteral("memo16"), lines.mid(6).join(QString()));
    if (const std::optional<QString> noticeText = notice())
        report.setText(QStringLiteral("tz"), *noticeText);
    report.setText(QStringLiteral("memo13"), QStringLiteral("收款人:") + m_settings.payee());
    const IniFile &ini = m_settings.ini();
    // Address and telephone come from the Registration section of the ini file, not from the
    // kindergarten settings used above.
    report.setText(QStringLiteral("memo3"),
                   QStringLiteral("地址:") + ini.readString(QStringLiteral("Registration"), QStringLiteral("address")));
    report.setText(QStringLiteral("memo4"),
                   QStringLiteral("电话:") + ini.readString(QStringLiteral("Registration"), QStringLiteral("tel")));
    report.setText(QStringLiteral("memo6"), QStringLiteral("单号:") + data.receiptNumber);
    fillPaymentMethod(report, data.method, data.reference, QStringLiteral("memo6"));
}

void ReceiptPrinter::fillPaymentMethod(ReportTemplate &report, const QString &method, const QString &reference,
                                       const QString &fallbackObject)
{
    const QString text = PaymentMethod::printedText(method, reference);
    // A template without a jffs object gets the text after a space at the end of the fallback
    // object's current text, for example "单号:" followed by the number, a space and the method.
    if (!report.setText(QStringLiteral("jffs"), text))
        report.setText(fallbackObject, report.text(fallbackObject) + u' ' + text);
}
