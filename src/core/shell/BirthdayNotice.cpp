/*
 * Counts children whose birthday falls tomorrow by matching the "MM-DD" part of the stored birth
 * date, and builds the start-up notice text.
 */
#include "core/shell/BirthdayNotice.h"

#include "core/database/Database.h"

namespace BirthdayNotice {

int tomorrowCount(Database &db, const QDate &today)
{
    const QDate tomorrow = today.addDays(1);
    // Birth dates are stored as "YYYY-MM-DD" (a time may follow); characters 6..10 are "MM-DD".
    QString sql = QStringLiteral("SELECT COUNT(*) FROM yeda WHERE substr(csny, 6, 5) = ?");
    QVariantList values{tomorrow.toString(QStringLiteral("MM-dd"))};
    // Example: on 2023-02-28 the query matches "03-01" and "02-29". On 2024-02-28, tomorrow is
    // "02-29" and only that is matched.
    if (today.month() == 2 && today.day() == 28 && !QDate::isLeapYear(today.year())) {
        sql += QStringLiteral(" OR substr(csny, 6, 5) = ?");
        values << QStringLiteral("02-29");
    }
    return db.scalar(sql, values).toInt();
}

QString text(int count)
{
    return QStringLiteral("注意：明天有") + QString::number(count) + QStringLiteral("个月幼儿过生日。");
}

} // namespace BirthdayNotice
