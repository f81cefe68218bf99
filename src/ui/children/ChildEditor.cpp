#include "ui/children/ChildEditor.h"

#include "core/base/Clock.h"
#include "core/base/PhotoFile.h"
#include "core/children/ChildRecord.h"
#include "core/children/ChildRules.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/shell/SerialNumbers.h"
#include "ui/children/DateBox.h"
#include "ui/children/DiscountBox.h"
#include "ui/children/PhotoCaptureDialog.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int LinkColumn = 6;
const QSize photoBox(146, 184);

QLabel *caption(const QString &text, bool required, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (required)
        label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

QLineEdit *edit(const char *name, int maxLength, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        line->setMaxLength(maxLength);
    return line;
}

// A yes/no pair of radio buttons in a small frame named after the field.
QWidget *pair(const char *name, const QString &first, const QString &second, QRadioButton *&firstButton,
              QRadioButton *&secondButton, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    firstButton = new QRadioButton(first, box);
    secondButton = new QRadioButton(second, box);
    firstButton->setObjectName(QLatin1String(name) + QStringLiteral("Yes"));
    secondButton->setObjectName(QLatin1String(name) + QStringLiteral("No"));
    auto *group = new QButtonGroup(box);
    group->addButton(firstButton);
    group->addButton(secondButton);
    firstButton->setChecked(true);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(firstButton);
    layout->addWidget(secondButton);
    layout->addStretch();
    return box;
}

QString yesNo(const QRadioButton *yes)
{
    return yes->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
}

void setYesNo(QRadioButton *yes, QRadioButton *no, const QString &stored)
{
    (stored == QStringLiteral("是") ? yes : no)->setChecked(true);
}

} // namespace

ChildEditor::ChildEditor(ChildStore &store, MessageService &messages, FileDialogService &files, const Clock &clock,
                         Initials initials, int mode, const QString &xh, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_messages(messages)
    , m_files(files)
    , m_clock(clock)
    , m_initials(std::move(initials))
    , m_mode(mode)
{
    setObjectName(QStringLiteral("ChildEditor"));
    setWindowTitle(QStringLiteral("幼儿立户管理"));
    m_camera = [](QWidget *owner) -> std::optional<QImage> {
        PhotoCaptureDialog camera(owner);
        camera.exec();
        return camera.photo();
    };

    QWidget *fields = buildFields();

    auto *photoGroup = new QGroupBox(QStringLiteral("照片"), this);
    m_image1 = new QLabel(photoGroup);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setFixedSize(photoBox);
    m_image1->setAlignment(Qt::AlignCenter);
    m_image1->setFrameShape(QFrame::StyledPanel);
    auto *insertButton = new QPushButton(QStringLiteral("插入照片"), photoGroup);
    insertButton->setObjectName(QStringLiteral("insertPhotoButton"));
    auto *cameraButton = new QPushButton(QStringLiteral("拍照..."), photoGroup);
    cameraButton->setObjectName(QStringLiteral("cameraButton"));
    auto *photoLayout = new QVBoxLayout(photoGroup);
    photoLayout->addWidget(m_image1, 0, Qt::AlignHCenter);
    photoLayout->addWidget(insertButton);
    photoLayout->addWidget(cameraButton);
    photoLayout->addStretch();

    auto *gridGroup = new QGroupBox(QStringLiteral("缴费关联"), this);
    m_jfgrid = new QTableWidget(gridGroup);
    m_jfgrid->setObjectName(QStringLiteral("jfgrid"));
    m_jfgrid->setColumnCount(7);
    m_jfgrid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费编码"), QStringLiteral("收费名称"),
                                         QStringLiteral("金额"), QStringLiteral("收费周期"), QStringLiteral("备注"),
                                         QStringLiteral("是否关联")});
    m_jfgrid->verticalHeader()->hide();
    m_jfgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_jfgrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_jfgrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_jfgrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_jfgrid->verticalHeader()->setDefaultSectionSize(m_jfgrid->fontMetrics().height() + 6);
    auto *gridLayout = new QVBoxLayout(gridGroup);
    gridLayout->addWidget(m_jfgrid);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton *button : {insertButton, cameraButton, m_saveButton, closeButton})
        button->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(fields, 1);
    top->addWidget(photoGroup);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gridGroup, 1);
    layout->addLayout(buttons);
    resize(940, 640);

    connect(m_saveButton, &QPushButton::clicked, this, &ChildEditor::savexx);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(insertButton, &QPushButton::clicked, this, &ChildEditor::insertPhoto);
    connect(cameraButton, &QPushButton::clicked, this, &ChildEditor::takePhoto);
    connect(m_yesfzh, &QLineEdit::editingFinished, this, &ChildEditor::yesfzhExit);

    try {
        if (m_mode == 1) {
            loadGrades();
            loadmz();
            m_userxh->setText(m_store.nextNumber(m_clock));
        } else {
            loadGrades();
            loadmz();
            showxx(xh);
        }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    } catch (const SerialNumberError &error) {
        m_messages.error(this, error.text());
    }
    if (m_mode == 3) {
        setename();
        insertButton->setEnabled(false);
        cameraButton->setEnabled(false);
    } else {
        connect(m_nj, &QComboBox::currentTextChanged, this, &ChildEditor::njChange);
    }
    m_username->setFocus();
}

ChildEditor::~ChildEditor() = default;

QWidget *ChildEditor::buildFields()
{
    auto *box = new QGroupBox(QStringLiteral("幼儿基本信息"), this);
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    m_username = edit("username", 0, box);
    m_userxh = edit("userxh", 0, box);
    m_userxh->setReadOnly(true);
    m_yesfzh = edit("yesfzh", 18, box);
    m_csny = new DateBox(box);
    m_csny->setObjectName(QStringLiteral("csny"));
    QWidget *sex = pair("xb", QStringLiteral("女"), QStringLiteral("男"), m_nr, m_lr, box);
    m_nr->setObjectName(QStringLiteral("nr"));
    m_lr->setObjectName(QStringLiteral("lr"));
    m_rysj = new DateBox(box);
    m_rysj->setObjectName(QStringLiteral("rysj"));
    m_mz = new QComboBox(box);
    m_mz->setObjectName(QStringLiteral("mz"));
    m_mz->setEditable(true);
    m_jg = edit("jg", 0, box);
    QWidget *dzf = pair("dzf", QStringLiteral("是"), QStringLiteral("否"), m_dzfYes, m_dzfNo, box);
    QWidget *ybf = pair("ybf", QStringLiteral("是"), QStringLiteral("否"), m_ybfYes, m_ybfNo, box);
    m_nj = new QComboBox(box);
    m_nj->setObjectName(QStringLiteral("nj"));
    m_bj = new QComboBox(box);
    m_bj->setObjectName(QStringLiteral("bj"));
    m_mq = edit("mq", 0, box);
    m_jzsfzh = edit("jzsfzh", 18, box);
    m_jzgzdw = edit("jzgzdw", 0, box);
    m_sj = edit("sj", 0, box);
    m_jtdz = edit("jtdz", 0, box);
    m_email = edit("email", 0, box);
    m_kqid = edit("kqid", 10, box);
    m_bydh = edit("bydh", 0, box);
    m_bydh2 = edit("bydh2", 0, box);
    QWidget *jkdaf = pair("jkdaf", QStringLiteral("是"), QStringLiteral("否"), m_jkdafYes, m_jkdafNo, box);
    m_zkl = new DiscountBox(box);
    m_zkl->setObjectName(QStringLiteral("zkl"));

    const auto place = [&](int row, int pairIndex, const QString &text, bool required, QWidget *field) {
        grid->addWidget(caption(text, required, box), row, pairIndex * 2, Qt::AlignRight);
        grid->addWidget(field, row, pairIndex * 2 + 1);
    };
    place(0, 0, QStringLiteral("幼儿姓名"), true, m_username);
    place(0, 1, QStringLiteral("幼儿学号"), true, m_userxh);
    place(0, 2, QStringLiteral("幼儿身份证号"), false, m_yesfzh);
    place(1, 0, QStringLiteral("出生年月"), true, m_csny);
    place(1, 1, QStringLiteral("性别"), true, sex);
    place(1, 2, QStringLiteral("入园时间"), true, m_rysj);
    place(2, 0, QStringLiteral("民族"), false, m_mz);
    place(2, 1, QStringLiteral("籍贯"), false, m_jg);
    place(2, 2, QStringLiteral("独生子女否"), false, dzf);
    place(3, 0, QStringLiteral("幼儿年级"), true, m_nj);
    place(3, 1, QStringLiteral("幼儿班级"), true, m_bj);
    place(3, 2, QStringLiteral("是否医保"), false, ybf);
    place(4, 0, QStringLiteral("家长姓名"), true, m_mq);
    place(4, 1, QStringLiteral("家长身份证号"), false, m_jzsfzh);
    place(4, 2, QStringLiteral("家长工作单位"), false, m_jzgzdw);
    place(5, 0, QStringLiteral("联系电话"), true, m_sj);
    place(5, 1, QStringLiteral("家庭住址"), false, m_jtdz);
    place(5, 2, QStringLiteral("电子邮箱"), false, m_email);
    place(6, 0, QStringLiteral("考勤卡ID"), false, m_kqid);
    place(6, 1, QStringLiteral("备注1"), false, m_bydh);
    place(6, 2, QStringLiteral("备注2"), false, m_bydh2);
    place(7, 0, QStringLiteral("健康档案是否在园"), false, jkdaf);

    auto *discount = new QHBoxLayout;
    discount->addWidget(new QLabel(QStringLiteral("保育费是否打"), box));
    m_zkl->setFixedWidth(64);
    discount->addWidget(m_zkl);
    discount->addWidget(new QLabel(QStringLiteral("折,例如：5代表5折，5.8代表58折,输入0表示不打折。"), box));
    discount->addStretch();
    grid->addLayout(discount, 7, 2, 1, 4);
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    m_enterOrder = {m_username, m_userxh, m_yesfzh, m_jg,   m_mq,   m_jtdz,  m_jzsfzh,
                    m_jzgzdw,   m_sj,     m_email,  m_kqid, m_bydh, m_bydh2, m_zkl};
    return box;
}

void ChildEditor::loadGrades()
{
    const QSignalBlocker blocker(m_nj);
    m_nj->clear();
    m_nj->addItems(m_store.gradeNames());
    m_nj->setCurrentIndex(-1);
}

void ChildEditor::loadmz()
{
    const QStringList groups = m_store.ethnicGroups();
    if (groups.isEmpty())
        return;
    m_mz->clear();
    m_mz->addItems(groups);
    m_mz->setCurrentIndex(-1);
}

void ChildEditor::showxx(const QString &xh)
{
    const std::optional<ChildRecord> found = m_store.find(xh);
    if (!found) {
        m_messages.info(this, QStringLiteral("查无幼儿信息！"));
        return;
    }
    const ChildRecord &c = *found;
    m_username->setText(c.xm);
    m_userxh->setText(c.xh);
    m_yesfzh->setText(c.yesfzh);
    m_jzsfzh->setText(c.jzsfzh);
    m_jg->setText(c.jg);
    m_mz->setCurrentText(c.mz);
    m_jzgzdw->setText(c.jzgzdw);
    {
        // Showing the stored grade is no change of grade: the class list and the links stay as stored.
        const QSignalBlocker blocker(m_nj);
        if (m_nj->findText(c.nj) < 0)
            m_nj->addItem(c.nj);
        m_nj->setCurrentIndex(m_nj->findText(c.nj));
    }
    m_bj->clear();
    m_bj->addItems(m_store.classNames(c.nj));
    if (m_bj->findText(c.bj) < 0)
        m_bj->addItem(c.bj);
    m_bj->setCurrentIndex(m_bj->findText(c.bj));
    m_mq->setText(c.mq);
    m_sj->setText(c.sj);
    m_jtdz->setText(c.jtdz);
    m_email->setText(c.email);
    m_bydh->setText(c.bydh);
    m_bydh2->setText(c.bydh1);
    m_kqid->setText(c.kqcode);
    m_zkl->setValue(c.zkl);
    m_csny->setDateText(c.csny);
    m_rysj->setDateText(c.rysj);
    (ChildRules::sexOf(c.xb) == QStringLiteral("男") ? m_lr : m_nr)->setChecked(true);
    setYesNo(m_ybfYes, m_ybfNo, c.ybf);
    setYesNo(m_dzfYes, m_dzfNo, c.dzf);
    setYesNo(m_jkdafYes, m_jkdafNo, c.jkdaf);
    if (c.zp.isEmpty())
        showPhoto({}, {});
    else
        showPhoto(QImage::fromData(c.zp, "JPEG"), c.zp);
    loadjfxm(c.nj, c.sfgl);
}

void ChildEditor::njChange(const QString &grade)
{
    try {
        m_bj->clear();
        m_bj->addItems(m_store.classNames(grade));
        m_bj->setCurrentIndex(-1);
        loadjfxm(grade, QString());
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
}

void ChildEditor::loadjfxm(const QString &grade, const QString &linked)
{
    const QStringList codes = linked.split(u',');
    const QList<ChildStore::ChargeItem> items = m_store.chargeItemsFor(grade);
    m_jfgrid->setRowCount(0);
    m_jfgrid->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        const ChildStore::ChargeItem &item = items.at(row);
        const QStringList cells{QString::number(row + 1), item.sfbm, item.sfxm, item.sfje, item.sflx, item.bz};
        for (int column = 0; column < cells.size(); ++column) {
            auto *cell = new QTableWidgetItem(cells.at(column));
            cell->setFlags(Qt::ItemIsEnabled);
            m_jfgrid->setItem(row, column, cell);
        }
        const bool ticked = m_mode == 1 || codes.contains(item.sfbm);
        auto *check = new QTableWidgetItem;
        check->setFlags(m_mode == 3 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        m_jfgrid->setItem(row, LinkColumn, check);
        // The viewer sees only the linked items.
        m_jfgrid->setRowHidden(row, m_mode == 3 && !ticked);
    }
}

QString ChildEditor::linkedItems() const
{
    QList<std::pair<QString, bool>> rows;
    for (int row = 0; row < m_jfgrid->rowCount(); ++row)
        rows.append({m_jfgrid->item(row, 1)->text(), m_jfgrid->item(row, LinkColumn)->checkState() == Qt::Checked});
    return ChildRules::linkedItems(rows);
}

void ChildEditor::yesfzhExit()
{
    if (m_mode == 3)
        return;
    const std::optional<ChildRules::IdentityFacts> facts = ChildRules::identityFacts(m_yesfzh->text());
    if (!facts)
        return;
    const QDate birth = QDate::fromString(facts->birthDate, QStringLiteral("yyyy-MM-dd"));
    if (birth.isValid())
        m_csny->setDate(birth);
    if (facts->sex)
        (*facts->sex == QStringLiteral("男") ? m_lr : m_nr)->setChecked(true);
}

void ChildEditor::setename()
{
    m_saveButton->setEnabled(false);
    for (QLineEdit *line :
         {m_username, m_mq, m_sj, m_jtdz, m_email, m_bydh, m_jg, m_jzgzdw, m_yesfzh, m_jzsfzh, m_bydh2, m_kqid})
        line->setReadOnly(true);
    m_csny->setReadOnly(true);
    m_rysj->setReadOnly(true);
    m_zkl->setReadOnly(true);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_nr, m_lr, m_nj, m_bj, m_mz, m_dzfYes, m_dzfNo, m_ybfYes,
                                                            m_ybfNo, m_jkdafYes, m_jkdafNo})
        widget->setEnabled(false);
}

ChildRecord ChildEditor::record() const
{
    ChildRecord c;
    c.xm = m_username->text();
    c.xh = m_userxh->text();
    c.xb = m_nr->isChecked() ? QStringLiteral("女") : QStringLiteral("男");
    c.csny = m_csny->dateText();
    c.nj = m_nj->currentText();
    c.bj = m_bj->currentText();
    c.mq = m_mq->text();
    c.sj = m_sj->text();
    c.jtdz = m_jtdz->text();
    c.email = m_email->text();
    c.bydh = m_bydh->text();
    c.bydh1 = m_bydh2->text();
    c.rysj = m_rysj->dateText();
    c.bm = m_initials ? m_initials(c.xm) : QString();
    c.sfgl = linkedItems();
    c.kqcode = m_kqid->text();
    c.yesfzh = m_yesfzh->text();
    c.mz = m_mz->currentText();
    c.jg = m_jg->text();
    c.ybf = yesNo(m_ybfYes);
    c.dzf = yesNo(m_dzfYes);
    c.jzsfzh = m_jzsfzh->text();
    c.jzgzdw = m_jzgzdw->text();
    c.jkdaf = yesNo(m_jkdafYes);
    c.zkl = m_zkl->plainText().toDouble();
    return c;
}

namespace {

QString unreadableDate(const QString &field)
{
    return u'“' + field + QStringLiteral("”不是有效的日期，请按 2023-06-01 的样式输入。");
}

} // namespace

bool ChildEditor::savexx()
{
    if (m_mode != 1 && m_mode != 2)
        return false;
    const auto blank = [](const QString &text) {
        return text.trimmed().isEmpty();
    };
    struct Check
    {
        bool failed;
        QString message;
        QWidget *focus;
    };
    const Check checks[] = {
        {blank(m_username->text()), QStringLiteral("幼儿姓名不能为空！"), m_username},
        {m_csny->isBlank(), QStringLiteral("幼儿生日不能为空！"), nullptr},
        {!m_csny->isReadable(), unreadableDate(QStringLiteral("出生年月")), m_csny},
        {blank(m_nj->currentText()), QStringLiteral("幼儿所在年级不能为空！"), m_nj},
        {blank(m_bj->currentText()), QStringLiteral("幼儿所在班级不能为空！"), m_bj},
        {blank(m_mq->text()), QStringLiteral("幼儿家长姓名不能为空！"), m_mq},
        {blank(m_sj->text()), QStringLiteral("幼儿家长联系电话不能为空！"), m_sj},
        {!m_rysj->isReadable(), unreadableDate(QStringLiteral("入园时间")), m_rysj},
    };
    for (const Check &check : checks) {
        if (!check.failed)
            continue;
        m_messages.notice(this, check.message);
        if (check.focus)
            check.focus->setFocus();
        return false;
    }

    const ChildRecord child = record();
    if (m_mode == 1) {
        QString xh;
        try {
            // The number is taken as the row is written: another desk may have used the one shown.
            xh = m_store.add(child, m_clock);
            // The photo follows the row it belongs to.
            if (!m_photoJpeg.isEmpty())
                m_store.savePhoto(xh, m_photoJpeg);
        } catch (const DatabaseError &) {
            xh.clear();
        } catch (const SerialNumberError &error) {
            m_messages.error(this, error.text());
            return false;
        }
        if (xh.isEmpty()) {
            m_messages.notice(this, QStringLiteral("幼儿立户失败！"));
            return false;
        }
        m_messages.info(
            this,
            xh == child.xh
                ? QStringLiteral("新增幼儿保存成功！")
                : QStringLiteral("新增幼儿保存成功！学号%1已被其他电脑使用，该幼儿的学号为%2。").arg(child.xh, xh));
        showPhoto({}, {});
        clearyexx();
        try {
            m_userxh->setText(m_store.nextNumber(m_clock));
        } catch (const DatabaseError &error) {
            m_messages.error(this, error.text());
        } catch (const SerialNumberError &error) {
            m_messages.error(this, error.text());
        }
        m_username->setFocus();
        return true;
    }

    bool written = false;
    try {
        written = m_store.update(child);
        if (written && !m_photoJpeg.isEmpty())
            m_store.savePhoto(child.xh, m_photoJpeg);
    } catch (const DatabaseError &) {
        written = false;
    }
    if (!written) {
        m_messages.info(this, QStringLiteral("幼儿信息更新保存失败！"));
        return false;
    }
    m_messages.info(this, QStringLiteral("幼儿信息更新保存成功！"));
    accept();
    return true;
}

void ChildEditor::clearyexx()
{
    for (QLineEdit *line : {m_username, m_userxh, m_mq, m_sj, m_jtdz, m_email, m_bydh, m_jg, m_jzgzdw, m_yesfzh,
                            m_jzsfzh, m_bydh2, m_kqid})
        line->clear();
    m_csny->clearDate();
    m_mz->setCurrentIndex(-1);
    m_mz->clearEditText();
    m_zkl->setValue(0);
}

void ChildEditor::showPhoto(const QImage &image, const QByteArray &jpeg)
{
    m_photoJpeg = jpeg;
    if (image.isNull()) {
        m_image1->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (image.width() > photoBox.width() || image.height() > photoBox.height())
        pixmap = pixmap.scaled(photoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_image1->setPixmap(pixmap);
}

void ChildEditor::setPhoto(const QImage &image)
{
    if (image.isNull())
        return;
    showPhoto(image, ChildRules::toJpeg(image));
}

void ChildEditor::insertPhoto()
{
    const QString fileName = m_files.openFile(this, QStringLiteral("插入照片"), QStringLiteral("照片(*.jpg)|*.jpg"));
    if (fileName.isEmpty())
        return;
    // A JPEG file is stored as it is; any other picture is compressed.
    if (const std::optional<PhotoFile::Photo> photo = PhotoFile::read(fileName))
        showPhoto(photo->image, photo->jpeg);
}

void ChildEditor::takePhoto()
{
    if (!m_camera)
        return;
    if (const std::optional<QImage> photo = m_camera(this))
        setPhoto(*photo);
}

void ChildEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    QWidget *focus = focusWidget();
    // The discount box's inner editor has the focus while typing in it.
    while (focus && !m_enterOrder.contains(focus))
        focus = focus->parentWidget() == this ? nullptr : focus->parentWidget();
    if (focus == m_zkl) {
        m_zkl->interpretText();
        savexx();
        return;
    }
    const qsizetype at = m_enterOrder.indexOf(focus);
    if (at >= 0)
        m_enterOrder.at(at + 1)->setFocus();
    // Enter never closes the editor.
}
