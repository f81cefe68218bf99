/*
 * Fills the demo data with attendance cards and builds a card clock export from them. giveCards
 * has to run first, because punchFile reads from yeda the cards that giveCards writes. punchFile
 * draws every punch from a generator seeded with seed, so the same rows and seed always give the
 * same file.
 */
#include "core/attendance/AttendanceDemo.h"

#include "core/database/Database.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>

namespace AttendanceDemo {

// Card codes follow from id: id 5 gets 10000035, while ids ending in 0 are not updated and keep
// whatever kqcode they had.
void giveCards(Database &db)
{
    // Eight digits or more: the number as text is the card code on both engines.
    db.execute(QStringLiteral("UPDATE yeda SET kqcode = CAST(10000000 + id * 7 AS TEXT) WHERE id % 10 <> 0"));
}

QByteArray punchFile(Database &db, QDate month, int lines, quint32 seed)
{
    QStringList cards;
    db.forEachRow(QStringLiteral("SELECT kqcode FROM yeda WHERE isly=0 AND trim(kqcode) <> '' ORDER BY id"), {},
                  [&cards](const QSqlQuery &query) { cards << query.value(0).toString(); });
    // Three extra codes, 99001111, 99002222 and 99003333, are added alongside the children's
    // cards.
    for (int i = 1; i <= 3; ++i)
        cards << QStringLiteral("9900%1").arg(i * 1111, 4, 10, QLatin1Char('0')); // cards of no child
    QList<QDate> days;
    // Monday to Friday only, since dayOfWeek runs from 1 for Monday to 7.
    for (QDate day(month.year(), month.month(), 1); day.month() == month.month(); day = day.addDays(1)) {
        if (day.dayOfWeek() <= 5)
            days << day;
    }
    QRandomGenerator random(seed);
    // Each child misses a day now and then; a punch falls only on a day the child came.
    QList<QList<bool>> present(cards.size());
    for (QList<bool> &ofCard : present) {
        for (qsizetype d = 0; d < days.size(); ++d)
            ofCard.append(random.bounded(100) < 92);
    }
    QByteArray file;
    // A line with an eight-digit card is 35 bytes, so 36 per line avoids regrowing the buffer.
    file.reserve(qsizetype(lines) * 36);
    // A card and a day are redrawn until that child was present, so every punch lands on a present
    // day; drawing the same pair again gives the doubled punches.
    for (int n = 0; n < lines; ++n) {
        int c = 0;
        int d = 0;
        do {
            c = random.bounded(int(cards.size()));
            d = random.bounded(int(days.size()));
        } while (!present.at(c).at(d));
        const QDate day = days.at(d);
        const QString &card = cards.at(c);
        // The upper end of bounded is exclusive, so times run from 07:30 to 17:59, with seconds 00
        // to 59 and a device number from 0001 to 0004.
        const int minute = random.bounded(7 * 60 + 30, 18 * 60);
        file += QStringLiteral("%1 %2:%3:%4 %5 %6\r\n")
                    .arg(day.toString(Qt::ISODate))
                    .arg(minute / 60, 2, 10, QLatin1Char('0'))
                    .arg(minute % 60, 2, 10, QLatin1Char('0'))
                    .arg(random.bounded(60), 2, 10, QLatin1Char('0'))
                    .arg(random.bounded(1, 5), 4, 10, QLatin1Char('0'))
                    .arg(card)
                    .toLatin1();
    }
    return file;
}

} // namespace AttendanceDemo
