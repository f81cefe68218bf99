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

VehicleEditor::VehicleEditor(VehicleStore &store, VehiclePrinting &printing, MessageService &messages,
                             FileDialogService &files, const Clock &clock, int editlb, const QString &cphm,
                             QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::VehicleEditor>())
    , m_store(store)
    , m_printing(printing)
    , m_messages(messages)
    , m_files(files)
    , m_clock(clock)
    , m_editlb(editlb)
{
    m_ui->setupUi(this);
    m_ui->gcsj->setDate(clock.today());
    m_ui->jysj->setDate(clock.today());
    QTableWidget *grid = m_ui->jygrid;
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("加油时间"), QStringLiteral("加油金额")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    grid->setColumnWidth(0, 45);
    m_enterOrder = {m_ui->cphm, m_ui->scdh, m_ui->sjxm, m_ui->jysj, m_ui->sjdh, m_ui->jyje, m_ui->gcsj, m_ui->bz};

    connect(m_ui->saveButton, &QPushButton::clicked, this, &VehicleEditor::save);
    connect(m_ui->fuelButton, &QPushButton::clicked, this, &VehicleEditor::addFuel);
    connect(m_ui->photoButton, &QPushButton::clicked, this, &VehicleEditor::importPhoto);
    connect(m_ui->printButton, &QPushButton::clicked, this, &VehicleEditor::printSheet);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);

    if (m_editlb == 0) {
        m_ui->printButton->setEnabled(false);
        m_ui->cphm->setFocus();
    } else {
        m_ui->cphm->setReadOnly(true);
        load(cphm);
    }
}

VehicleEditor::~VehicleEditor() = default;

void VehicleEditor::load(const QString &cphm)
{
    const std::optional<Vehicle> vehicle = m_store.find(cphm);
    m_ui->cphm->setText(cphm);
    if (vehicle) {
        m_ui->scdh->setText(vehicle->scdh);
        m_ui->sjxm->setText(vehicle->sjxm);
        m_ui->sjdh->setText(vehicle->sjdh);
        m_ui->gcsj->setDateText(vehicle->gcsj);
        const int type = m_ui->cllb->findText(vehicle->cllb);
        m_ui->cllb->setCurrentIndex(type >= 0 ? type : 0);
        m_ui->bz->setPlainText(vehicle->bz);
        showPhoto(vehicle->zp);
    }
    showjyjl();
    jytjxx();
}

void VehicleEditor::showPhoto(const QByteArray &jpeg)
{
    const QImage image = QImage::fromData(jpeg);
    if (image.isNull()) {
        m_ui->zp->clear();
        return;
    }
    // Kept in proportion; shrunk only when it does not fit.
    QPixmap pixmap = QPixmap::fromImage(image);
    const QSize box = m_ui->zp->maximumSize();
    if (image.width() > box.width() || image.height() > box.height())
        pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_ui->zp->setPixmap(pixmap);
}

void VehicleEditor::showjyjl()
{
    const QList<FuelRecord> records = m_store.fuelRecords(m_ui->cphm->text());
    QTableWidget *grid = m_ui->jygrid;
    grid->setRowCount(int(records.size()));
    for (int r = 0; r < records.size(); ++r) {
        const QStringList cells{QString::number(r + 1), records.at(r).jysj, records.at(r).jyje.toString()};
        for (int c = 0; c < 3; ++c) {
            auto *cell = new QTableWidgetItem(cells.at(c));
            cell->setTextAlignment(c == 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
            grid->setItem(r, c, cell);
        }
    }
}

void VehicleEditor::jytjxx()
{
    const QString cphm = m_ui->cphm->text();
    if (cphm.trimmed().isEmpty())
        return;
    const QDate today = m_clock.today();
    m_ui->byhj->setText(monthTotalText(m_store.monthTotal(cphm, today)));
    m_ui->bnhj->setText(yearTotalText(m_store.yearTotal(cphm, today)));
}

void VehicleEditor::clearFields()
{
    for (QLineEdit *field : {m_ui->cphm, m_ui->scdh, m_ui->sjxm, m_ui->sjdh})
        field->clear();
    m_ui->gcsj->clearDate();
    m_ui->bz->clear();
    m_ui->cllb->setCurrentIndex(0);
    m_ui->cphm->setFocus();
}

void VehicleEditor::save()
{
    if (m_ui->cphm->text().trimmed().isEmpty()) {
        m_messages.inform(this, QStringLiteral("错误提示"), QStringLiteral("车版号码不能为空！"),
                          MessageService::Icon::Critical);
        return;
    }
    Vehicle v;
    v.cphm = m_ui->cphm->text();
    v.scdh = m_ui->scdh->text();
    v.sjxm = m_ui->sjxm->text();
    v.sjdh = m_ui->sjdh->text();
    v.gcsj = m_ui->gcsj->dateText();
    v.bz = m_ui->bz->toPlainText();
    v.cllb = m_ui->cllb->currentText();
    try {
        if (m_editlb == 0) {
            switch (m_store.insert(v, m_photo)) {
            case VehicleStore::Saved::Yes:
                m_messages.notice(this, QStringLiteral("新增车辆保存成功！"));
                clearFields(); // ready for the next vehicle; the photo box keeps its picture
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
    accept();
}

void VehicleEditor::addFuel()
{
    const Money amount = m_ui->jyje->value();
    const QString cphm = m_ui->cphm->text();
    if (amount <= Money()) {
        m_messages.info(this, QStringLiteral("加油金额不能为零"));
        return;
    }
    if (cphm.trimmed().isEmpty()) {
        m_messages.info(this, QStringLiteral("车牌号码不能为空！"));
        return;
    }
    const QDate day = m_ui->jysj->isBlank() ? m_clock.today() : m_ui->jysj->date();
    try {
        if (!m_store.addFuel(cphm, day, amount)) {
            m_messages.notice(this, QStringLiteral("请先保存车辆信息。"));
            return;
        }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    m_messages.notice(this, QStringLiteral("本次加油信息已成功记录。"));
    jytjxx();
    showjyjl();
}

void VehicleEditor::importPhoto()
{
    const QString fileName =
        m_files.openFile(this, QStringLiteral("导入车辆照片"), QStringLiteral("*.jpg|*.jpg|*.jpeg|*.jpeg|*.png|*.png"));
    if (fileName.isEmpty())
        return;
    // A JPEG file is stored as it is; a PNG is stored as JPEG.
    const std::optional<PhotoFile::Photo> photo = PhotoFile::read(fileName);
    if (!photo) {
        m_messages.notice(this, QStringLiteral("无法读取照片文件：") + fileName);
        return;
    }
    m_photo = photo->jpeg;
    showPhoto(*m_photo);
}

void VehicleEditor::printSheet()
{
    m_printing.printclxx(this, m_ui->cphm->text(), true);
}

void VehicleEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    QWidget *focus = focusWidget();
    while (focus && !m_enterOrder.contains(focus))
        focus = focus->parentWidget() == this ? nullptr : focus->parentWidget();
    const qsizetype at = m_enterOrder.indexOf(focus);
    if (at >= 0 && at + 1 < m_enterOrder.size())
        m_enterOrder.at(at + 1)->setFocus();
    // Enter never closes the editor.
}
