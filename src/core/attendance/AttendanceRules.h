#pragma once

#include <QString>

#include <optional>

// The monthly attendance figure: one whole number per child and month, counting days present or days absent
// as the kindergarten keeps its attendance.
namespace AttendanceRules {

inline constexpr int maxFigure = 31;

// The figure typed into the register: a whole number from 0 to 31 (blanks around it allowed).
std::optional<int> parseFigure(const QString &text);

// The figure carried from the days a card was punched: the days themselves when figures count days present,
// else the month's full-attendance days less those days, never below 0.
int carriedFigure(int daysPunched, bool countsPresentDays, int fullDays);

// Column `a1`…`a12` of the month; empty for a month outside 1..12.
QString monthColumn(int month);

} // namespace AttendanceRules
