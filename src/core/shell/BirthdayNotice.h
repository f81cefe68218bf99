#pragma once

#include <QDate>
#include <QString>

class Database;

// The start-up notice of children whose birthday is tomorrow.
namespace BirthdayNotice {

// Children (enrolled or not) whose birthday falls on the day after `today`. On the last day of a month
// that is the first of the next month; on 28 February of a common year, 29 February birthdays count too.
int tomorrowCount(Database &db, const QDate &today);

// "注意：明天有3个月幼儿过生日。"
QString text(int count);

} // namespace BirthdayNotice
