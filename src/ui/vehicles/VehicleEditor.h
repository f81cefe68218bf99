#pragma once

#include "core/vehicles/VehicleStore.h"

#include <QDialog>

#include <memory>
#include <optional>

class Clock;
class FileDialogService;
class MessageService;
class QWidget;
class VehiclePrinting;

namespace Ui {
class VehicleEditor;
}

// The vehicle editor ("车辆信息维护"): a new vehicle (mode 0) or one of the register (mode 1) with its photo,
// its refuellings and the month and year totals. Refuellings typed while a vehicle is being added are kept and
// stored with it; once saved, the editor stays on that vehicle (mode 1).
class VehicleEditor : public QDialog
{
    Q_OBJECT

public:
    VehicleEditor(VehicleStore &store, VehiclePrinting &printing, MessageService &messages, FileDialogService &files,
                  const Clock &clock, int mode, const QString &plateNumber = {}, QWidget *parent = nullptr);
    ~VehicleEditor() override;

    void save();
    void addFuel();
    void importPhoto();
    void printSheet();
    void showFuelRecords();
    void showFuelTotals();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load(const QString &plateNumber);
    void showSavedVehicle(const QString &plateNumber);
    void showPhoto(const QByteArray &jpeg);

    std::unique_ptr<Ui::VehicleEditor> m_ui;
    VehicleStore &m_store;
    VehiclePrinting &m_printing;
    MessageService &m_messages;
    FileDialogService &m_files;
    const Clock &m_clock;
    int m_mode;
    std::optional<QByteArray> m_photo; // loaded in this editor, stored with the next save
    QList<FuelRecord> m_newRefuellings; // typed while adding, stored with the vehicle
    QList<QWidget *> m_enterOrder;
};
