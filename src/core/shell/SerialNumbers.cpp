#include "core/shell/SerialNumbers.h"

#include "core/platform/Database.h"

namespace {

// Next number of the series `prefix` + `digits` digits stored in table.column (both fixed names, never input).
QString nextNumber(Database &db, const QString &table, const QString &column, const QString &prefix, int digits,
                   const QString &exhausted)
{
    // A range over the text keeps the look-up on the column's index; the length leaves out numbers of
    // other series that share the prefix.
    const QString sql = u"SELECT max(" + column + u") FROM " + table + u" WHERE " + column +
                        u" BETWEEN ? AND ? AND length(" + column + u") = ?";
    const QString first = prefix + QString(digits, u'0');
    const QString last = prefix + QString(digits, u'9');
    const QVariant highest = db.scalar(sql, {first, last, int(prefix.size() + digits)});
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
    return prefix + QStringLiteral("%1").arg(next, digits, 10, QLatin1Char('0'));
}

} // namespace

QString getlsh(Database &db, const Clock &clock)
{
    const QString month = clock.now().date().toString(QStringLiteral("yyyyMM"));
    return nextNumber(db, QStringLiteral("jfjl"), QStringLiteral("lsh"), month, 5,
                      u"本月收据编号已用完（" + month + u"，99999张）");
}

QString getyjlsh(Database &db, const Clock &clock)
{
    const QString year = clock.now().date().toString(QStringLiteral("yyyy"));
    return nextNumber(db, QStringLiteral("yjgl"), QStringLiteral("lsh"), year, 4,
                      u"本年押金编号已用完（" + year + u"，9999个）");
}

QString getxh(Database &db, const Clock &clock)
{
    const QString year = clock.now().date().toString(QStringLiteral("yyyy"));
    return nextNumber(db, QStringLiteral("yeda"), QStringLiteral("xh"), year, 4,
                      u"本年幼儿编号已用完（" + year + u"，9999个）");
}

QString getspid(Database &db, const QString &categoryCode)
{
    return nextNumber(db, QStringLiteral("kcb"), QStringLiteral("hwbm"), categoryCode, 4,
                      u"类别 " + categoryCode + u" 的货物编号已用完（9999个）");
}
