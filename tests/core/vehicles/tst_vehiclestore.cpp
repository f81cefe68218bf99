/*
 * Exercises VehicleStore on a fresh test database per test: vehicles keyed by plate, fuel records
 * with month and year totals, the printed mark that new refuellings clear, the vehicle sheet built
 * from a report template, and the admin command's JSON and PDF output. fuelled() gives one vehicle
 * four refuellings across two years around the fixed date today. For June 2024 they total 120.5 +
 * 0.25 = 120.75, and for 2024 they total 300.25 + 120.75 = 421.
 */
#include "PdfText.h"
#include "TestHome.h"
#include "core/report/ReportTemplate.h"
#include "core/vehicles/VehicleSheet.h"
#include "core/vehicles/VehicleStore.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A fixed date instead of the clock keeps the month and year totals stable.
const QDate today(2024, 6, 12);

Vehicle bus()
{
    Vehicle v;
    v.plateNumber = QStringLiteral("京A·12345");
    v.vehiclePhone = QStringLiteral("13800001111");
    v.driverName = QStringLiteral("刘建国");
    v.driverPhone = QStringLiteral("13911112222");
    v.purchaseDate = QStringLiteral("2019-08-20");
    v.note = QStringLiteral("接送大班幼儿");
    v.vehicleType = QStringLiteral("校车");
    return v;
}

// A small real JPEG, so the stored photo can be decoded back into an image.
QByteArray jpeg()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The bus with refuellings of last December, May and this month.
void fuelled(VehicleStore &store)
{
    QCOMPARE(store.insert(bus(), std::nullopt), VehicleStore::Saved::Yes);
    QVERIFY(store.addFuel(bus().plateNumber, QDate(2023, 12, 28), Money::fromYuan(400)));
    QVERIFY(store.addFuel(bus().plateNumber, QDate(2024, 5, 3), *Money::parse(u"300.25")));
    QVERIFY(store.addFuel(bus().plateNumber, QDate(2024, 6, 2), *Money::parse(u"120.5")));
    // Two June amounts with fractions check exact money addition: 120.5 plus 0.25 must show as
    // 120.75.
    QVERIFY(store.addFuel(bus().plateNumber, QDate(2024, 6, 10), *Money::parse(u"0.25")));
}

} // namespace

class TestVehicleStore : public QObject
{
    Q_OBJECT

private slots:
    void savingVehicles()
    {
        TestHome t;
        VehicleStore store(t.db());
        QCOMPARE(store.insert(bus(), jpeg()), VehicleStore::Saved::Yes);
        std::optional<Vehicle> saved = store.find(bus().plateNumber);
        QVERIFY(saved);
        QVERIFY(saved->fuelRecordsPrinted); // a new vehicle starts printed
        QCOMPARE(saved->driverName, u"刘建国"_qs);
        // The photo bytes are stored intact enough to decode as JPEG.
        QVERIFY(!QImage::fromData(saved->photo, "JPEG").isNull());

        // The plate is the key: a second vehicle with it is refused and the first one stays as it was.
        Vehicle other = bus();
        other.driverName = QStringLiteral("王师傅");
        QCOMPARE(store.insert(other, std::nullopt), VehicleStore::Saved::PlateExists);
        QCOMPARE(store.find(bus().plateNumber)->driverName, u"刘建国"_qs);
        // A default Vehicle is refused by throwing, not by returning a Saved value.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, store.insert(Vehicle{}, std::nullopt));

        // Editing keeps the photo unless a new one is given.
        QVERIFY(store.update(other, std::nullopt));
        QCOMPARE(store.find(bus().plateNumber)->driverName, u"王师傅"_qs);
        // update() without a photo keeps the stored one.
        QVERIFY(!store.find(bus().plateNumber)->photo.isEmpty());
        Vehicle unknown = bus();
        unknown.plateNumber = QStringLiteral("沪C·00000");
        // Updating an unknown plate fails and does not insert it, so there is still one vehicle.
        QVERIFY(!store.update(unknown, jpeg()));
        QCOMPARE(store.vehicles().size(), 1);
    }

    void refuellingClearsThePrintedMark()
    {
        TestHome t;
        VehicleStore store(t.db());
        // No fuel record for a vehicle that is not saved.
        QVERIFY(!store.addFuel(bus().plateNumber, today, Money::fromYuan(100)));
        // The fuel table stays empty when the plate is unknown.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM jyjl")).toInt(), 0);

        QCOMPARE(store.insert(bus(), std::nullopt), VehicleStore::Saved::Yes);
        // A default Money amount throws instead of being stored, and the printed mark is left
        // untouched.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, store.addFuel(bus().plateNumber, today, Money()));
        QVERIFY(store.find(bus().plateNumber)->fuelRecordsPrinted);
        QVERIFY(store.addFuel(bus().plateNumber, today, Money::fromYuan(100)));
        QVERIFY(!store.find(bus().plateNumber)->fuelRecordsPrinted);
        store.setPrinted(bus().plateNumber);
        QVERIFY(store.find(bus().plateNumber)->fuelRecordsPrinted);
        // Deleting leaves the fuel log.
        QVERIFY(store.remove(bus().plateNumber));
        QVERIFY(!store.find(bus().plateNumber));
        // The fuel row survives after its vehicle is removed.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM jyjl")).toInt(), 1);
    }

    // Refuellings typed while a vehicle is being added are stored with it, or not at all.
    void refuellingsTypedWhileAddingComeWithTheVehicle()
    {
        TestHome t;
        VehicleStore store(t.db());
        const QList<FuelRecord> typed{{0, u"2024-06-02"_qs, *Money::parse(u"120.5")},
                                      {0, u"2023-12-28"_qs, Money::fromYuan(400)},
                                      {0, u"2024-06-10"_qs, *Money::parse(u"0.25")}};
        // Totals also work on records not yet stored. Only the two June 2024 records count for
        // both month and year, since the 2023 one falls outside.
        QCOMPARE(monthTotalText(VehicleStore::monthTotal(typed, today)), u"本月合计：120.75元"_qs);
        QCOMPARE(yearTotalText(VehicleStore::yearTotal(typed, today)), u"本年合计：120.75元"_qs);

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 store.insert(bus(), std::nullopt, {{0, u"2024-06-02"_qs, Money()}}));
        QVERIFY(!store.find(bus().plateNumber));
        QCOMPARE(store.insert(bus(), std::nullopt, typed), VehicleStore::Saved::Yes);
        // Refuellings stored with a new vehicle clear the printed mark it would otherwise start
        // with.
        QVERIFY(!store.find(bus().plateNumber)->fuelRecordsPrinted);
        QCOMPARE(monthTotalText(store.monthTotal(bus().plateNumber, today)), u"本月合计：120.75元"_qs);
        QCOMPARE(store.fuelRecords(bus().plateNumber).size(), 3);
        // The same plate again: refused, and its refuellings with it.
        QCOMPARE(store.insert(bus(), std::nullopt, typed), VehicleStore::Saved::PlateExists);
        // Still 3: the refused insert added no refuellings.
        QCOMPARE(store.fuelRecords(bus().plateNumber).size(), 3);
    }

    void fuelLogAndTotals()
    {
        TestHome t;
        VehicleStore store(t.db());
        fuelled(store);
        const QList<FuelRecord> all = store.fuelRecords(bus().plateNumber);
        QCOMPARE(all.size(), 4);
        // Records come newest first, and the unfiltered list keeps earlier years.
        QCOMPARE(all.first().refuelDate, u"2024-06-10"_qs);
        QCOMPARE(all.last().refuelDate, u"2023-12-28"_qs); // last year's record stays in the editor's grid
        // With a year given, only that year's 3 records are returned.
        QCOMPARE(store.fuelRecords(bus().plateNumber, 2024).size(), 3);
        QCOMPARE(monthTotalText(store.monthTotal(bus().plateNumber, today)), u"本月合计：120.75元"_qs);
        QCOMPARE(yearTotalText(store.yearTotal(bus().plateNumber, today)), u"本年合计：421元"_qs);
        // A month with no records totals 0.
        QCOMPARE(monthTotalText(store.monthTotal(bus().plateNumber, QDate(2024, 7, 1))), u"本月合计：0元"_qs);
    }

    void theSheetListsThisYear()
    {
        TestHome t;
        VehicleStore store(t.db());
        fuelled(store);
        const QString templateFile = QStringLiteral(TEVANU_SOURCE_DIR "/resources/prt/clqk.fr3");
        // Builds the sheet for the plate on today's date from the real template in the source
        // tree.
        const auto sheet = VehicleSheet::prepare(store, templateFile, u"阳光幼儿园"_qs, bus().plateNumber, today);
        QVERIFY(sheet);
        const QString text = sheet->plainText();
        for (const QString &expected :
             {u"阳光幼儿园车辆信息"_qs, u"京A·12345"_qs, u"刘建国"_qs, u"校车"_qs, u"2019-08-20"_qs, u"接送大班幼儿"_qs,
              u"2024-06-10"_qs, u"300.25"_qs, u"本月合计：120.75元"_qs, u"本年合计：421元"_qs})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        // Only this year's refuellings appear on the sheet.
        QVERIFY(!text.contains(u"2023-12-28"_qs));
        // An unknown plate yields no sheet, while a missing template throws ReportError.
        QVERIFY(!VehicleSheet::prepare(store, templateFile, {}, u"沪C·00000"_qs, today));
        QVERIFY_THROWS_EXCEPTION(
            ReportError, VehicleSheet::prepare(store, t.folder() + u"/none.fr3"_qs, {}, bus().plateNumber, today));
    }

    void commandLine()
    {
        TestHome t;
        VehicleStore store(t.db());
        fuelled(store);
        QByteArray out;
        // --today fixes the command's date, so its totals match the ones above.
        QCOMPARE(t.admin({u"--today"_qs, u"2024-06-12"_qs, u"vehicles"_qs, u"--json"_qs}, &out), 0);
        const QJsonArray list = QJsonDocument::fromJson(out).array();
        QCOMPARE(list.size(), 1);
        // isprint is false because refuellings cleared the mark, and the amounts are strings in
        // the same form as the totals text.
        QCOMPARE(list.first().toObject(), (QJsonObject{{u"plate"_qs, u"京A·12345"_qs},
                                                       {u"type"_qs, u"校车"_qs},
                                                       {u"driver"_qs, u"刘建国"_qs},
                                                       {u"isprint"_qs, false},
                                                       {u"month"_qs, u"120.75"_qs},
                                                       {u"year"_qs, u"421"_qs}}));

        const QString pdf = t.folder() + u"/sheet.pdf"_qs;
        QCOMPARE(t.admin({u"--today"_qs, u"2024-06-12"_qs, u"vehicle-sheet"_qs, u"京A·12345"_qs, u"--pdf"_qs, pdf}), 0);
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(u"本年合计：421元"_qs));
        QVERIFY(text.contains(u"2024-05-03"_qs));
        QVERIFY(!text.contains(u"2023-12-28"_qs));
        QVERIFY(!store.find(bus().plateNumber)->fuelRecordsPrinted); // a PDF is no printed sheet
        QByteArray err;
        // An unknown plate ends the command with status 1.
        QCOMPARE(t.admin({u"vehicle-sheet"_qs, u"沪C·00000"_qs, u"--pdf"_qs, pdf}, nullptr, &err), 1);
    }
};

QTEST_MAIN(TestVehicleStore)
#include "tst_vehiclestore.moc"
