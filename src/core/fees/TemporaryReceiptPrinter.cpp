/*
 * Prints a stored temporary receipt. It reads the lssjb book row, plus the method and reference
 * from the jfjl row of kind "2" with the same number. For each print pass it reloads the jflsb
 * lines, loads the template the settings choose, fills the ticket or sheet objects, and appends
 * one prepared report. Template problems return an error with all receipts cleared. Template
 * choice, notice, capitals and the payment method come from the static helpers of
 * `ReceiptPrinter`.
 */
#include "core/fees/TemporaryReceiptPrinter.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/report/ReportLayout.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Settings.h"

#include <QImage>
#include <QSqlRecord>

namespace {

QString yuan(Money amount)
{
    return amount.toString() + u'元';
}

// "2024-03" of a stored date text; the text itself when it is no date.
QString monthOf(const QString &dateText)
{
    // The first ten characters are read as an ISO date: "2024-03-05 10:00" gives "2024-03".
    const QDate date = QDate::fromString(dateText.left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM")) : dateText;
}

} // namespace

TemporaryReceiptPrinter::TemporaryReceiptPrinter(Database &db, const Settings &settings, const Clock &clock)
    : m_db(db)
    , m_settings(settings)
    , m_clock(clock)
{}

bool TemporaryReceiptPrinter::isTemporary(Database &db, const QString &receiptNumber)
{
    // The kind is compared as text, so a stored number 2 and a stored text "2" both count.
    return db.scalar(QStringLiteral("SELECT djlb FROM jfjl WHERE lsh=?"), {receiptNumber}).toString() == u"2";
}

ReceiptPrint TemporaryReceiptPrinter::printTemporaryReceipt(const QString &receiptNumber)
{
    ReceiptPrint result;
    // The printer, paper family, paper index and pass count are read once, so every pass uses the
    // same settings.
    result.printerName = m_settings.loadedReceiptPrinter().trimmed();
    const bool ticket = m_settings.portraitPaper();
    const int paper = m_settings.paperSizeIndex();
    const int passes = m_settings.printGroups();

    const std::optional<QSqlRecord> row =
        m_db.selectOne(QStringLiteral("SELECT * FROM lssjb WHERE lsh=?"), {receiptNumber});
    // With no book row there are no receipts, only the error.
    if (!row) {
        result.error = QStringLiteral("没有找到单号为%1的临时收据，无法打印。").arg(receiptNumber);
        result.errorCaption = QStringLiteral("错误");
        return result;
    }
    const auto text = [&row](const char *field) {
        return row->value(QLatin1String(field)).toString();
    };
    // Amounts are stored as `Money` units, the form `TemporaryReceiptStore::store` writes.
    const Money due = Money::fromUnits(row->value(QStringLiteral("sfje")).toLongLong());
    const Money received = Money::fromUnits(row->value(QStringLiteral("ssje")).toLongLong());
    // The method and reference live on the receipt row of the same number.
    const std::optional<QSqlRecord> paid =
        m_db.selectOne(QStringLiteral("SELECT jffs, jydh FROM jfjl WHERE lsh=? AND djlb='2'"), {receiptNumber});
    // With no matching jfjl row, the method and reference print as empty.
    const QString method = paid ? paid->value(0).toString() : QString();
    const QString reference = paid ? paid->value(1).toString() : QString();

    // A pass count of zero or less runs no pass and returns no receipts and no error.
    for (int pass = 1; pass <= passes; ++pass) {
        ReportDataSet dataSet({QStringLiteral("jfxm"), QStringLiteral("sfje")});
        QStringList lineTexts;
        // Every pass reruns the same query, so each receipt carries the whole list of lines.
        m_db.forEachRow(QStringLiteral("SELECT jfxm, jfje FROM jflsb WHERE lsh=? ORDER BY ID"), {receiptNumber},
                        [&dataSet, &lineTexts](const QSqlQuery &q) {
                            const Money amount = Money::fromUnits(q.value(1).toLongLong());
                            dataSet.addRow({q.value(0).toString(), amount.toString()});
                            // Each line becomes "item:amount元" followed by CR LF, for the sheet's
                            // memo fields.
                            lineTexts.append(q.value(0).toString().trimmed() + u':' + yuan(amount) +
                                             QStringLiteral("\r\n"));
                        });
        // With no lines every pass is skipped, so nothing prints and no error is set.
        if (dataSet.isEmpty())
            continue;

        const QString relative = ReceiptPrinter::templateFile(ticket, paper);
        // An empty relative path, meaning a paper index outside the table, cancels the whole
        // print. Receipts from earlier passes are dropped as well.
        if (relative.isEmpty()) {
            result.error = ReceiptPrinter::templateMissingMessage();
            result.errorCaption = QStringLiteral("错误");
            result.receipts.clear();
            return result;
        }
        ReportTemplate report;
        try {
            report = ReportTemplate::load(m_settings.home().file(relative));
        } catch (const ReportError &error) {
            result.error = error.text() + QStringLiteral("\n打印任务已取消。");
            result.errorCaption = QStringLiteral("错误");
            result.receipts.clear();
            return result;
        }
        // The template's "frxdb" data set is given the item and amount rows built for this pass.
        report.bindDataSet(QStringLiteral("frxdb"), dataSet);
        const std::optional<QString> notice = ReceiptPrinter::receiptNotice(m_settings.home());
        if (ticket) {
            const QImage logo(m_settings.home().file(QStringLiteral("image/logo.jpg")));
            // The logo is placed only when image/logo.jpg loads as an image.
            if (!logo.isNull())
                report.setPicture(QStringLiteral("picture1"), logo);
            report.setText(QStringLiteral("dwmc"), m_settings.kindergartenName());
            report.setText(QStringLiteral("tel"), QStringLiteral("电话：") + m_settings.telephone());
            report.setText(QStringLiteral("yemc"),
                           QStringLiteral("姓名:") + text("xm") + QStringLiteral("\r班级:") + text("bj"));
            report.setText(QStringLiteral("ssje"), yuan(received));
            report.setText(QStringLiteral("zje"), yuan(due));
            report.setText(QStringLiteral("zl"), yuan(due));
            report.setText(QStringLiteral("dysj"), m_clock.now().toString(QStringLiteral("yyyy-M-d hh:m:ss")));
            report.setText(QStringLiteral("jfyf"), monthOf(text("rq")));
            report.setText(QStringLiteral("xph"), receiptNumber);
            // In a template without a "jffs" object, the payment method is printed after the
            // receipt number in "xph".
            ReceiptPrinter::fillPaymentMethod(report, method, reference, QStringLiteral("xph"));
            report.setText(QStringLiteral("gg"), QStringLiteral("备注:") + text("bz"));
            if (notice)
                report.setText(QStringLiteral("tz"), *notice);
        } else {
            report.setText(QStringLiteral("memo2"), m_settings.kindergartenName());
            report.setText(QStringLiteral("memo5"), text("xm"));
            // No attendance on a temporary receipt: the sheet's attendance cells stay empty.
            report.setText(QStringLiteral("kq"), QString());
            report.setText(QStringLiteral("memo8"), QString());
            report.setText(QStringLiteral("jfyf"), QStringLiteral("缴费月份:") + monthOf(text("rq")));
            report.setText(QStringLiteral("memo11"), QStringLiteral("大写:") + ReceiptPrinter::capitals(received));
            report.setText(QStringLiteral("memo12"), yuan(received));
            report.setText(QStringLiteral("memo14"), yuan(due));
            report.setText(QStringLiteral("memo9"), text("bj"));
            report.setText(QStringLiteral("Memo17"), QStringLiteral("单位盖章:") + m_settings.kindergartenName());
            report.setText(QStringLiteral("memo1"), lineTexts.mid(0, 3).join(QString()));
            report.setText(QStringLiteral("memo15"), lineTexts.mid(3, 3).join(QString()));
            report.setText(QStringLiteral("memo16"), lineTexts.mid(6).join(QString()));
            // "tz" is set only when a notice exists, and then it carries the note followed by the
            // notice.
            if (notice)
                report.setText(QStringLiteral("tz"),
                               QStringLiteral("备注:") + text("bz") + QStringLiteral("\n\r") + *notice);
            report.setText(QStringLiteral("memo13"), QStringLiteral("收款人:") + m_settings.payee());
            // On the sheet, the address and telephone come from the [Registration] section of the
            // settings INI, not from `telephone()` as on the ticket.
            const IniFile &ini = m_settings.ini();
            report.setText(QStringLiteral("memo3"),
                           QStringLiteral("地址:") +
                               ini.readString(QStringLiteral("Registration"), QStringLiteral("address")));
            report.setText(QStringLiteral("memo4"),
                           QStringLiteral("电话:") +
                               ini.readString(QStringLiteral("Registration"), QStringLiteral("tel")));
            report.setText(QStringLiteral("memo6"), QStringLiteral("单号:") + receiptNumber);
            ReceiptPrinter::fillPaymentMethod(report, method, reference, QStringLiteral("memo6"));
        }
        // Each pass that has lines adds one prepared report, in pass order.
        result.receipts.append(ReportLayout::prepare(report));
    }
    return result;
}
