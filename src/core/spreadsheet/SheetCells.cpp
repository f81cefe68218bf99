#include "core/spreadsheet/SheetCells.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <charconv>
#include <cmath>

namespace SheetCells {

Shown builtInFormat(int index)
{
    if ((index >= 14 && index <= 17) || index == 22 || (index >= 27 && index <= 31) || index == 36 ||
        (index >= 50 && index <= 54) || index == 57 || index == 58)
        return Shown::Date;
    if ((index >= 18 && index <= 21) || (index >= 32 && index <= 35) || (index >= 45 && index <= 47) || index == 55 ||
        index == 56)
        return Shown::Time;
    return Shown::Number;
}

Shown customFormat(QStringView code)
{
    bool date = false, time = false, month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == u';')
            break;
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toString().toLower();
            if (!inside.isEmpty() && QStringLiteral("hms").contains(inside.at(0)) &&
                inside.count(inside.at(0)) == inside.size())
                time = true; // elapsed hours, minutes or seconds
            i = close < 0 ? code.size() : close;
        } else if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    if (date || (month && !time))
        return Shown::Date;
    return time ? Shown::Time : Shown::Number;
}

QString numberText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    // The shortest digits that read back as the same number, in fixed notation. Below 10^15 the standard library
    // gives exactly what Qt does, at a third of the cost; above, it writes every digit of the binary value where
    // Qt writes the shortest digits and zeros.
    if (std::fabs(value) < 1e15) {
        char buffer[400]; // the longest is the smallest number: "0.", 323 zeros and a digit
        const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        if (end.ec == std::errc())
            return QString::fromLatin1(buffer, end.ptr - buffer);
    }
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString dateText(double serial, bool mode1904, Shown shown)
{
    if (!(serial >= 0 && serial < 2958466))
        return numberText(serial);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime clock = QTime(0, 0).addSecs(int(seconds));
    if (shown == Shown::Time)
        return clock.toString(QStringLiteral("hh:mm:ss"));
    // Excel counts 1900-02-29, which did not exist: serials from 61 on are one day late.
    const QDate base = mode1904 ? QDate(1904, 1, 1) : days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QString date = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    return seconds == 0 ? date : date + u' ' + clock.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace SheetCells
