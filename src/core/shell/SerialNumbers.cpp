#include "core/shell/SerialNumbers.h"

#include "core/database/Database.h"
#include "core/shell/Schema.h"

#include <QMap>
#include <QSqlRecord>

namespace {

// The highest number ever issued of `series` in the period `prefix`, kept apart from the stored rows so a number
// whose row was deleted is never issued again (its paper may already be in someone's hands).
QString highestIssued(Database &db, const QString &series, const QString &prefix)
{
    Schema::ensureIssuedNumbers(db);
    return db
        .scalar(QStringLiteral("SELECT highest FROM issued_numbers WHERE series = ? AND period = ?"), {series, prefix})
        .toString();
}

void recordIssued(Database &db, const QString &series, const QString &prefix, const QString &number)
{
    if (!db.execute(QStringLiteral("UPDATE issued_numbers SET highest = ? WHERE series = ? AND period = ?"),
                    {number, series, prefix}))
        db.execute(QStringLiteral("INSERT INTO issued_numbers (series, period, highest) VALUES (?, ?, ?)"),
                   {series, prefix, number});
}

// Next number of the series `prefix` + `digits` digits stored in table.column (both fixed names, never input).
// With a `series` name, the number is also past every number issued before and is recorded as issued.
QString nextNumber(Database &db, const QString &table, const QString &column, const QString &prefix, int digits,
                   const QString &exhausted, const QString &series = QString())
{
    // Two desks storing at the same moment take the period's numbers one after the other: the lock is held until
    // the storing transaction ends, so the second desk sees the first one's number. (A number read outside a
    // transaction is only shown, never stored.)
    if (db.inTransaction())
        db.lockUntilCommit(QStringLiteral("tevanu-serial ") + table + u'.' + column + u' ' + prefix);
    // A range over the text keeps the look-up on the column's index, read backwards from the range's end to the
    // first number of the series' length (a max() would read every number of the period to check the length); the
    // length leaves out numbers of other series that share the prefix.
    const QString sql = u"SELECT " + column + u" FROM " + table + u" WHERE " + column +
                        u" BETWEEN ? AND ? AND length(" + column + u") = ? ORDER BY " + column + u" DESC LIMIT 1";
    const QString first = prefix + QString(digits, u'0');
    const QString last = prefix + QString(digits, u'9');
    QVariant highest = db.scalar(sql, {first, last, int(prefix.size() + digits)});
    if (!series.isEmpty()) {
        // Only an issued number of this series' exact form can raise the stored one.
        const QString issued = highestIssued(db, series, prefix);
        if (issued.size() == first.size() && issued >= first && issued <= last &&
            (highest.isNull() || issued > highest.toString()))
            highest = issued;
    }
    qint64 next = 1;
    if (!highest.isNull()) {
        const QString number = highest.toString();
        bool ok = false;
        const qint64 serial = number.mid(prefix.size()).toLongLong(&ok);
        if (!ok || number.mid(prefix.size()).size() != digits)
            throw SerialNumberError(u"编号 " + number + u" 不是数字，无法生成下一个编号");
        next = serial + 1;
    }
    qint64 limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    if (next >= limit)
        throw SerialNumberError(exhausted);
    const QString number = prefix + QStringLiteral("%1").arg(next, digits, 10, QLatin1Char('0'));
    if (!series.isEmpty())
        recordIssued(db, series, prefix, number);
    return number;
}

} // namespace

QString nextReceiptNumber(Database &db, const Clock &clock)
{
    const QString month = clock.now().date().toString(QStringLiteral("yyyyMM"));
    return nextNumber(db, QStringLiteral("jfjl"), QStringLiteral("lsh"), month, 5,
                      u"本月收据编号已用完（" + month + u"，99999张）", QStringLiteral("lsh"));
}

QString nextDepositNumber(Database &db, const Clock &clock)
{
    const QString year = clock.now().date().toString(QStringLiteral("yyyy"));
    return nextNumber(db, QStringLiteral("yjgl"), QStringLiteral("lsh"), year, 4,
                      u"本年押金编号已用完（" + year + u"，9999个）", QStringLiteral("yjlsh"));
}

QString nextChildNumber(Database &db, const Clock &clock)
{
    const QString year = clock.now().date().toString(QStringLiteral("yyyy"));
    return nextNumber(db, QStringLiteral("yeda"), QStringLiteral("xh"), year, 4,
                      u"本年幼儿编号已用完（" + year + u"，9999个）");
}

QString nextGoodsCode(Database &db, const QString &categoryCode)
{
    return nextNumber(db, QStringLiteral("kcb"), QStringLiteral("hwbm"), categoryCode, 4,
                      u"类别 " + categoryCode + u" 的货物编号已用完（9999个）", QStringLiteral("spid"));
}

void carryIssuedNumbers(Database &live, Database &copy)
{
    // (series, period) → highest number, from the record and from the rows of each series; within a period all
    // numbers have one length, so texts compare as numbers.
    QMap<QPair<QString, QString>, QString> highest;
    const auto raise = [&highest](const QString &series, const QString &period, const QString &number) {
        QString &kept = highest[{series, period}];
        if (number > kept)
            kept = number;
    };
    Schema::ensureIssuedNumbers(live);
    live.forEach(QStringLiteral("SELECT series, period, highest FROM issued_numbers"), {}, [&](const QSqlRecord &row) {
        raise(row.value(0).toString(), row.value(1).toString(), row.value(2).toString());
    });
    // Numbers in the rows of the series' own form: period, then the running number's digits.
    const struct
    {
        const char *series;
        const char *table;
        const char *column;
        int digits;
        int periodLength; // 0: the period is what precedes the digits (goods codes: the category code)
    } series[] = {{"lsh", "jfjl", "lsh", 5, 6}, {"yjlsh", "yjgl", "lsh", 4, 4}, {"spid", "kcb", "hwbm", 4, 0}};
    for (const auto &s : series) {
        const QString column = QLatin1String(s.column);
        const QString period = s.periodLength > 0
                                   ? QStringLiteral("substr(%1, 1, %2)").arg(column).arg(s.periodLength)
                                   : QStringLiteral("substr(%1, 1, length(%1) - %2)").arg(column).arg(s.digits);
        const QString digits = QStringLiteral("substr(%1, length(%1) - %2 + 1)").arg(column).arg(s.digits);
        const QString lengthTest = s.periodLength > 0
                                       ? QStringLiteral("length(%1) = %2").arg(column).arg(s.periodLength + s.digits)
                                       : QStringLiteral("length(%1) > %2").arg(column).arg(s.digits);
        live.forEach(QStringLiteral("SELECT %1, max(%2) FROM %3 WHERE %4 AND %5 BETWEEN '%6' AND '%7' GROUP BY %1")
                         .arg(period, column, QLatin1String(s.table), lengthTest, digits, QString(s.digits, u'0'),
                              QString(s.digits, u'9')),
                     {}, [&](const QSqlRecord &row) {
                         raise(QLatin1String(s.series), row.value(0).toString(), row.value(1).toString());
                     });
    }

    Transaction transaction(copy);
    Schema::ensureIssuedNumbers(copy);
    for (auto it = highest.cbegin(); it != highest.cend(); ++it) {
        const auto &[seriesName, period] = it.key();
        const QString kept = highestIssued(copy, seriesName, period);
        if (kept.isEmpty() || (kept.size() == it.value().size() && kept < it.value()))
            recordIssued(copy, seriesName, period, it.value());
    }
    transaction.commit();
}
