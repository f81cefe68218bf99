/*
 * Records and reads temporary receipts. `refusal` checks a `Receipt`, and `store` writes it in one
 * retried transaction. The write covers the lssjb book row, a jfjl payment row of kind "2", one
 * jflsb row per kept line, an audit entry and, for a newcomer when asked, a yeda register row.
 * `book` and `lines` read the rows back. The static helpers parse and format the amounts and
 * discounts that the receipt form and the template file share, and every amount is stored as
 * `Money` units.
 */
#include "core/fees/TemporaryReceiptStore.h"

#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/shell/Pinyin.h"
#include "core/shell/SerialNumbers.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

Money TemporaryReceiptStore::amountDue(const QList<Line> &lines)
{
    Money due;
    for (const Line &line : lines)
        due += line.amount;
    return due;
}

Money TemporaryReceiptStore::amountReceived(Money due, int discountTenths)
{
    // A discount of zero or less means no discount: the whole amount due is received.
    if (discountTenths <= 0)
        return due;
    // Money is handed over in whole fen: due × tenths ÷ 100 in ten-thousandths, rounded half up to the fen
    // (100 ten-thousandths), so the figure, the capitals and the takings all agree.
    constexpr qint64 unitsPerFen = Money::Scale / 100;
    // Due 300 yuan at 95 tenths gives 300 × 95 ÷ 100 = 285 yuan. Due 0.01 yuan gives 0.0095, which
    // rounds half up to 0.01.
    const qint64 scaled = due.units() * discountTenths; // hundredths of a ten-thousandth
    const qint64 divisor = 100 * unitsPerFen;
    // Integer division cuts toward zero, so the half takes the sign of the product and negative
    // amounts round away from zero the same way positive ones do.
    const qint64 half = scaled < 0 ? -divisor / 2 : divisor / 2;
    return Money::fromUnits((scaled + half) / divisor * unitsPerFen);
}

QString TemporaryReceiptStore::contentText(const QList<Line> &lines)
{
    QString text;
    // Only the lines that `storedLines` keeps appear, each as "item:amount元;" joined with no
    // separator.
    for (const Line &line : storedLines(lines))
        text += line.item + u':' + line.amount.toString() + QStringLiteral("元;");
    return text;
}

QList<TemporaryReceiptStore::Line> TemporaryReceiptStore::storedLines(const QList<Line> &lines)
{
    QList<Line> stored;
    for (const Line &line : lines)
        if (!line.item.trimmed().isEmpty() && line.amount > Money())
            stored.append(line);
    return stored;
}

QString TemporaryReceiptStore::discountText(int discountTenths)
{
    // 95 gives "9.5", 90 gives "9" and 0 gives "0".
    return discountTenths % 10 == 0 ? QString::number(discountTenths / 10)
                                    : QStringLiteral("%1.%2").arg(discountTenths / 10).arg(discountTenths % 10);
}

QString TemporaryReceiptStore::plainDigits(const QString &text)
{
    QString plain = text;
    for (QChar &c : plain) {
        // Full-width digits '０'–'９' map to '0'–'9' and the full-width point to '.'; every other
        // character is left as it is.
        if (c.unicode() >= u'０' && c.unicode() <= u'９')
            c = QChar(u'0' + (c.unicode() - u'０'));
        else if (c == u'．')
            c = u'.';
    }
    return plain;
}

std::optional<Money> TemporaryReceiptStore::parseLineAmount(const QString &text)
{
    // Accepted are up to nine whole digits with an optional point and up to two decimals, or a
    // point with one or two decimals: "12.", ".5" and "999999999.99" pass, while "1.234" and
    // "1000000000" fail.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{0,2})?$|^\\.[0-9]{1,2}$"));
    const QString plain = plainDigits(text).trimmed();
    if (!shape.match(plain).hasMatch())
        return std::nullopt;
    return Money::parse(plain);
}

std::optional<int> TemporaryReceiptStore::parseDiscount(const QString &text)
{
    // A single whole digit with an optional point and at most one decimal. "9.5" is 95 tenths and
    // "0" is 0.
    static const QRegularExpression shape(QStringLiteral("^[0-9](\\.[0-9]?)?$"));
    const QString plain = plainDigits(text).trimmed();
    if (!shape.match(plain).hasMatch())
        return std::nullopt;
    return int(Money::parse(plain)->units() / (Money::Scale / 10));
}

QString TemporaryReceiptStore::unknownClassMessage(const QString &className)
{
    // A class name longer than 20 characters is cut to 20 and followed by an ellipsis.
    const QString shown = className.size() > 20 ? className.left(20) + u'…' : className;
    return QStringLiteral("班级“%1”不存在，请选择基础资料中已建立的班级。").arg(shown);
}

QString TemporaryReceiptStore::refusal(const Receipt &receipt)
{
    // The checks run in this order, and the message of the first one that fails is returned.
    if (receipt.name.trimmed().isEmpty())
        return QStringLiteral("幼儿姓名不能为空");
    if (receipt.received <= Money())
        return QStringLiteral("收费金额不能为0");
    // Money changes hands in whole fen; a fraction would part the printed figure from its capitals.
    const auto wholeFen = [](Money amount) {
        return amount.units() % (Money::Scale / 100) == 0;
    };
    // Both the received amount and every line amount, stored or not, must be whole fen.
    if (!wholeFen(receipt.received) || !std::ranges::all_of(receipt.lines, wholeFen, &Line::amount))
        return QStringLiteral("收费金额最多精确到分");
    // A newcomer needs no child number because `store` draws one.
    if (receipt.type != newPupil() && receipt.childNumber.trimmed().isEmpty())
        return QStringLiteral("请选择幼儿");
    if (!receipt.date.isValid())
        return QStringLiteral("收据日期不正确");
    if (!PaymentMethod::isKnown(receipt.method))
        return QStringLiteral("未知的缴费方式：") + receipt.method;
    const std::optional<QString> reference = PaymentMethod::parseReference(receipt.reference);
    if (!reference)
        return PaymentMethod::referenceRefusal();
    // A reference is refused when the method does not take one, even when it parses.
    if (!reference->isEmpty() && !PaymentMethod::takesReference(receipt.method))
        return receipt.method + QStringLiteral("缴费没有交易单号。");
    return {};
}

TemporaryReceiptStore::Stored TemporaryReceiptStore::store(const Receipt &receipt)
{
    // A refused receipt throws before any transaction starts.
    if (const QString refused = refusal(receipt); !refused.isEmpty())
        throw TemporaryReceiptRefused(refused);
    const Money due = amountDue(receipt.lines);
    const QString reference = PaymentMethod::parseReference(receipt.reference).value_or(QString());
    const QString date = receipt.date.toString(Qt::ISODate);
    const QString billingYear = QString::number(receipt.date.year());
    // The billing year and month come from the receipt date; the month has no leading zero, so
    // March is "3".
    const QString billingMonth = QString::number(receipt.date.month());
    const QString discount = discountText(receipt.discountTenths);
    const bool newcomer = receipt.type == newPupil();

    // Stored again as a whole, under new numbers, when another desk's transaction gets in the way.
    return retryingTransaction(m_db, [&]() -> Stored {
        Transaction transaction(m_db);
        // A newcomer's class is one of the register's classes, in its grade: no child lands outside the tree.
        if (newcomer && (receipt.klass.grade.trimmed().isEmpty() || !classes().contains(receipt.klass)))
            throw TemporaryReceiptRefused(unknownClassMessage(receipt.klass.name));
        const QString receiptNumber = nextReceiptNumber(m_db, m_clock);
        // A newcomer always gets a new child number, even when no register row is added, and that
        // number goes on the payment and its lines.
        const QString childNumber = newcomer ? nextChildNumber(m_db, m_clock) : receipt.childNumber;
        if (newcomer && receipt.addNewcomer) {
            // The receipt date is the enrolment date and its discount the nursery-fee discount.
            m_db.execute(QStringLiteral("INSERT INTO yeda (xm,xh,xb,csny,nj,bj,sj,rysj,bm,yesfzh,zkl) "
                                        "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                         {receipt.name, childNumber, receipt.sex,
                          receipt.birth.isValid() ? receipt.birth.toString(Qt::ISODate) : QString(),
                          receipt.klass.grade, receipt.klass.name, receipt.phone, date,
                          m_pinyin.pinyinInitials(receipt.name), receipt.identity, receipt.discountTenths / 10.0});
        }
        // When the book row or the payment row fails to insert, a `DatabaseError` is thrown and
        // the commit below is never reached.
        if (!m_db.execute(QStringLiteral("INSERT INTO lssjb (lsh,xm,xb,rq,xslb,sfnr,sfje,zkl,ssje,bz,bj) "
                                         "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                          {receiptNumber, receipt.name, receipt.sex, date, receipt.type, contentText(receipt.lines),
                           due.units(), receipt.discountTenths / 10.0, receipt.received.units(), receipt.note,
                           receipt.klass.name}))
            throw DatabaseError(QStringLiteral("临时收据未能保存。"));
        // Kind "2" is what `TemporaryReceiptPrinter::isTemporary` and the printer's jfjl lookup
        // select on.
        if (!m_db.execute(QStringLiteral("INSERT INTO jfjl (xh,jfje,ssje,jfsj,jffs,lsh,djlb,jsf,bz,jfy,jfm,jydh) "
                                         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {childNumber, due.units(), receipt.received.units(), date, receipt.method, receiptNumber,
                           QStringLiteral("2"), QStringLiteral("否"), QStringLiteral(""), billingYear, billingMonth,
                           reference}))
            throw DatabaseError(QStringLiteral("缴费记录未能保存。"));
        for (const Line &line : storedLines(receipt.lines))
            m_db.execute(
                QStringLiteral("INSERT INTO jflsb (lsh,jfxm,jfje,xh,jfy,jfm,jflb,sfbm) VALUES (?,?,?,?,?,?,?,?)"),
                {receiptNumber, line.item, line.amount.units(), childNumber, billingYear, billingMonth,
                 QStringLiteral("1"), QStringLiteral("lssj")});
        // The audit entry is written inside the same transaction, so it is committed together with
        // the receipt.
        AuditTrail::append(m_db, AuditTrail::Action::temporaryReceipt,
                           {{"receipt", receiptNumber},
                            {"child", childNumber},
                            {"name", receipt.name},
                            {"amount", receipt.received.toString()},
                            {"due", due.toString()},
                            {"method", receipt.method},
                            {"reference", reference}});
        transaction.commit();
        return {receiptNumber, childNumber, due};
    });
}

QList<TemporaryReceiptStore::BookRow> TemporaryReceiptStore::book(const QDate &from, const QDate &to)
{
    QList<BookRow> rows;
    // The dates are compared as ISO text, both ends included, and rows are ordered by date, then
    // by insertion id.
    m_db.forEachRow(QStringLiteral("SELECT lsh, xm, xb, zkl, sfje, ssje, rq, bj, xslb, bz FROM lssjb "
                                   "WHERE rq>=? AND rq<=? ORDER BY rq, ID"),
                    {from.toString(Qt::ISODate), to.toString(Qt::ISODate)}, [&rows](const QSqlQuery &q) {
                        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     int(qRound(q.value(3).toDouble() * 10)), Money::fromUnits(q.value(4).toLongLong()),
                                     Money::fromUnits(q.value(5).toLongLong()), q.value(6).toString(),
                                     q.value(7).toString(), q.value(8).toString(), q.value(9).toString()});
                    });
    return rows;
}

QList<TemporaryReceiptStore::Line> TemporaryReceiptStore::lines(const QString &receiptNumber)
{
    QList<Line> result;
    m_db.forEachRow(QStringLiteral("SELECT jfxm, jfje FROM jflsb WHERE lsh=? ORDER BY ID"), {receiptNumber},
                    [&result](const QSqlQuery &q) {
                        result.append({q.value(0).toString(), Money::fromUnits(q.value(1).toLongLong())});
                    });
    return result;
}

QList<SchoolClass> TemporaryReceiptStore::classes()
{
    return ChildStore(m_db).classes();
}
