#include "core/fees/FeeStore.h"

#include "core/database/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString childColumns =
    QStringLiteral("xh, xm, nj, bj, sfgl, zkl, rysj, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12");

// From a record or a positioned query: the columns of childColumns in order.
template <typename Row> ChildFeeProfile childFrom(const Row &row)
{
    ChildFeeProfile child;
    child.childNumber = row.value(0).toString();
    child.childName = row.value(1).toString();
    child.gradeName = row.value(2).toString();
    child.className = row.value(3).toString();
    child.linkedItemCodes = row.value(4).toString();
    child.nurseryDiscount = row.value(5).toDouble();
    child.enrolmentDate = FeeStore::parseDate(row.value(6).toString());
    for (int month = 0; month < 12; ++month) {
        const QVariant figure = row.value(7 + month);
        child.attendance[std::size_t(month)] = qRound(figure.toDouble());
        child.attendanceRecorded[std::size_t(month)] = !figure.isNull() && !figure.toString().trimmed().isEmpty();
    }
    return child;
}

// The same from a raw row, for the whole-kindergarten loads.
ChildFeeProfile childFromRaw(const RawRow &row)
{
    ChildFeeProfile child;
    child.childNumber = row.text(0);
    child.childName = row.text(1);
    child.gradeName = row.text(2);
    child.className = row.text(3);
    child.linkedItemCodes = row.text(4);
    child.nurseryDiscount = row.toDouble(5);
    child.enrolmentDate = FeeStore::parseDate(row.text(6));
    for (int month = 0; month < 12; ++month) {
        child.attendance[std::size_t(month)] = qRound(row.toDouble(7 + month));
        child.attendanceRecorded[std::size_t(month)] = !row.isBlank(7 + month);
    }
    return child;
}

// Short texts that repeat on thousands of rows (child numbers, item codes) made once and shared.
class TextPool
{
public:
    const QString &operator()(QByteArrayView bytes)
    {
        if (m_last && bytes == m_lastBytes)
            return *m_last;
        // Looked up without copying the bytes; only a new text is copied.
        auto it = m_texts.find(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it == m_texts.end())
            it = m_texts.insert(bytes.toByteArray(), QString::fromUtf8(bytes));
        m_lastBytes = it.key();
        m_last = &it.value();
        return *m_last;
    }

private:
    QHash<QByteArray, QString> m_texts;
    QByteArray m_lastBytes;
    const QString *m_last = nullptr;
};

// A stored month text ("3", no leading zero) as 1..12, or 0 when it is none. Only the exact text counts,
// as in the look-ups of a single month.
int monthIndex(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 2 || text.front() < '1' || text.front() > '9')
        return 0;
    const int first = text.front() - '0';
    if (text.size() == 1)
        return first;
    const char second = text.at(1);
    return first == 1 && second >= '0' && second <= '2' ? 10 + (second - '0') : 0;
}

// Hands over each code of a server's run of codes joined by the unit separator; answers how many there were.
template <typename Visit> qint64 forEachSeparatedCode(QByteArrayView run, Visit visit)
{
    qint64 pieces = 0;
    for (qsizetype at = 0;; ++pieces) {
        const qsizetype end = run.indexOf('\x1f', at);
        visit(run.sliced(at, (end < 0 ? run.size() : end) - at));
        if (end < 0)
            return pieces + 1;
        at = end + 1;
    }
}

int monthIndex(const QVariant &value)
{
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 2 || text.front() < u'1' || text.front() > u'9')
        return 0;
    const int first = text.front().unicode() - u'0';
    if (text.size() == 1)
        return first;
    const QChar second = text.at(1);
    return first == 1 && second >= u'0' && second <= u'2' ? 10 + (second.unicode() - u'0') : 0;
}

} // namespace

QDate FeeStore::parseDate(const QString &text)
{
    const QString day = text.trimmed().section(u' ', 0, 0);
    QDate date = QDate::fromString(day, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(day, QStringLiteral("yyyy-M-d"));
    return date;
}

QList<ChargeItem> FeeStore::chargeItems()
{
    QList<ChargeItem> items;
    m_db.forEachRow(QStringLiteral("SELECT sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, "
                                   "a12 FROM sfxm ORDER BY ID"),
                    {}, [&items](const QSqlQuery &row) {
                        ChargeItem item;
                        item.itemCode = row.value(0).toString();
                        item.itemName = row.value(1).toString();
                        item.itemAmount = Money::fromUnits(row.value(2).toLongLong());
                        item.chargeCycle = row.value(3).toString();
                        item.applicableGrade = row.value(4).toString();
                        for (int month = 0; month < 12; ++month)
                            item.months[std::size_t(month)] = row.value(5 + month).toString();
                        items.append(item);
                    });
    return items;
}

std::optional<ChildFeeProfile> FeeStore::child(const QString &childNumber)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT ") + childColumns + QStringLiteral(" FROM yeda WHERE xh=? ORDER BY id"), {childNumber});
    if (!row)
        return std::nullopt;
    return childFrom(*row);
}

QList<ChildFeeProfile> FeeStore::currentChildren()
{
    QList<ChildFeeProfile> children;
    m_db.forEachRaw(QStringLiteral("SELECT ") + childColumns + QStringLiteral(" FROM yeda WHERE isly=0 ORDER BY id"),
                    {}, [&children](const RawRow &row) { children.append(childFromRaw(row)); });
    return children;
}

QList<ChildFeeProfile> FeeStore::currentChildrenOf(const ChildGroup &group)
{
    QList<ChildFeeProfile> children;
    QString condition = QStringLiteral("nj=? AND isly=0");
    QVariantList values{group.grade};
    if (!group.isWholeGrade()) {
        condition += QStringLiteral(" AND bj=?");
        values << group.className;
    }
    m_db.forEachRaw(QStringLiteral("SELECT ") + childColumns + QStringLiteral(" FROM yeda WHERE ") + condition +
                        QStringLiteral(" ORDER BY id"),
                    values, [&children](const RawRow &row) { children.append(childFromRaw(row)); });
    return children;
}

QSet<QString> FeeStore::paidCodes(const QString &childNumber, int year, int month)
{
    QSet<QString> codes;
    m_db.forEachRow(QStringLiteral("SELECT DISTINCT sfbm FROM jflsb WHERE jfy=? AND jfm=? AND xh=?"),
                    {QString::number(year), QString::number(month), childNumber},
                    [&codes](const QSqlQuery &row) { codes.insert(row.value(0).toString()); });
    return codes;
}

QHash<QString, QSet<QString>> FeeStore::paidCodesOfMonth(int year, int month)
{
    QHash<QString, QSet<QString>> codes;
    TextPool children;
    TextPool items;
    m_db.forEachRaw(QStringLiteral("SELECT xh, sfbm FROM jflsb WHERE jfy=? AND jfm=?"),
                    {QString::number(year), QString::number(month)},
                    [&](const RawRow &row) { codes[children(row.bytes(0))].insert(items(row.bytes(1))); });
    return codes;
}

YearPayments FeeStore::yearPayments(const QString &childNumber, int year)
{
    YearPayments payments;
    const QString yearText = QString::number(year);
    m_db.forEachRow(QStringLiteral("SELECT jfm, bz FROM jfjl WHERE xh=? AND jfy=? ORDER BY ID"),
                    {childNumber, yearText}, [&payments](const QSqlQuery &row) {
                        const int month = monthIndex(row.value(0));
                        if (month == 0)
                            return;
                        MonthPayments &slot = payments[std::size_t(month - 1)];
                        if (!slot.hasRecord) {
                            slot.hasRecord = true;
                            slot.firstRemark = row.value(1).toString();
                        }
                    });
    m_db.forEachRow(QStringLiteral("SELECT jfm, sfbm FROM jflsb WHERE jfy=? AND xh=?"), {yearText, childNumber},
                    [&payments](const QSqlQuery &row) {
                        const int month = monthIndex(row.value(0));
                        if (month != 0)
                            payments[std::size_t(month - 1)].paidCodes.insert(row.value(1).toString());
                    });
    return payments;
}

QHash<QString, YearPayments> FeeStore::yearPaymentsOfAll(int year)
{
    // Some 40 000 rows for a large kindergarten: read straight from SQLite, with the child numbers and item
    // codes made once each.
    QHash<QString, YearPayments> payments;
    const QString yearText = QString::number(year);
    TextPool children;
    TextPool items;
    // Rows come grouped by child more often than not; the last child's slot is kept at hand. The pointer
    // stays valid because nothing else inserts into the hash in between.
    QString lastChild;
    YearPayments *lastPayments = nullptr;
    const auto paymentsOf = [&](const QString &childNumber) -> YearPayments & {
        if (!lastPayments || childNumber != lastChild) {
            lastPayments = &payments[childNumber];
            lastChild = childNumber;
        }
        return *lastPayments;
    };
    m_db.forEachRaw(QStringLiteral("SELECT xh, jfm, bz FROM jfjl WHERE jfy=? ORDER BY ID"), {yearText},
                    [&](const RawRow &row) {
                        const int month = monthIndex(row.bytes(1));
                        if (month == 0)
                            return;
                        MonthPayments &slot = paymentsOf(children(row.bytes(0)))[std::size_t(month - 1)];
                        if (!slot.hasRecord) {
                            slot.hasRecord = true;
                            slot.firstRemark = row.text(2);
                        }
                    });
    m_db.forEachRaw(QStringLiteral("SELECT xh, jfm, sfbm FROM jflsb WHERE jfy=?"), {yearText}, [&](const RawRow &row) {
        const int month = monthIndex(row.bytes(1));
        if (month != 0)
            paymentsOf(children(row.bytes(0)))[std::size_t(month - 1)].paidCodes.insert(items(row.bytes(2)));
    });
    return payments;
}

QHash<QString, PaidYear> FeeStore::paidYearsOfAll(int year, const QStringList &codes)
{
    Q_ASSERT(codes.size() <= 64);
    QHash<QString, PaidYear> payments;
    const QString yearText = QString::number(year);
    TextPool children;
    // Stored code bytes → the code's number (its first place in `codes`).
    QHash<QByteArray, int> numberOfCode;
    for (qsizetype i = codes.size() - 1; i >= 0; --i)
        numberOfCode.insert(codes.at(i).toUtf8(), int(i));
    const auto codeBit = [&numberOfCode](QByteArrayView code) -> quint64 {
        const auto number = numberOfCode.constFind(QByteArray::fromRawData(code.data(), code.size()));
        return number == numberOfCode.cend() ? 0 : quint64(1) << *number;
    };
    // The month of a row's child (column 0) and month (column 1), or none for a month that is not one. Rows come
    // grouped by child: the last child's year is kept at hand (valid until the next insertion, which only a new
    // child makes).
    QByteArray lastChild;
    PaidYear *lastYear = nullptr;
    const auto monthOf = [&](const RawRow &row) -> PaidMonth * {
        const int month = monthIndex(row.bytes(1));
        if (month == 0)
            return nullptr;
        const QByteArrayView child = row.bytes(0);
        if (!lastYear || child != lastChild) {
            lastYear = &payments[children(child)];
            lastChild = child.toByteArray();
        }
        return &(*lastYear)[std::size_t(month - 1)];
    };

    // Every row crossing the network costs a server's program more than the server's work, so a server answers
    // with one row per child and month, straight from its indexes: the first record's remark
    // (ix_jfjl_first_receipt: receipts in the order they were written), and the codes of the month's lines run
    // together with the unit separator (chr(31)) and counted (matching thirty codes per line, or putting each
    // code's length before it, cost the server more than reading them here). A code that holds the separator makes
    // more pieces than lines; then the lines are read one by one, as on SQLite. Joining the two reads cost the
    // server more than the program spends on the second one.
    const bool server = m_db.isPostgresql();
    m_db.forEachRaw(server ? QStringLiteral("SELECT DISTINCT ON (xh, jfm) xh, jfm, bz FROM jfjl WHERE jfy=? "
                                            "ORDER BY xh, jfm, ID")
                           : QStringLiteral("SELECT xh, jfm, bz FROM jfjl WHERE jfy=? ORDER BY ID"),
                    {yearText}, [&](const RawRow &row) {
                        PaidMonth *slot = monthOf(row);
                        if (slot && !slot->hasRecord) {
                            slot->hasRecord = true;
                            slot->notCharged = ArrearsRules::marksNotCharged(row.text(2));
                        }
                    });
    if (server) {
        bool separatorInCode = false;
        m_db.forEachRaw(QStringLiteral("SELECT xh, jfm, string_agg(sfbm, chr(31)), count(sfbm) FROM jflsb "
                                       "WHERE jfy=? GROUP BY xh, jfm"),
                        {yearText}, [&](const RawRow &row) {
                            PaidMonth *slot = separatorInCode ? nullptr : monthOf(row);
                            if (!slot || row.isNull(2))
                                return;
                            quint64 bits = 0;
                            const qint64 pieces = forEachSeparatedCode(
                                row.bytes(2), [&](QByteArrayView code) { bits |= codeBit(code); });
                            if (pieces != row.toLongLong(3))
                                separatorInCode = true;
                            else
                                slot->paidCodes |= bits;
                        });
        if (!separatorInCode)
            return payments;
        for (PaidYear &months : payments) {
            for (PaidMonth &month : months)
                month.paidCodes = 0;
        }
    }
    m_db.forEachRaw(QStringLiteral("SELECT xh, jfm, sfbm FROM jflsb WHERE jfy=?"), {yearText}, [&](const RawRow &row) {
        const quint64 bit = codeBit(row.bytes(2));
        if (bit == 0)
            return;
        if (PaidMonth *slot = monthOf(row))
            slot->paidCodes |= bit;
    });
    return payments;
}
