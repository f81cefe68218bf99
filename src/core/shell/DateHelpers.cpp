/*
 * Parses "yyyy-m-d" dates with an optional time, and gives the number of the previous month.
 */
#include "core/shell/DateHelpers.h"

#include <QRegularExpression>

std::optional<QDateTime> DateHelpers::parseDateTime(const QString &text)
{
    // Built once and reused, since the pattern never changes.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?: +([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Example: "2023-2-30" matches the pattern, but the date is invalid, so the result is nullopt.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A date without a time means midnight.
    QTime time(0, 0);
    if (match.hasCaptured(4))
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

int DateHelpers::monthBefore(QDate date)
{
    const int month = date.month();
    return month == 1 ? 12 : month - 1;
}
