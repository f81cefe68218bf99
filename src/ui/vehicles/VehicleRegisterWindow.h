#pragma once

#include <QWidget>

#include <functional>

class MessageService;
class QListWidget;
class QListWidgetItem;
class VehiclePrinting;
class VehicleStore;

// The vehicle register ("车辆管理"): one large icon per vehicle showing its type, the vehicle sheet and
// deletion, which needs the fuel records printed since the last refuelling. Docked in the main window.
class VehicleRegisterWindow : public QWidget
{
    Q_OBJECT

public:
    // Opens the editor modally: mode 0 add, 1 edit the vehicle with that plate.
    using EditorOpener = std::function<void(int mode, const QString &plateNumber)>;

    VehicleRegisterWindow(VehicleStore &store, VehiclePrinting &printing, MessageService &messages,
                          QWidget *parent = nullptr);

    void setEditorOpener(EditorOpener opener) { m_openEditor = std::move(opener); }

    void showVehicles();
    void addVehicle();
    void editVehicle();
    void printVehicle();
    void deleteVehicle();

    QListWidget *list() const { return m_list; }
    // The plate of the current item; empty when there is none.
    QString currentPlate() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    VehicleStore &m_store;
    VehiclePrinting &m_printing;
    MessageService &m_messages;
    EditorOpener m_openEditor;
    QListWidget *m_list;
};
