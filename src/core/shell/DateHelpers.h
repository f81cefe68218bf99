#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace DateHelpers {

// Reads "yyyy-m-d" or "yyyy-m-d h:nn" or "yyyy-m-d h:nn:ss" (month, day and hour with one or two digits,
// surrounding blanks ignored). Anything else, or a date or time that does not exist: nullopt.
std::optional<QDateTime> parseDateTime(const QString &text);

// The number of the month before the date's month: 12 for January, m - 1 otherwise.
int monthBefore(QDate date);
inline int monthBefore(const QDateTime &moment)
{
    return monthBefore(moment.date());
}

} // namespace DateHelpers
