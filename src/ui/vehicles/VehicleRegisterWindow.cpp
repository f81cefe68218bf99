/*
 * Lists the stored vehicles as icons keyed by plate and runs the add, edit, print and delete
 * actions on the current item. Editing goes through an opener set from outside that opens the
 * editor modally, so each add or edit reloads the list once it returns; showing the window reloads
 * it too. Deletion asks for confirmation and, when the vehicle's fuel records are not marked
 * printed, prints the sheet through the print dialog first.
 */
#include "ui/vehicles/VehicleRegisterWindow.h"

#include "core/database/Database.h"
#include "core/vehicles/VehicleStore.h"
#include "ui/platform/MessageService.h"
#include "ui/vehicles/VehiclePrinting.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon typeIcon(const QString &vehicleType)
{
    // Types other than the three known ones get an empty icon, leaving only the plate text.
    if (vehicleType == u"小车")
        return QIcon(QStringLiteral(":/home/image/vehicle-car.png"));
    if (vehicleType == u"货车")
        return QIcon(QStringLiteral(":/home/image/vehicle-van.png"));
    if (vehicleType == u"校车")
        return QIcon(QStringLiteral(":/home/image/vehicle-bus.png"));
    return {};
}

QToolButton *toolButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    // The object name lets the button be found by name.
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    return button;
}

} // namespace

VehicleRegisterWindow::VehicleRegisterWindow(VehicleStore &store, VehiclePrinting &printing, MessageService &messages,
                                             QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_printing(printing)
    , m_messages(messages)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("VehicleRegisterWindow"));
    setWindowTitle(QStringLiteral("车辆管理"));
    auto *add = toolButton(QStringLiteral("增加"), "addButton", this);
    auto *edit = toolButton(QStringLiteral("修改"), "editButton", this);
    auto *back = toolButton(QStringLiteral("返回"), "backButton", this);
    auto *print = toolButton(QStringLiteral("打印"), "printButton", this);
    auto *remove = toolButton(QStringLiteral("删除"), "deleteButton", this);
    auto *bar = new QHBoxLayout;
    // The bar's order differs from creation: back comes last.
    for (QToolButton *button : {add, edit, print, remove, back})
        bar->addWidget(button);
    bar->addStretch();

    m_list->setObjectName(QStringLiteral("vehicleList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(96, 96));
    m_list->setGridSize(QSize(150, 140));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    // Several items can be selected, but each action works only on the current item.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    connect(add, &QToolButton::clicked, this, &VehicleRegisterWindow::addVehicle);
    connect(edit, &QToolButton::clicked, this, &VehicleRegisterWindow::editVehicle);
    connect(back, &QToolButton::clicked, this, &QWidget::close);
    connect(print, &QToolButton::clicked, this, &VehicleRegisterWindow::printVehicle);
    connect(remove, &QToolButton::clicked, this, &VehicleRegisterWindow::deleteVehicle);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &VehicleRegisterWindow::editVehicle);
    // The list's hint follows the current vehicle.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *item) { m_list->setToolTip(item ? item->toolTip() : QString()); });
}

void VehicleRegisterWindow::showEvent(QShowEvent *event)
{
    // The list is rebuilt each time the window is shown, so changes made elsewhere appear.
    QWidget::showEvent(event);
    showVehicles();
}

QString VehicleRegisterWindow::currentPlate() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // The plate comes from the item's user data, not from its text.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void VehicleRegisterWindow::showVehicles()
{
    QList<Vehicle> vehicles;
    try {
        vehicles = m_store.vehicles();
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    m_list->clear();
    for (const Vehicle &v : vehicles) {
        auto *item = new QListWidgetItem(typeIcon(v.vehicleType), v.plateNumber, m_list);
        item->setData(Qt::UserRole, v.plateNumber);
        item->setToolTip(QStringLiteral("车牌号码:%1\n随车电话:%2\n司机姓名:%3\n司机电话:%4\n购车时间:%5")
                             .arg(v.plateNumber, v.vehiclePhone, v.driverName, v.driverPhone, v.purchaseDate));
    }
    // The first vehicle becomes current so the actions have a target right away.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void VehicleRegisterWindow::addVehicle()
{
    // Without an opener nothing opens, but the list is still reloaded.
    if (m_openEditor)
        m_openEditor(0, QString());
    showVehicles();
}

void VehicleRegisterWindow::editVehicle()
{
    const QString plateNumber = currentPlate();
    if (plateNumber.isEmpty() || !m_openEditor)
        return;
    // The opener returns only when the modal editor closes, so the reload sees its changes.
    m_openEditor(1, plateNumber);
    showVehicles();
}

void VehicleRegisterWindow::printVehicle()
{
    // A notice rather than silence when there is nothing current to print.
    if (m_list->count() == 0 || currentPlate().isEmpty()) {
        m_messages.notice(this, QStringLiteral("没有可打印的数据."));
        return;
    }
    m_printing.printVehicleSheet(this, currentPlate(), true);
}

void VehicleRegisterWindow::deleteVehicle()
{
    const QString plateNumber = currentPlate();
    if (plateNumber.isEmpty())
        return;
    // Nothing is removed unless the user confirms.
    if (!m_messages.confirm(this, QStringLiteral("确定要删除选定的车辆吗？"), MessageService::Button::No))
        return;
    try {
        const std::optional<Vehicle> vehicle = m_store.find(plateNumber);
        // A plate that vanished meanwhile ends the deletion silently.
        if (!vehicle)
            return;
        if (!vehicle->fuelRecordsPrinted) {
            if (!m_messages.confirm(this,
                                    QStringLiteral("该车还没有打印过加油记录，只有打印过加油记录后才可以删除车辆，"
                                                   "确认打印加油记录吗？"),
                                    MessageService::Button::No))
                return;
            // Printed through the dialog, not the preview; a cancelled or failed print keeps the
            // vehicle.
            if (!m_printing.printVehicleSheet(this, plateNumber, false))
                return;
        }
        // Reached only when the records were already marked printed or were just printed.
        m_store.remove(plateNumber);
    } catch (const DatabaseError &error) {
        // Errors from the lookup or the removal are shown and the list is not refreshed.
        m_messages.error(this, error.text());
        return;
    }
    showVehicles();
}
