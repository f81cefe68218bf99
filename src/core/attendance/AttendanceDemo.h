#pragma once

#include <QByteArray>
#include <QDate>

class Database;

// Attendance of the demo kindergarten: card numbers for its children and the export of a card clock.
namespace AttendanceDemo {

// Gives nine of ten children an eight-digit card number (`kqcode`) derived from their row, so the same demo
// always has the same cards.
void giveCards(Database &db);

// An export of the card clock for the working days of `month`: punches of the children's cards in and out
// ("2024-06-03 07:58:12 0001 10000012"), some doubled, and a few cards of no child, until `lines` lines.
QByteArray punchFile(Database &db, QDate month, int lines, quint32 seed = 20240603);

} // namespace AttendanceDemo
