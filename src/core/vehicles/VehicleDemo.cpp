/*
 * Seeds a demo database with two vehicles, a drawn photo for the bus, and a run of refuelling
 * records that ends at `today`. addVehicles inserts the register rows first, then sets the photo
 * by plate, then adds fuel-log rows that carry the same plate strings. The plates in every
 * statement must therefore match exactly.
 */
#include "core/vehicles/VehicleDemo.h"

#include "core/base/Money.h"
#include "core/database/Database.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

// A stand-in photo: the type's picture on a light background.
QByteArray photo(const QString &picture)
{
    // Scales the type's picture into a 240×240 square centred on a 320×240 canvas, leaving a 40 px
    // margin on each side. The result is saved as JPEG at quality 90, the format VehicleSheet
    // decodes.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(0xee, 0xf3, 0xf8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(40, 0, 240, 240), QImage(picture));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

} // namespace

namespace VehicleDemo {

void addVehicles(Database &db, QDate today)
{
    // The bus starts with isprint 0, because it gets refuellings below. The van starts with
    // isprint 1.
    db.execute(QStringLiteral("INSERT INTO clxx (cphm, scdh, sjxm, sjdh, gcsj, bz, cllb, isprint) VALUES "
                              "('京A·12345', '13800001111', '刘建国', '13911112222', '2019-08-20', "
                              "'接送大班幼儿，每周一保养', '校车', 0), "
                              "('京B·67890', '', '陈志强', '13722223333', '2021-03-05', '采购食材', '货车', 1)"));
    // The photo goes in by a separate UPDATE after the insert. The bus loop that follows starts on
    // 12 December of last year, so at least one refuelling falls in the previous year. Its amounts
    // cycle through 300 to 380 yuan: for example, dayOfYear 28 gives 28/14 = 2, 2 % 5 = 2, so 340
    // yuan.
    db.execute(QStringLiteral("UPDATE clxx SET zp=? WHERE cphm='京A·12345'"),
               {photo(QStringLiteral(":/home/image/vehicle-bus.png"))});
    // The bus is refuelled about every two weeks, the van once a month.
    for (QDate day = QDate(today.year() - 1, 12, 12); day <= today; day = day.addDays(14))
        db.execute(QStringLiteral("INSERT INTO jyjl (cphm, jysj, jyje) VALUES ('京A·12345', ?, ?)"),
                   {day.toString(Qt::ISODate), Money::fromYuan(300 + (day.dayOfYear() / 14 % 5) * 20).units()});
    // The van refuels on the 20th of each month from January up to, but not including, the current
    // month. In January it therefore gets no records.
    for (QDate day = QDate(today.year(), 1, 20); day < QDate(today.year(), today.month(), 1); day = day.addMonths(1))
        db.execute(QStringLiteral("INSERT INTO jyjl (cphm, jysj, jyje) VALUES ('京B·67890', ?, ?)"),
                   {day.toString(Qt::ISODate), Money::parse(u"215.5").value().units()});
}

} // namespace VehicleDemo
