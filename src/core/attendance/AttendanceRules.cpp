/*
 * Small rules for attendance figures: parsing a typed day count, turning punched days into the
 * figure carried for a month, and naming a month's column. monthColumn returns one of a fixed set
 * of names, so a month outside 1 to 12 yields an empty name rather than arbitrary text.
 */
#include "core/attendance/AttendanceRules.h"

#include <algorithm>
#include <array>

namespace AttendanceRules {

std::optional<int> parseFigure(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Digits only: no sign, no decimals, no exponent.
    if (trimmed.isEmpty() || trimmed.size() > 2 ||
        !std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int value = trimmed.toInt();
    if (value > maxFigure)
        return std::nullopt;
    return value;
}

int carriedFigure(int daysPunched, bool countsPresentDays, int fullDays)
{
    // When present days are counted, the punched days are carried; otherwise the absent days are:
    // 21 full days with 18 punched give 3, and 23 punched give 0 rather than -2.
    if (countsPresentDays)
        return daysPunched;
    return std::max(0, fullDays - daysPunched);
}

QString monthColumn(int month)
{
    // The only column names ever put into SQL text for a month.
    static const std::array<QString, 12> columns{QStringLiteral("a1"),  QStringLiteral("a2"),  QStringLiteral("a3"),
                                                 QStringLiteral("a4"),  QStringLiteral("a5"),  QStringLiteral("a6"),
                                                 QStringLiteral("a7"),  QStringLiteral("a8"),  QStringLiteral("a9"),
                                                 QStringLiteral("a10"), QStringLiteral("a11"), QStringLiteral("a12")};
    // Month 3 gives "a3", and 0 or 13 give an empty string.
    if (month < 1 || month > 12)
        return {};
    return columns.at(std::size_t(month - 1));
}

} // namespace AttendanceRules
