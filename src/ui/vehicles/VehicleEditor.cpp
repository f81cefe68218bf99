/*
 * Edits one vehicle in a modal dialog whose mode lives in m_mode: 0 for a vehicle not yet stored,
 * 1 for a stored one. In mode 0 the imported photo and typed refuellings wait in m_photo and
 * m_newRefuellings and reach the store together with the vehicle on save. A successful insert
 * switches the dialog to mode 1 through showSavedVehicle, after which addFuel writes each
 * refuelling at once. load, showFuelRecords and showFuelTotals all read the plate from the plate
 * edit, so it must be filled before they run. Enter moves focus along m_enterOrder instead of
 * reaching the dialog.
 */
#include "ui/vehicles/VehicleEditor.h"

#include "core/base/Clock.h"
#include "core/base/PhotoFile.h"
#include "core/database/Database.h"
#include "core/vehicles/VehicleStore.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"
#include "ui/vehicles/VehiclePrinting.h"

#include "ui_VehicleEditor.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <functional>

VehicleEditor::VehicleEditor(VehicleStore &store, VehiclePrinting &printing, MessageService &messages,
                             FileDialogService &files, const Clock &clock, int mode, const QString &plateNumber,
                             QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::VehicleEditor>())
    , m_store(store)
    , m_printing(printing)
    , m_messages(messages)
    , m_files(files)
    , m_clock(clock)
    , m_mode(mode)
{
    m_ui->setupUi(this);
    // Both date boxes start at the clock's today, so a refuelling typed without touching the date
    // falls on today.
    m_ui->purchaseDateBox->setDate(clock.today());
    m_ui->refuelDateBox->setDate(clock.today());
    QTableWidget *grid = m_ui->fuelGrid;
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("加油时间"), QStringLiteral("加油金额")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Only the number column keeps a fixed 45-pixel width; the date and amount columns share the
    // rest.
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    grid->setColumnWidth(0, 45);
    // The order Enter moves focus through; a widget not listed here, such as the type combo, is
    // never reached this way.
    m_enterOrder = {m_ui->plateNumberEdit, m_ui->vehiclePhoneEdit, m_ui->driverNameEdit,  m_ui->refuelDateBox,
                    m_ui->driverPhoneEdit, m_ui->refuelAmountBox,  m_ui->purchaseDateBox, m_ui->noteEdit};

    connect(m_ui->saveButton, &QPushButton::clicked, this, &VehicleEditor::save);
    connect(m_ui->fuelButton, &QPushButton::clicked, this, &VehicleEditor::addFuel);
    connect(m_ui->photoButton, &QPushButton::clicked, this, &VehicleEditor::importPhoto);
    connect(m_ui->printButton, &QPushButton::clicked, this, &VehicleEditor::printSheet);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // Mode 0 has nothing stored to print, so printing stays off until the first successful save;
    // in mode 1 the plate identifies the record and is locked.
    if (m_mode == 0) {
        m_ui->printButton->setEnabled(false);
        m_ui->plateNumberEdit->setFocus();
    } else {
        m_ui->plateNumberEdit->setReadOnly(true);
        load(plateNumber);
    }
}

VehicleEditor::~VehicleEditor() = default;

void VehicleEditor::load(const QString &plateNumber)
{
    // An unknown plate still fills the plate edit, the fuel listing and the totals, but the other
    // fields keep what they hold.
    const std::optional<Vehicle> vehicle = m_store.find(plateNumber);
    m_ui->plateNumberEdit->setText(plateNumber);
    if (vehicle) {
        m_ui->vehiclePhoneEdit->setText(vehicle->vehiclePhone);
        m_ui->driverNameEdit->setText(vehicle->driverName);
        m_ui->driverPhoneEdit->setText(vehicle->driverPhone);
        m_ui->purchaseDateBox->setDateText(vehicle->purchaseDate);
        const int type = m_ui->vehicleTypeCombo->findText(vehicle->vehicleType);
        // A type the combo does not offer falls back to its first entry instead of leaving no
        // selection.
        m_ui->vehicleTypeCombo->setCurrentIndex(type >= 0 ? type : 0);
        m_ui->noteEdit->setPlainText(vehicle->note);
        showPhoto(vehicle->photo);
    }
    showFuelRecords();
    showFuelTotals();
}

void VehicleEditor::showPhoto(const QByteArray &jpeg)
{
    const QImage image = QImage::fromData(jpeg);
    // Empty or unreadable photo data clears any picture shown before.
    if (image.isNull()) {
        m_ui->photoLabel->clear();
        return;
    }
    // Kept in proportion; shrunk only when it does not fit.
    QPixmap pixmap = QPixmap::fromImage(image);
    const QSize box = m_ui->photoLabel->maximumSize();
    // For example a 1600x1200 photo in a 400x300 box becomes 400x300, while a 300x200 one is shown
    // at its own size.
    if (image.width() > box.width() || image.height() > box.height())
        pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_ui->photoLabel->setPixmap(pixmap);
}

void VehicleEditor::showFuelRecords()
{
    // Mode 0 sorts a copy, so the entry order of m_newRefuellings, which goes to the store, stays
    // unchanged; the stable sort keeps same-day entries in entry order, and ISO date text sorts by
    // date.
    QList<FuelRecord> records = m_newRefuellings;
    if (m_mode == 0) // latest first, as stored records are listed
        std::ranges::stable_sort(records, std::ranges::greater(), &FuelRecord::refuelDate);
    else
        records = m_store.fuelRecords(m_ui->plateNumberEdit->text());
    QTableWidget *grid = m_ui->fuelGrid;
    grid->setRowCount(int(records.size()));
    for (int r = 0; r < records.size(); ++r) {
        // The number column counts from 1 in display order, not from the record's id.
        const QStringList cells{QString::number(r + 1), records.at(r).refuelDate,
                                records.at(r).refuelAmount.toString()};
        for (int c = 0; c < 3; ++c) {
            auto *cell = new QTableWidgetItem(cells.at(c));
            cell->setTextAlignment(c == 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
            grid->setItem(r, c, cell);
        }
    }
}

void VehicleEditor::showFuelTotals()
{
    const QDate today = m_clock.today();
    // Mode 0 totals come from the pending list alone, through the store's static helpers, since
    // nothing of this vehicle is stored yet.
    if (m_mode == 0) {
        m_ui->monthTotalLabel->setText(monthTotalText(VehicleStore::monthTotal(m_newRefuellings, today)));
        m_ui->yearTotalLabel->setText(yearTotalText(VehicleStore::yearTotal(m_newRefuellings, today)));
        return;
    }
    const QString plateNumber = m_ui->plateNumberEdit->text();
    if (plateNumber.trimmed().isEmpty())
        return;
    m_ui->monthTotalLabel->setText(monthTotalText(m_store.monthTotal(plateNumber, today)));
    m_ui->yearTotalLabel->setText(yearTotalText(m_store.yearTotal(plateNumber, today)));
}

void VehicleEditor::showSavedVehicle(const QString &plateNumber)
{
    // From now on the editor edits the vehicle just added: its refuellings are stored at once, it can be printed.
    m_mode = 1;
    // The photo and the pending refuellings went into the insert; clearing them means the next
    // update gets no photo unless another is imported, and the listing comes only from the store.
    m_photo.reset();
    m_newRefuellings.clear();
    m_ui->plateNumberEdit->setReadOnly(true);
    m_ui->printButton->setEnabled(true);
    // Reloading shows what was stored, including the refuellings typed before the save.
    load(plateNumber);
}

void VehicleEditor::save()
{
    // A blank or whitespace-only plate stops the save before anything else is read from the form.
    if (m_ui->plateNumberEdit->text().trimmed().isEmpty()) {
        m_messages.inform(this, QStringLiteral("错误提示"), QStringLiteral("车版号码不能为空！"),
                          MessageService::Icon::Critical);
        return;
    }
    Vehicle v;
    v.plateNumber = m_ui->plateNumberEdit->text();
    v.vehiclePhone = m_ui->vehiclePhoneEdit->text();
    v.driverName = m_ui->driverNameEdit->text();
    v.driverPhone = m_ui->driverPhoneEdit->text();
    v.purchaseDate = m_ui->purchaseDateBox->dateText();
    v.note = m_ui->noteEdit->toPlainText();
    v.vehicleType = m_ui->vehicleTypeCombo->currentText();
    try {
        if (m_mode == 0) {
            // Whatever the outcome the dialog stays open; only Yes switches it to mode 1,
            // otherwise the form and the pending refuellings stay for another attempt.
            switch (m_store.insert(v, m_photo, m_newRefuellings)) {
            case VehicleStore::Saved::Yes:
                m_messages.notice(this, QStringLiteral("新增车辆保存成功！"));
                showSavedVehicle(v.plateNumber);
                break;
            case VehicleStore::Saved::PlateExists:
                m_messages.notice(this, QStringLiteral("车牌号码已存在。"));
                break;
            case VehicleStore::Saved::No:
                m_messages.notice(this, QStringLiteral("新增车辆保存失败！"));
                break;
            }
            return;
        }
        if (!m_store.update(v, m_photo)) {
            m_messages.notice(this, QStringLiteral("车辆信息修改失败！"));
            return;
        }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    m_messages.notice(this, QStringLiteral("车辆信息修改成功！"));
    // Only a successful edit closes the dialog; a successful add keeps it open on the new vehicle.
    accept();
}

void VehicleEditor::addFuel()
{
    const Money amount = m_ui->refuelAmountBox->value();
    const QString plateNumber = m_ui->plateNumberEdit->text();
    // Zero and negative amounts are refused by comparing with a default Money.
    if (amount <= Money()) {
        m_messages.info(this, QStringLiteral("加油金额不能为零"));
        return;
    }
    // A blank date box means today.
    const QDate day = m_ui->refuelDateBox->isBlank() ? m_clock.today() : m_ui->refuelDateBox->date();
    if (m_mode == 0) {
        // The vehicle is not stored yet: the refuelling waits and is stored with it.
        m_newRefuellings.append({0, day.toString(Qt::ISODate), amount});
        m_messages.notice(this, QStringLiteral("本次加油信息已记录，将随车辆信息一起保存。"));
        showFuelTotals();
        showFuelRecords();
        return;
    }
    if (plateNumber.trimmed().isEmpty()) {
        m_messages.info(this, QStringLiteral("车牌号码不能为空！"));
        return;
    }
    try {
        // false is reported as the vehicle still needing to be saved first.
        if (!m_store.addFuel(plateNumber, day, amount)) {
            m_messages.notice(this, QStringLiteral("请先保存车辆信息。"));
            return;
        }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    m_messages.notice(this, QStringLiteral("本次加油信息已成功记录。"));
    // Totals and listing are read back from the store so they include the new record.
    showFuelTotals();
    showFuelRecords();
}

void VehicleEditor::importPhoto()
{
    const QString fileName =
        m_files.openFile(this, QStringLiteral("导入车辆照片"), QStringLiteral("*.jpg|*.jpg|*.jpeg|*.jpeg|*.png|*.png"));
    // An empty name means the dialog was cancelled; the current photo stays.
    if (fileName.isEmpty())
        return;
    // A JPEG file is stored as it is; a PNG is stored as JPEG.
    QString problem;
    const std::optional<PhotoFile::Photo> photo = PhotoFile::read(fileName, &problem);
    if (!photo) {
        m_messages.notice(this, QStringLiteral("无法读取照片文件：") + problem);
        return;
    }
    // The photo is only shown here; it reaches the store with the next save.
    m_photo = photo->jpeg;
    showPhoto(*m_photo);
}

void VehicleEditor::printSheet()
{
    // Always through the preview; VehiclePrinting marks the vehicle printed only when the sheet
    // was printed.
    m_printing.printVehicleSheet(this, m_ui->plateNumberEdit->text(), true);
}

void VehicleEditor::keyPressEvent(QKeyEvent *event)
{
    // Every other key keeps the dialog's usual handling, Escape included.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    QWidget *focus = focusWidget();
    // The focus may sit in a child of a listed widget, such as the editor inside a date box, so
    // the search climbs parents and stops below the dialog.
    while (focus && !m_enterOrder.contains(focus))
        focus = focus->parentWidget() == this ? nullptr : focus->parentWidget();
    const qsizetype at = m_enterOrder.indexOf(focus);
    // On the last listed widget or outside the list, Enter does nothing and the event is not
    // passed on.
    if (at >= 0 && at + 1 < m_enterOrder.size())
        m_enterOrder.at(at + 1)->setFocus();
    // Enter never closes the editor.
}
