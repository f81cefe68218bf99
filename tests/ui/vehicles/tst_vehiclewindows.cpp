/*
 * Drives the vehicle editor and the vehicle register window through their real controls, against a
 * store seeded with one vehicle and two refuellings. Recording message, file dialog and printer
 * services return scripted answers and keep what was shown. Each slot builds its own Garage and
 * scripts answers before the call that asks for them. It then reads the recorded messages, print
 * calls and store back to check the outcome. The tests cover adding, editing, refuelling, the
 * Enter-key field order, deletion gated on printed fuel records, docking through the main window
 * and PDF output when no printer exists.
 */
#include "core/PdfText.h"
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "core/vehicles/VehicleStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/children/DateBox.h"
#include "ui/fees/MoneyBox.h"
#include "ui/platform/PrintPreviewDialog.h"
#include "ui/platform/QtReportPrinter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"
#include "ui/vehicles/VehicleEditor.h"
#include "ui/vehicles/VehiclePrinting.h"
#include "ui/vehicles/VehicleRegisterWindow.h"
#include "ui/vehicles/VehicleWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Members are initialised in declaration order, so home exists before settings and store use it,
// and printing is built last from the services above it. The constructor seeds 京A·12345 with one
// refuelling from the previous year and one from the clock's month, so the month and year totals
// differ from the full history.
struct Garage
{
    TestHome home;
    Settings settings{home.home()};
    // Fixes today at 2024-06-12, which decides default dates and which records count toward the
    // month and year totals.
    FixedClock clock{QDate(2024, 6, 12)};
    VehicleStore store{home.db()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    VehiclePrinting printing{store, printer, messages, settings, clock};

    Garage()
    {
        Vehicle bus;
        bus.plateNumber = QStringLiteral("京A·12345");
        bus.driverName = QStringLiteral("刘建国");
        bus.vehiclePhone = QStringLiteral("13800001111");
        bus.purchaseDate = QStringLiteral("2019-08-20");
        bus.vehicleType = QStringLiteral("校车");
        store.insert(bus, std::nullopt);
        store.addFuel(bus.plateNumber, QDate(2023, 12, 28), Money::fromYuan(400));
        store.addFuel(bus.plateNumber, QDate(2024, 6, 2), *Money::parse(u"120.5"));
    }
    // Reads the flag from the store on each call. Dereferencing find's result assumes the plate
    // exists.
    bool printed(const char *plate) { return store.find(QString::fromUtf8(plate))->fuelRecordsPrinted; }
};

// Searches the whole window for a control by object name. A missing name ends the run with qFatal
// instead of returning null, so a renamed control fails at once.
template <typename T> T *child(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Handles only push buttons; tool buttons are looked up with child directly.
void click(QWidget &window, const char *button)
{
    child<QPushButton>(window, button)->click();
}

} // namespace

class TestVehicleWindows : public QObject
{
    Q_OBJECT

private slots:
    void addingVehicles()
    {
        Garage g;
        VehicleEditor editor(g.store, g.printing, g.messages, g.files, g.clock, 0);
        editor.show();
        QCOMPARE(editor.windowTitle(), u"车辆信息维护"_qs);
        QVERIFY(!child<QPushButton>(editor, "printButton")->isEnabled());
        // This default is why the saved van later has the purchase date 2024-06-12.
        QCOMPARE(child<DateBox>(editor, "purchaseDateBox")->date(), g.clock.today());

        click(editor, "saveButton");
        QCOMPARE(g.messages.last().caption, u"错误提示"_qs);
        QCOMPARE(g.messages.last().text, u"车版号码不能为空！"_qs);

        // A refuelling needs an amount; while adding, it waits for the vehicle and is stored with it.
        child<QLineEdit>(editor, "plateNumberEdit")->setText(u"京B·67890"_qs);
        // The amount box still holds zero here, so the refuelling is refused.
        click(editor, "fuelButton");
        QCOMPARE(g.messages.last().text, u"加油金额不能为零"_qs);
        child<MoneyBox>(editor, "refuelAmountBox")->setValue(Money::fromYuan(200));
        click(editor, "fuelButton");
        QCOMPARE(g.messages.last().text, u"本次加油信息已记录，将随车辆信息一起保存。"_qs);
        QTableWidget *grid = child<QTableWidget>(editor, "fuelGrid");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 2)->text(), u"200"_qs);
        QCOMPARE(child<QLabel>(editor, "monthTotalLabel")->text(), u"本月合计：200元"_qs);
        // Nothing reaches the store yet, because the vehicle itself is not saved.
        QCOMPARE(g.store.fuelRecords(u"京B·67890"_qs).size(), 0);

        // A PNG photo is stored as JPEG with the vehicle.
        const QString png = g.home.folder() + u"/van.png"_qs;
        QImage picture(320, 120, QImage::Format_RGB32);
        picture.fill(Qt::darkYellow);
        QVERIFY(picture.save(png));
        // The file dialog gives back this path on its next request, so the photo button loads the
        // PNG without user input.
        g.files.scriptPath(png);
        click(editor, "photoButton");
        // The 320×120 image fits a 200-wide label: scale 200/320 = 0.625, and 120 × 0.625 = 75.
        QCOMPARE(child<QLabel>(editor, "photoLabel")->pixmap().width(), 200); // shrunk in proportion
        QCOMPARE(child<QLabel>(editor, "photoLabel")->pixmap().height(), 75);
        child<QLineEdit>(editor, "driverNameEdit")->setText(u"陈志强"_qs);
        child<QComboBox>(editor, "vehicleTypeCombo")->setCurrentIndex(1);
        click(editor, "saveButton");
        QCOMPARE(g.messages.last().text, u"新增车辆保存成功！"_qs);
        const std::optional<Vehicle> van = g.store.find(u"京B·67890"_qs);
        QVERIFY(van);
        QCOMPARE(van->vehicleType, u"货车"_qs);
        QCOMPARE(van->purchaseDate, u"2024-06-12"_qs);
        QVERIFY(van->photo.startsWith("\xFF\xD8"));
        QVERIFY(!van->fuelRecordsPrinted); // its refuelling came with it
        QCOMPARE(g.store.fuelRecords(u"京B·67890"_qs).size(), 1);
        QCOMPARE(g.store.fuelRecords(u"京B·67890"_qs).first().refuelAmount, Money::fromYuan(200));

        // The editor stays on the saved vehicle: further refuellings are stored at once, it can be printed.
        QCOMPARE(child<QLineEdit>(editor, "plateNumberEdit")->text(), u"京B·67890"_qs);
        QVERIFY(child<QLineEdit>(editor, "plateNumberEdit")->isReadOnly());
        QCOMPARE(child<QLineEdit>(editor, "driverNameEdit")->text(), u"陈志强"_qs);
        QVERIFY(child<QPushButton>(editor, "printButton")->isEnabled());
        child<MoneyBox>(editor, "refuelAmountBox")->setValue(Money::fromYuan(50));
        click(editor, "fuelButton");
        QCOMPARE(g.messages.last().text, u"本次加油信息已成功记录。"_qs);
        QCOMPARE(grid->rowCount(), 2);
        // 200 + 50 = 250, both dated in the clock's month.
        QCOMPARE(child<QLabel>(editor, "monthTotalLabel")->text(), u"本月合计：250元"_qs);
        QCOMPARE(g.store.fuelRecords(u"京B·67890"_qs).size(), 2);
        QVERIFY(editor.isVisible());

        // A plate of the register: refused, and what was typed stays.
        VehicleEditor another(g.store, g.printing, g.messages, g.files, g.clock, 0);
        child<QLineEdit>(another, "plateNumberEdit")->setText(u"京A·12345"_qs);
        child<QLineEdit>(another, "driverNameEdit")->setText(u"王师傅"_qs);
        click(another, "saveButton");
        QCOMPARE(g.messages.last().text, u"车牌号码已存在。"_qs);
        QCOMPARE(child<QLineEdit>(another, "driverNameEdit")->text(), u"王师傅"_qs);
        QCOMPARE(g.store.find(u"京A·12345"_qs)->driverName, u"刘建国"_qs);
    }

    void editingAndRefuelling()
    {
        Garage g;
        VehicleEditor editor(g.store, g.printing, g.messages, g.files, g.clock, 1, u"京A·12345"_qs);
        editor.show();
        QVERIFY(child<QLineEdit>(editor, "plateNumberEdit")->isReadOnly());
        QCOMPARE(child<QComboBox>(editor, "vehicleTypeCombo")->currentText(), u"校车"_qs);
        QTableWidget *grid = child<QTableWidget>(editor, "fuelGrid");
        QCOMPARE(grid->rowCount(), 2); // last year's record stays in the editor's grid
        QCOMPARE(grid->item(1, 1)->text(), u"2023-12-28"_qs);
        // Only the 2024-06-02 record of 120.5 falls in the clock's month and year. The 400 from
        // 2023-12-28 counts in neither, so both labels read 120.5.
        QCOMPARE(child<QLabel>(editor, "monthTotalLabel")->text(), u"本月合计：120.5元"_qs);
        QCOMPARE(child<QLabel>(editor, "yearTotalLabel")->text(), u"本年合计：120.5元"_qs);

        child<MoneyBox>(editor, "refuelAmountBox")->setValue(*Money::parse(u"0.25"));
        click(editor, "fuelButton");
        QCOMPARE(g.messages.last().text, u"本次加油信息已成功记录。"_qs);
        QCOMPARE(grid->rowCount(), 3);
        // 120.5 + 0.25 = 120.75, so the totals keep fractions of a yuan.
        QCOMPARE(child<QLabel>(editor, "monthTotalLabel")->text(), u"本月合计：120.75元"_qs);
        QVERIFY(!g.printed("京A·12345"));

        // Printing from the editor: a preview closed without printing changes nothing.
        g.printer.cancelDialog = true;
        click(editor, "printButton");
        QVERIFY(!g.printed("京A·12345"));
        g.printer.cancelDialog = false;
        click(editor, "printButton");
        QVERIFY(g.printed("京A·12345"));

        child<QLineEdit>(editor, "driverPhoneEdit")->setText(u"13911112222"_qs);
        click(editor, "saveButton");
        QCOMPARE(g.messages.last().text, u"车辆信息修改成功！"_qs);
        // Saving an existing vehicle ends the dialog with Accepted. Adding a vehicle instead left
        // the editor open on the saved vehicle.
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(g.store.find(u"京A·12345"_qs)->driverPhone, u"13911112222"_qs);
    }

    void enterMovesThroughTheFields()
    {
        Garage g;
        VehicleEditor editor(g.store, g.printing, g.messages, g.files, g.clock, 0);
        editor.show();
        // Makes the editor the active window, so key clicks reach the focused control and
        // focusWidget is not null.
        QApplication::setActiveWindow(&editor);
        const QList<const char *> order{"plateNumberEdit", "vehiclePhoneEdit", "driverNameEdit",  "refuelDateBox",
                                        "driverPhoneEdit", "refuelAmountBox",  "purchaseDateBox", "noteEdit"};
        child<QWidget>(editor, order.first())->setFocus();
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QWidget *focus = QApplication::focusWidget();
            // Focus may sit on an inner editor of a composite control such as DateBox or MoneyBox.
            // The loop therefore walks up the parents until it meets the expected name, and
            // reaching null fails that step.
            while (focus && focus->objectName() != QLatin1String(order.at(i)))
                focus = focus->parentWidget();
            QVERIFY2(focus, order.at(i));
        }
        // Enter on the last field must not close the editor.
        QVERIFY(editor.isVisible());
    }

    void deletionNeedsPrintedFuelRecords()
    {
        Garage g;
        VehicleRegisterWindow window(g.store, g.printing, g.messages);
        window.show();
        QListWidget *list = window.list();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), u"京A·12345"_qs);
        // The driver phone is empty because Garage never sets it.
        QCOMPARE(list->item(0)->toolTip(),
                 u"车牌号码:京A·12345\n随车电话:13800001111\n司机姓名:刘建国\n司机电话:\n购车时间:2019-08-20"_qs);
        QVERIFY(!list->item(0)->icon().isNull());

        // Refuelled and not printed: the clerk declines printing, the vehicle stays.
        g.messages.scriptAnswer(MessageService::Button::Yes);
        g.messages.scriptAnswer(MessageService::Button::No);
        window.deleteVehicle();
        // The printing question defaults to No.
        QCOMPARE(g.messages.last().defaultButton, MessageService::Button::No);
        QVERIFY(g.store.find(u"京A·12345"_qs));

        // A preview closed without printing does not allow deletion.
        g.printer.cancelDialog = true;
        child<QToolButton>(window, "printButton")->click();
        QVERIFY(!g.printed("京A·12345"));
        g.messages.scriptAnswer(MessageService::Button::Yes);
        g.messages.scriptAnswer(MessageService::Button::Yes);
        window.deleteVehicle(); // printing at the moment of deletion is cancelled too
        QVERIFY(g.store.find(u"京A·12345"_qs));

        // Printed at the moment of deletion: deleted.
        g.printer.cancelDialog = false;
        g.messages.scriptAnswer(MessageService::Button::Yes);
        g.messages.scriptAnswer(MessageService::Button::Yes);
        window.deleteVehicle();
        // Deletion printed through the print dialog, as the last recorded call shows.
        QCOMPARE(g.printer.calls().last().kind, RecordedPrint::Kind::Dialog);
        QVERIFY(!g.store.find(u"京A·12345"_qs));
        QCOMPARE(list->count(), 0);
        child<QToolButton>(window, "printButton")->click();
        // Once the register is empty, the print button only reports that there is no data.
        QCOMPARE(g.messages.last().text, u"没有可打印的数据."_qs);
    }

    void theNavigationDocksTheRegister()
    {
        Garage g;
        UserStore users(g.home.db());
        // The session takes this login's user name, permissions and verifier, which MainWindow
        // receives.
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), g.clock);
        const UserStore::LoginResult login = users.login(QStringLiteral("boss"), QStringLiteral("s"));
        Session session;
        session.userName = login.user.userName;
        session.permissions = login.permissions;
        session.setVerifier(login.verifier);
        WindowRegistry registry;
        // A plain QWidget is returned for FeeCollectionWindow, so that name resolves in the
        // registry.
        registry.addDocked(QStringLiteral("FeeCollectionWindow"),
                           [](ShellServices &, QWidget *pane) { return new QWidget(pane); });
        installVehicleWindows(registry, g.home.db(), g.settings, g.messages, g.files, g.printer, g.clock);
        MainWindow window(g.home.db(), g.settings, session, users, g.messages, g.files, g.clock, registry);
        window.show();
        // Opening entry 7 must dock the register that installVehicleWindows registered, already
        // listing the seeded vehicle.
        window.openEntry(7);
        auto *vehicles =
            qobject_cast<VehicleRegisterWindow *>(window.dockedWindow(QStringLiteral("VehicleRegisterWindow")));
        QVERIFY(vehicles);
        QCOMPARE(vehicles->list()->count(), 1);
        // Opening the register shows no message of any kind.
        QVERIFY(g.messages.messages().isEmpty());
    }

    // Without a printer, printing at the moment of deletion opens the preview: the sheet saved as PDF (plate and
    // all) counts as printed and the vehicle goes.
    void withoutPrinterTheSheetIsSavedAsPdf()
    {
        Garage g;
        RecordingMessageService messages;
        // The lambda reports no installed printers. A separate RecordingMessageService receives
        // the printer's own messages.
        QtReportPrinter noPrinter(messages, &g.files, [] { return QStringList(); });
        // VehiclePrinting is rebuilt around this printer, so the Garage's recording printer takes
        // no part.
        VehiclePrinting printing(g.store, noPrinter, g.messages, g.settings, g.clock);
        VehicleRegisterWindow window(g.store, printing, g.messages);
        window.show();
        const QString pdf = g.home.folder() + u"/vehicle.pdf"_qs;
        g.files.scriptPath(pdf);
        bool previewed = false;
        // deleteVehicle blocks in the modal preview, so a zero-delay timer runs these checks from
        // inside that dialog's event loop. A failing QVERIFY here only leaves the lambda, which is
        // why previewed is checked after the call.
        QTimer::singleShot(0, [&previewed] {
            auto *preview = qobject_cast<PrintPreviewDialog *>(QApplication::activeModalWidget());
            QVERIFY(preview);
            previewed = true;
            // Print is disabled without a printer. Save PDF writes to the scripted path, and Close
            // then ends the preview.
            QVERIFY(!child<QPushButton>(*preview, "print")->isEnabled());
            child<QPushButton>(*preview, "savePdf")->click();
            child<QPushButton>(*preview, "close")->click();
        });
        g.messages.scriptAnswer(MessageService::Button::Yes);
        g.messages.scriptAnswer(MessageService::Button::Yes);
        window.deleteVehicle();
        QVERIFY(previewed);
        QVERIFY(!g.store.find(u"京A·12345"_qs));
        // simplified collapses the whitespace of the extracted PDF text before each expected value
        // is searched for.
        const QString text = pdfText(pdf).simplified();
        for (const QString &want : {u"京A·12345"_qs, u"刘建国"_qs, u"13800001111"_qs, u"本月合计：120.5元"_qs})
            QVERIFY2(text.contains(want), qPrintable(want + u'\n' + text));
    }

    void aPrintedVehicleIsDeletedAtOnce()
    {
        Garage g;
        // With the records already printed, no print step is offered, so one scripted answer is
        // enough for each deletion.
        g.store.setPrinted(u"京A·12345"_qs);
        VehicleRegisterWindow window(g.store, g.printing, g.messages);
        window.show();
        g.messages.scriptAnswer(MessageService::Button::No);
        window.deleteVehicle();
        QVERIFY(g.store.find(u"京A·12345"_qs));
        g.messages.scriptAnswer(MessageService::Button::Yes);
        window.deleteVehicle();
        QVERIFY(!g.store.find(u"京A·12345"_qs));
        // Deleting a printed vehicle makes no print call.
        QCOMPARE(g.printer.calls().size(), 0);
        QCOMPARE(g.home.db().scalar(QStringLiteral("SELECT count(*) FROM jyjl")).toInt(), 2); // the fuel log stays
    }
};

// QTEST_MAIN provides main with a QApplication, which the widgets need. The moc include is
// required because the test class with Q_OBJECT is defined in this file.
QTEST_MAIN(TestVehicleWindows)
#include "tst_vehiclewindows.moc"
