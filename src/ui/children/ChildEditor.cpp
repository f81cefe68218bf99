/*
 * Implements the dialog that creates, edits or only shows one child's record, depending on a mode
 * number: 1 creates, 3 only views, and any other value loads an existing child. The constructor
 * builds the field grid, the photo box and the charge-item grid, then fills them from the
 * ChildStore. It ticks each item for a new child and otherwise only the stored links. save()
 * checks the fields, turns them into a ChildRecord through record(), writes it with any photo,
 * then writes the opening arrears if setOpeningBalances() was called. Enter steps through
 * m_enterOrder, and on the discount box it saves.
 */
#include "ui/children/ChildEditor.h"

#include "core/base/Clock.h"
#include "core/base/PhotoFile.h"
#include "core/children/ChildRecord.h"
#include "core/children/ChildRules.h"
#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "core/fees/OpeningBalanceStore.h"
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

// Index of the tick column, the last of the seven columns set up in the constructor. linkedItems()
// and loadChargeItems() both rely on it, with the item code in column 1.
constexpr int LinkColumn = 6;
// Size of the photo label. showPhoto() shrinks larger pictures to fit it and keeps their aspect
// ratio.
const QSize photoBox(146, 184);

// The caption of a field. Required fields get red text, so the fields save() insists on stand out.
QLabel *caption(const QString &text, bool required, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    if (required)
        label->setStyleSheet(QStringLiteral("color: red;"));
    return label;
}

// Creates a named line edit. A maxLength of 0 or less leaves Qt's default limit and default width.
QLineEdit *edit(const char *name, int maxLength, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    if (maxLength > 0) {
        line->setMaxLength(maxLength);
        // A full number (18 digits of an identity number) stays visible whatever the window's width.
        line->setMinimumWidth(line->fontMetrics().horizontalAdvance(QString(maxLength, u'X')) + 16);
    }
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
    // The first button starts checked, so every pair holds an answer before anything is loaded:
    // for sex this is the girl button, for the others the yes button.
    firstButton->setChecked(true);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(firstButton);
    layout->addWidget(secondButton);
    layout->addStretch();
    return box;
}

// Stores a pair as the text 是 or 否, from whether its yes button is checked.
QString yesNo(const QRadioButton *yes)
{
    return yes->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
}

// Any stored text other than exactly 是, including an empty one, checks the no button.
void setYesNo(QRadioButton *yes, QRadioButton *no, const QString &stored)
{
    (stored == QStringLiteral("是") ? yes : no)->setChecked(true);
}

} // namespace

// Dialog for one child, in the mode given: 1 for a new child, 3 for viewing only, others for
// editing childNumber. Store and database errors during loading are shown as messages rather than
// thrown, so the dialog still opens, possibly empty.
ChildEditor::ChildEditor(ChildStore &store, MessageService &messages, FileDialogService &files, const Clock &clock,
                         Initials initials, int mode, const QString &childNumber, QWidget *parent)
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
    // The default camera runs the capture dialog modally and returns its photo, if any.
    // takePhoto() calls whatever m_camera holds.
    m_camera = [](QWidget *owner) -> std::optional<QImage> {
        PhotoCaptureDialog camera(owner);
        camera.exec();
        return camera.photo();
    };

    QWidget *fields = buildFields();

    auto *photoGroup = new QGroupBox(QStringLiteral("照片"), this);
    m_photoLabel = new QLabel(photoGroup);
    m_photoLabel->setObjectName(QStringLiteral("photoLabel"));
    m_photoLabel->setFixedSize(photoBox);
    m_photoLabel->setAlignment(Qt::AlignCenter);
    m_photoLabel->setFrameShape(QFrame::StyledPanel);
    auto *insertButton = new QPushButton(QStringLiteral("插入照片"), photoGroup);
    insertButton->setObjectName(QStringLiteral("insertPhotoButton"));
    auto *cameraButton = new QPushButton(QStringLiteral("拍照..."), photoGroup);
    cameraButton->setObjectName(QStringLiteral("cameraButton"));
    auto *photoLayout = new QVBoxLayout(photoGroup);
    photoLayout->addWidget(m_photoLabel, 0, Qt::AlignHCenter);
    photoLayout->addWidget(insertButton);
    photoLayout->addWidget(cameraButton);
    photoLayout->addStretch();

    auto *gridGroup = new QGroupBox(QStringLiteral("缴费关联"), this);
    m_chargeItemGrid = new QTableWidget(gridGroup);
    m_chargeItemGrid->setObjectName(QStringLiteral("chargeItemGrid"));
    m_chargeItemGrid->setColumnCount(7);
    m_chargeItemGrid->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("收费编码"), QStringLiteral("收费名称"), QStringLiteral("金额"),
         QStringLiteral("收费周期"), QStringLiteral("备注"), QStringLiteral("是否关联")});
    m_chargeItemGrid->verticalHeader()->hide();
    m_chargeItemGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_chargeItemGrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_chargeItemGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_chargeItemGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_chargeItemGrid->verticalHeader()->setDefaultSectionSize(m_chargeItemGrid->fontMetrics().height() + 6);
    auto *gridLayout = new QVBoxLayout(gridGroup);
    gridLayout->addWidget(m_chargeItemGrid);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // With auto-default off, Enter does not press a button; keyPressEvent() decides what Enter
    // does.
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

    connect(m_saveButton, &QPushButton::clicked, this, &ChildEditor::save);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(insertButton, &QPushButton::clicked, this, &ChildEditor::insertPhoto);
    connect(cameraButton, &QPushButton::clicked, this, &ChildEditor::takePhoto);
    connect(m_identityNumberEdit, &QLineEdit::editingFinished, this, &ChildEditor::fillFromIdentityNumber);

    // For a new child, the shown number is only a proposal: save() takes the real one from
    // ChildStore::add.
    try {
        if (m_mode == 1) {
            loadGrades();
            loadEthnicGroups();
            m_childNumberEdit->setText(m_store.nextNumber(m_clock));
        } else {
            loadGrades();
            loadEthnicGroups();
            showChild(childNumber);
        }
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    } catch (const SerialNumberError &error) {
        m_messages.error(this, error.text());
    }
    // The viewer gets disabled inputs and photo buttons, and no grade handler. Elsewhere the
    // handler is connected only after the initial load, so filling the form does not clear the
    // class list or the ticks.
    if (m_mode == 3) {
        makeReadOnly();
        insertButton->setEnabled(false);
        cameraButton->setEnabled(false);
    } else {
        connect(m_gradeCombo, &QComboBox::currentTextChanged, this, &ChildEditor::chooseGrade);
    }
    m_childNameEdit->setFocus();
}

ChildEditor::~ChildEditor() = default;

// Lays the fields out three caption/field pairs per row: the caption goes in column pairIndex*2
// and the field in the next one. Columns 1, 3 and 5 take the spare width.
QWidget *ChildEditor::buildFields()
{
    auto *box = new QGroupBox(QStringLiteral("幼儿基本信息"), this);
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    m_childNameEdit = edit("childName", 0, box);
    m_childNumberEdit = edit("childNumber", 0, box);
    m_childNumberEdit->setReadOnly(true);
    m_identityNumberEdit = edit("identityNumber", 18, box);
    m_birthDateBox = new DateBox(box);
    m_birthDateBox->setObjectName(QStringLiteral("birthDate"));
    QWidget *sex = pair("sex", QStringLiteral("女"), QStringLiteral("男"), m_girlButton, m_boyButton, box);
    m_girlButton->setObjectName(QStringLiteral("girlButton"));
    m_boyButton->setObjectName(QStringLiteral("boyButton"));
    m_enrolmentDateBox = new DateBox(box);
    m_enrolmentDateBox->setObjectName(QStringLiteral("enrolmentDate"));
    m_ethnicGroupCombo = new QComboBox(box);
    m_ethnicGroupCombo->setObjectName(QStringLiteral("ethnicGroup"));
    m_ethnicGroupCombo->setEditable(true);
    m_nativePlaceEdit = edit("nativePlace", 0, box);
    QWidget *onlyChild =
        pair("onlyChild", QStringLiteral("是"), QStringLiteral("否"), m_onlyChildYes, m_onlyChildNo, box);
    QWidget *insured = pair("insured", QStringLiteral("是"), QStringLiteral("否"), m_insuredYes, m_insuredNo, box);
    m_gradeCombo = new QComboBox(box);
    m_gradeCombo->setObjectName(QStringLiteral("gradeName"));
    m_classCombo = new QComboBox(box);
    m_classCombo->setObjectName(QStringLiteral("className"));
    m_parentNameEdit = edit("parentName", 0, box);
    m_parentIdentityNumberEdit = edit("parentIdentityNumber", 18, box);
    m_parentEmployerEdit = edit("parentEmployer", 0, box);
    m_phoneEdit = edit("phone", 0, box);
    m_addressEdit = edit("address", 0, box);
    m_emailEdit = edit("email", 0, box);
    m_cardNumberEdit = edit("cardNumber", 10, box);
    m_remark1Edit = edit("remark1", 0, box);
    m_remark2Edit = edit("remark2", 0, box);
    QWidget *healthRecordKept = pair("healthRecordKept", QStringLiteral("是"), QStringLiteral("否"),
                                     m_healthRecordKeptYes, m_healthRecordKeptNo, box);
    m_discountBox = new DiscountBox(box);
    m_discountBox->setObjectName(QStringLiteral("nurseryDiscount"));

    // For example, place(3, 1, ...) puts the class caption in column 2 and the class combo in
    // column 3 of row 3.
    const auto place = [&](int row, int pairIndex, const QString &text, bool required, QWidget *field) {
        grid->addWidget(caption(text, required, box), row, pairIndex * 2, Qt::AlignRight);
        grid->addWidget(field, row, pairIndex * 2 + 1);
    };
    place(0, 0, QStringLiteral("幼儿姓名"), true, m_childNameEdit);
    place(0, 1, QStringLiteral("幼儿学号"), true, m_childNumberEdit);
    place(0, 2, QStringLiteral("幼儿身份证号"), false, m_identityNumberEdit);
    place(1, 0, QStringLiteral("出生年月"), true, m_birthDateBox);
    place(1, 1, QStringLiteral("性别"), true, sex);
    place(1, 2, QStringLiteral("入园时间"), true, m_enrolmentDateBox);
    place(2, 0, QStringLiteral("民族"), false, m_ethnicGroupCombo);
    place(2, 1, QStringLiteral("籍贯"), false, m_nativePlaceEdit);
    place(2, 2, QStringLiteral("独生子女否"), false, onlyChild);
    place(3, 0, QStringLiteral("幼儿年级"), true, m_gradeCombo);
    place(3, 1, QStringLiteral("幼儿班级"), true, m_classCombo);
    place(3, 2, QStringLiteral("是否医保"), false, insured);
    place(4, 0, QStringLiteral("家长姓名"), true, m_parentNameEdit);
    place(4, 1, QStringLiteral("家长身份证号"), false, m_parentIdentityNumberEdit);
    place(4, 2, QStringLiteral("家长工作单位"), false, m_parentEmployerEdit);
    place(5, 0, QStringLiteral("联系电话"), true, m_phoneEdit);
    place(5, 1, QStringLiteral("家庭住址"), false, m_addressEdit);
    place(5, 2, QStringLiteral("电子邮箱"), false, m_emailEdit);
    place(6, 0, QStringLiteral("考勤卡ID"), false, m_cardNumberEdit);
    place(6, 1, QStringLiteral("备注1"), false, m_remark1Edit);
    place(6, 2, QStringLiteral("备注2"), false, m_remark2Edit);
    place(7, 0, QStringLiteral("健康档案是否在园"), false, healthRecordKept);

    // 期初欠费: what the child owed before the office took fees with the program; hidden unless the editor is
    // given the arrears store.
    m_openingBalanceRow = new QWidget(box);
    m_openingBalanceRow->setObjectName(QStringLiteral("openingBalanceRow"));
    m_openingAmountEdit = edit("openingBalanceAmount", 12, m_openingBalanceRow);
    m_openingAmountEdit->setFixedWidth(96);
    m_openingAmountEdit->setPlaceholderText(QStringLiteral("无"));
    m_openingNoteEdit = edit("openingBalanceNote", OpeningBalanceStore::noteLimit, m_openingBalanceRow);
    m_openingNoteEdit->setPlaceholderText(QStringLiteral("说明，例如：2024年9-11月保育费"));
    m_openingStateLabel = new QLabel(m_openingBalanceRow);
    m_openingStateLabel->setObjectName(QStringLiteral("openingBalanceState"));
    m_openingStateLabel->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
    auto *opening = new QHBoxLayout(m_openingBalanceRow);
    opening->setContentsMargins(0, 0, 0, 0);
    opening->addWidget(m_openingAmountEdit);
    opening->addWidget(new QLabel(QStringLiteral("元"), m_openingBalanceRow));
    opening->addWidget(m_openingNoteEdit, 1);
    opening->addWidget(m_openingStateLabel);
    m_openingBalanceCaption = caption(QStringLiteral("期初欠费"), false, box);
    // The arrears row takes row 8 and spans field columns 1 to 5. It stays hidden until
    // setOpeningBalances() shows it.
    grid->addWidget(m_openingBalanceCaption, 8, 0, Qt::AlignRight);
    grid->addWidget(m_openingBalanceRow, 8, 1, 1, 5);
    m_openingBalanceCaption->hide();
    m_openingBalanceRow->hide();

    auto *discount = new QHBoxLayout;
    discount->addWidget(new QLabel(QStringLiteral("保育费是否打"), box));
    discount->addWidget(m_discountBox);
    discount->addWidget(new QLabel(QStringLiteral("折,例如：5代表5折，5.8代表58折,输入0表示不打折。"), box));
    discount->addStretch();
    // The discount line shares row 7 with the health-record pair, spanning columns 2 to 5.
    grid->addLayout(discount, 7, 2, 1, 4);
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    // Enter moves the focus to the next widget in this list. The discount box must stay last:
    // keyPressEvent() saves there instead of reading the element after it.
    m_enterOrder = {m_childNameEdit,  m_childNumberEdit, m_identityNumberEdit,       m_nativePlaceEdit,
                    m_parentNameEdit, m_addressEdit,     m_parentIdentityNumberEdit, m_parentEmployerEdit,
                    m_phoneEdit,      m_emailEdit,       m_cardNumberEdit,           m_remark1Edit,
                    m_remark2Edit,    m_discountBox};
    return box;
}

// Signals are blocked so that clearing and refilling the list does not reach chooseGrade(). Index
// -1 leaves no grade chosen, which save() rejects until one is picked.
void ChildEditor::loadGrades()
{
    const QSignalBlocker blocker(m_gradeCombo);
    m_gradeCombo->clear();
    m_gradeCombo->addItems(m_store.gradeNames());
    m_gradeCombo->setCurrentIndex(-1);
}

// An empty list from the store leaves the editable combo as it was, so a group can still be typed.
void ChildEditor::loadEthnicGroups()
{
    const QStringList groups = m_store.ethnicGroups();
    if (groups.isEmpty())
        return;
    m_ethnicGroupCombo->clear();
    m_ethnicGroupCombo->addItems(groups);
    m_ethnicGroupCombo->setCurrentIndex(-1);
}

// Fills every field from the stored record. If the number is unknown, it says so and leaves the
// form as it was.
void ChildEditor::showChild(const QString &childNumber)
{
    const std::optional<ChildRecord> found = m_store.find(childNumber);
    if (!found) {
        m_messages.info(this, QStringLiteral("查无幼儿信息！"));
        return;
    }
    const ChildRecord &c = *found;
    m_childNameEdit->setText(c.childName);
    m_childNumberEdit->setText(c.childNumber);
    m_identityNumberEdit->setText(c.identityNumber);
    m_parentIdentityNumberEdit->setText(c.parentIdentityNumber);
    m_nativePlaceEdit->setText(c.nativePlace);
    m_ethnicGroupCombo->setCurrentText(c.ethnicGroup);
    m_parentEmployerEdit->setText(c.parentEmployer);
    {
        // Showing the stored grade is no change of grade: the class list and the links stay as stored.
        const QSignalBlocker blocker(m_gradeCombo);
        if (m_gradeCombo->findText(c.gradeName) < 0)
            m_gradeCombo->addItem(c.gradeName);
        m_gradeCombo->setCurrentIndex(m_gradeCombo->findText(c.gradeName));
    }
    // A stored class missing from the grade's current class list is appended, so the record still
    // shows it as saved.
    m_classCombo->clear();
    m_classCombo->addItems(m_store.classNames(c.gradeName));
    if (m_classCombo->findText(c.className) < 0)
        m_classCombo->addItem(c.className);
    m_classCombo->setCurrentIndex(m_classCombo->findText(c.className));
    m_parentNameEdit->setText(c.parentName);
    m_phoneEdit->setText(c.phone);
    m_addressEdit->setText(c.address);
    m_emailEdit->setText(c.email);
    m_remark1Edit->setText(c.remark1);
    m_remark2Edit->setText(c.remark2);
    m_cardNumberEdit->setText(c.cardNumber);
    m_discountBox->setValue(c.nurseryDiscount);
    m_birthDateBox->setDateText(c.birthDate);
    m_enrolmentDateBox->setDateText(c.enrolmentDate);
    (ChildRules::sexOf(c.sex) == QStringLiteral("男") ? m_boyButton : m_girlButton)->setChecked(true);
    setYesNo(m_insuredYes, m_insuredNo, c.insured);
    setYesNo(m_onlyChildYes, m_onlyChildNo, c.onlyChild);
    setYesNo(m_healthRecordKeptYes, m_healthRecordKeptNo, c.healthRecordKept);
    // A record without photo bytes clears the label and also empties m_photoJpeg, so save() writes
    // no photo.
    if (c.photo.isEmpty())
        showPhoto({}, {});
    else
        showPhoto(QImage::fromData(c.photo, "JPEG"), c.photo);
    // The stored links decide the ticks here, since the mode is not 1.
    loadChargeItems(c.gradeName, c.linkedItemCodes);
}

// A new grade means a new class list with none chosen and the grade's charge items. Each item is
// ticked for a new child and unticked otherwise, because no links are passed.
void ChildEditor::chooseGrade(const QString &grade)
{
    try {
        m_classCombo->clear();
        m_classCombo->addItems(m_store.classNames(grade));
        m_classCombo->setCurrentIndex(-1);
        loadChargeItems(grade, QString());
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
    }
}

// Rebuilds the grid from the grade's charge items. Zeroing the row count first drops the old cells
// before the new count is set.
void ChildEditor::loadChargeItems(const QString &grade, const QString &linked)
{
    // linked is read as comma-separated codes; an empty string gives one empty code, which matches
    // only an item whose code is empty.
    const QStringList codes = linked.split(u',');
    const QList<ChildStore::ChargeItem> items = m_store.chargeItemsFor(grade);
    m_chargeItemGrid->setRowCount(0);
    m_chargeItemGrid->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        const ChildStore::ChargeItem &item = items.at(row);
        const QStringList cells{QString::number(row + 1), item.itemCode,    item.itemName,
                                item.itemAmount,          item.chargeCycle, item.note};
        for (int column = 0; column < cells.size(); ++column) {
            auto *cell = new QTableWidgetItem(cells.at(column));
            cell->setFlags(Qt::ItemIsEnabled);
            m_chargeItemGrid->setItem(row, column, cell);
        }
        // A new child starts linked to every item of the grade; an existing one only to the codes
        // it has stored.
        const bool ticked = m_mode == 1 || codes.contains(item.itemCode);
        auto *check = new QTableWidgetItem;
        // Only the viewer cannot tick or untick a cell. The other cells are enabled but not
        // editable or selectable.
        check->setFlags(m_mode == 3 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        m_chargeItemGrid->setItem(row, LinkColumn, check);
        // The viewer sees only the linked items.
        m_chargeItemGrid->setRowHidden(row, m_mode == 3 && !ticked);
    }
}

// Collects each row's code from column 1 with its tick, including rows hidden from the viewer, and
// leaves the stored form to ChildRules::linkedItems.
QString ChildEditor::linkedItems() const
{
    QList<std::pair<QString, bool>> rows;
    for (int row = 0; row < m_chargeItemGrid->rowCount(); ++row)
        rows.append({m_chargeItemGrid->item(row, 1)->text(),
                     m_chargeItemGrid->item(row, LinkColumn)->checkState() == Qt::Checked});
    return ChildRules::linkedItems(rows);
}

// Runs when the identity number loses focus or Enter is pressed in it. It sets birth date and sex
// from whatever ChildRules can read from the number; an unreadable number changes nothing.
void ChildEditor::fillFromIdentityNumber()
{
    if (m_mode == 3)
        return;
    const std::optional<ChildRules::IdentityFacts> facts = ChildRules::identityFacts(m_identityNumberEdit->text());
    if (!facts)
        return;
    // The facts carry the date as text in yyyy-MM-dd form; a date that does not parse leaves the
    // birth date box as it was.
    const QDate birth = QDate::fromString(facts->birthDate, QStringLiteral("yyyy-MM-dd"));
    if (birth.isValid())
        m_birthDateBox->setDate(birth);
    if (facts->sex)
        (*facts->sex == QStringLiteral("男") ? m_boyButton : m_girlButton)->setChecked(true);
}

// Fixes every field for the viewer. Line edits become read-only, so their text can still be
// selected; the combos and radio buttons are disabled.
void ChildEditor::makeReadOnly()
{
    m_saveButton->setEnabled(false);
    for (QLineEdit *line :
         {m_childNameEdit, m_parentNameEdit, m_phoneEdit, m_addressEdit, m_emailEdit, m_remark1Edit, m_nativePlaceEdit,
          m_parentEmployerEdit, m_identityNumberEdit, m_parentIdentityNumberEdit, m_remark2Edit, m_cardNumberEdit})
        line->setReadOnly(true);
    m_birthDateBox->setReadOnly(true);
    m_enrolmentDateBox->setReadOnly(true);
    m_discountBox->setReadOnly(true);
    for (QWidget *widget : std::initializer_list<QWidget *>{
             m_girlButton, m_boyButton, m_gradeCombo, m_classCombo, m_ethnicGroupCombo, m_onlyChildYes, m_onlyChildNo,
             m_insuredYes, m_insuredNo, m_healthRecordKeptYes, m_healthRecordKeptNo})
        widget->setEnabled(false);
}

// Builds the record to write from the current state of the widgets.
ChildRecord ChildEditor::record() const
{
    ChildRecord c;
    c.childName = m_childNameEdit->text();
    c.childNumber = m_childNumberEdit->text();
    // Sex follows the girl button alone; any other state is stored as 男.
    c.sex = m_girlButton->isChecked() ? QStringLiteral("女") : QStringLiteral("男");
    c.birthDate = m_birthDateBox->dateText();
    c.gradeName = m_gradeCombo->currentText();
    c.className = m_classCombo->currentText();
    c.parentName = m_parentNameEdit->text();
    c.phone = m_phoneEdit->text();
    c.address = m_addressEdit->text();
    c.email = m_emailEdit->text();
    c.remark1 = m_remark1Edit->text();
    c.remark2 = m_remark2Edit->text();
    c.enrolmentDate = m_enrolmentDateBox->dateText();
    // Initials are computed only when the dialog was given a function for them; otherwise they
    // stay empty.
    c.initials = m_initials ? m_initials(c.childName) : QString();
    c.linkedItemCodes = linkedItems();
    c.cardNumber = m_cardNumberEdit->text();
    c.identityNumber = m_identityNumberEdit->text();
    c.ethnicGroup = m_ethnicGroupCombo->currentText();
    c.nativePlace = m_nativePlaceEdit->text();
    c.insured = yesNo(m_insuredYes);
    c.onlyChild = yesNo(m_onlyChildYes);
    c.parentIdentityNumber = m_parentIdentityNumberEdit->text();
    c.parentEmployer = m_parentEmployerEdit->text();
    c.healthRecordKept = yesNo(m_healthRecordKeptYes);
    // The discount is the box's text as a number; text that does not parse becomes 0, the
    // no-discount value.
    c.nurseryDiscount = m_discountBox->plainText().toDouble();
    return c;
}

namespace {

// The notice for a date box whose text is not a date. It puts the field's caption in Chinese
// quotes before a sample of the expected form.
QString unreadableDate(const QString &field)
{
    return u'“' + field + QStringLiteral("”不是有效的日期，请按 2023-06-01 的样式输入。");
}

} // namespace

// Returns true once the child is written. A new child is followed by a cleared form for the next
// entry; an edit closes the dialog with accept(). The viewer's save does nothing, and neither does
// Enter in the viewer's discount box.
bool ChildEditor::save()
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
    // Checked in this order, and only the first failure is reported. A blank birth date gets no
    // focus target. An enrolment date is only required to be readable, so a blank one seems to
    // pass when the box reports blank as readable.
    const Check checks[] = {
        {blank(m_childNameEdit->text()), QStringLiteral("幼儿姓名不能为空！"), m_childNameEdit},
        {m_birthDateBox->isBlank(), QStringLiteral("幼儿生日不能为空！"), nullptr},
        {!m_birthDateBox->isReadable(), unreadableDate(QStringLiteral("出生年月")), m_birthDateBox},
        {blank(m_gradeCombo->currentText()), QStringLiteral("幼儿所在年级不能为空！"), m_gradeCombo},
        {blank(m_classCombo->currentText()), QStringLiteral("幼儿所在班级不能为空！"), m_classCombo},
        {blank(m_parentNameEdit->text()), QStringLiteral("幼儿家长姓名不能为空！"), m_parentNameEdit},
        {blank(m_phoneEdit->text()), QStringLiteral("幼儿家长联系电话不能为空！"), m_phoneEdit},
        {!m_enrolmentDateBox->isReadable(), unreadableDate(QStringLiteral("入园时间")), m_enrolmentDateBox},
    };
    for (const Check &check : checks) {
        if (!check.failed)
            continue;
        m_messages.notice(this, check.message);
        if (check.focus)
            check.focus->setFocus();
        return false;
    }

    // The arrears are checked before anything is written, so a bad amount stops the save with the
    // child unsaved.
    Money openingAmount;
    if (!readOpeningBalance(openingAmount))
        return false;

    // The record is built once and then used both to write and to compare numbers.
    const ChildRecord child = record();
    if (m_mode == 1) {
        QString childNumber;
        try {
            // The number is taken as the row is written: another desk may have used the one shown.
            childNumber = m_store.add(child, m_clock);
            // The photo follows the row it belongs to.
            if (!m_photoJpeg.isEmpty())
                m_store.savePhoto(childNumber, m_photoJpeg);
        } catch (const DatabaseError &) {
            childNumber.clear();
        } catch (const SerialNumberError &error) {
            m_messages.error(this, error.text());
            return false;
        }
        // An empty number means the row or its photo failed with a database error; either way the
        // user is told only that creating the child failed.
        if (childNumber.isEmpty()) {
            m_messages.notice(this, QStringLiteral("幼儿立户失败！"));
            return false;
        }
        // When another desk took the proposed number first, the message gives both numbers. For
        // example, it could show 0012 as already used and 0013 as the number this child got.
        m_messages.info(this, childNumber == child.childNumber
                                  ? QStringLiteral("新增幼儿保存成功！")
                                  : QStringLiteral("新增幼儿保存成功！学号%1已被其他电脑使用，该幼儿的学号为%2。")
                                        .arg(child.childNumber, childNumber));
        // Its result is ignored here: the child is already created, and saveOpeningBalance() has
        // shown its own notice on failure.
        saveOpeningBalance(childNumber, openingAmount);
        showPhoto({}, {});
        // Grade, class, sex and the yes/no answers are left as they were, so the next child of the
        // same class needs fewer changes.
        clearFields();
        try {
            m_childNumberEdit->setText(m_store.nextNumber(m_clock));
        } catch (const DatabaseError &error) {
            m_messages.error(this, error.text());
        } catch (const SerialNumberError &error) {
            m_messages.error(this, error.text());
        }
        m_childNameEdit->setFocus();
        return true;
    }

    // For an edit, the photo is written only when the update reports a written row.
    bool written = false;
    try {
        written = m_store.update(child);
        if (written && !m_photoJpeg.isEmpty())
            m_store.savePhoto(child.childNumber, m_photoJpeg);
    } catch (const DatabaseError &) {
        written = false;
    }
    if (!written) {
        m_messages.info(this, QStringLiteral("幼儿信息更新保存失败！"));
        return false;
    }
    // A failed arrears write keeps the dialog open, after saveOpeningBalance() has shown why,
    // though the child's row is already updated.
    if (!saveOpeningBalance(child.childNumber, openingAmount))
        return false;
    m_messages.info(this, QStringLiteral("幼儿信息更新保存成功！"));
    accept();
    return true;
}

// Enables the arrears row. An existing child's current arrears are shown at once; a new child has
// none yet.
void ChildEditor::setOpeningBalances(OpeningBalanceStore &store)
{
    m_openingBalances = &store;
    m_openingBalanceRow->show();
    m_openingBalanceCaption->show();
    // The child number shown decides whose arrears are loaded, so this depends on the constructor
    // having filled the form.
    if (m_mode != 1)
        showOpeningBalance(m_childNumberEdit->text());
    if (m_mode == 3) {
        m_openingAmountEdit->setReadOnly(true);
        m_openingNoteEdit->setReadOnly(true);
    }
}

// Shows the stored amount and note, or blanks when there are none. Once any receipt exists, it
// locks both fields and sums up what was collected.
void ChildEditor::showOpeningBalance(const QString &childNumber)
{
    std::optional<OpeningBalanceStore::Balance> balance;
    try {
        balance = m_openingBalances->balanceOf(childNumber);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    m_openingAmountEdit->setText(balance ? balance->amount.toString() : QString());
    m_openingNoteEdit->setText(balance ? balance->note : QString());
    // Once a receipt collected some of it, the amount is what the receipt says: changed only by deleting it.
    const bool collected = balance && !balance->receipts.isEmpty();
    // The read-only state doubles as a flag: readOpeningBalance() and saveOpeningBalance() both
    // skip a read-only amount.
    m_openingAmountEdit->setReadOnly(collected || m_mode == 3);
    m_openingNoteEdit->setReadOnly(collected || m_mode == 3);
    m_openingStateLabel->setText(
        !collected ? QString()
        : balance->unpaid().isZero()
            ? QStringLiteral("已收清（小票号%1）").arg(balance->receipts.join(QStringLiteral("、")))
            : QStringLiteral("已收%1元，未收%2元").arg(balance->paid.toString(), balance->unpaid().toString()));
}

// Reads the amount to save into amount and returns false after a notice if it cannot be used.
// Without a store, with a locked amount or with blank text, amount stays zero and the result is
// true.
bool ChildEditor::readOpeningBalance(Money &amount)
{
    amount = Money();
    // A blank amount is not an error; it is saved as zero.
    if (!m_openingBalances || m_openingAmountEdit->isReadOnly() || m_openingAmountEdit->text().trimmed().isEmpty())
        return true;
    // An empty problem text means amount now holds the parsed value.
    const QString problem = OpeningBalanceStore::readAmount(m_openingAmountEdit->text(), amount);
    // 0 clears the amount: allowed while nothing of it was collected.
    if (problem.isEmpty() || Money::parse(m_openingAmountEdit->text().trimmed()) == Money()) {
        if (!problem.isEmpty())
            amount = Money();
        return true;
    }
    m_messages.notice(this, QStringLiteral("期初欠费") + problem);
    m_openingAmountEdit->setFocus();
    return false;
}

// Writes the arrears for childNumber unless arrears are off or locked. It returns false only after
// showing why the store refused.
bool ChildEditor::saveOpeningBalance(const QString &childNumber, Money amount)
{
    // A locked amount belongs to collected receipts or to the viewer, so it is not rewritten, and
    // neither is its note.
    if (!m_openingBalances || m_openingAmountEdit->isReadOnly())
        return true;
    try {
        m_openingBalances->change(childNumber, amount, m_openingNoteEdit->text().trimmed(), m_clock);
        return true;
    } catch (const OpeningBalanceError &error) {
        m_messages.notice(this, QStringLiteral("期初欠费未能保存：") + error.text());
    } catch (const DatabaseError &error) {
        m_messages.notice(this, QStringLiteral("期初欠费未能保存：") + error.text());
    }
    return false;
}

// Empties the text fields, the arrears, the birth date and the ethnic group for the next new
// child.
void ChildEditor::clearFields()
{
    for (QLineEdit *line : {m_childNameEdit, m_childNumberEdit, m_parentNameEdit, m_phoneEdit, m_addressEdit,
                            m_emailEdit, m_remark1Edit, m_nativePlaceEdit, m_parentEmployerEdit, m_identityNumberEdit,
                            m_parentIdentityNumberEdit, m_remark2Edit, m_cardNumberEdit})
        line->clear();
    m_openingAmountEdit->clear();
    m_openingNoteEdit->clear();
    m_birthDateBox->clearDate();
    m_ethnicGroupCombo->setCurrentIndex(-1);
    m_ethnicGroupCombo->clearEditText();
    // Discount 0 means no discount, as the label next to the box says.
    m_discountBox->setValue(0);
}

// Keeps jpeg as the bytes save() will write and shows image in the label. A null image clears
// both.
void ChildEditor::showPhoto(const QImage &image, const QByteArray &jpeg)
{
    m_photoJpeg = jpeg;
    if (image.isNull()) {
        m_photoLabel->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Only pictures larger than the box are shrunk. For example, a 1000x500 picture becomes
    // 146x73, while a 120x160 one stays as it is.
    if (image.width() > photoBox.width() || image.height() > photoBox.height())
        pixmap = pixmap.scaled(photoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_photoLabel->setPixmap(pixmap);
}

// A null picture, such as a capture with nothing taken, leaves the current photo untouched.
void ChildEditor::setPhoto(const QImage &image)
{
    if (image.isNull())
        return;
    showPhoto(image, ChildRules::toJpeg(image));
}

// A cancelled file dialog returns an empty name and changes nothing. A file PhotoFile cannot read
// shows its problem text and keeps the old photo.
void ChildEditor::insertPhoto()
{
    const QString fileName = m_files.openFile(this, QStringLiteral("插入照片"), QStringLiteral("照片(*.jpg)|*.jpg"));
    if (fileName.isEmpty())
        return;
    // A JPEG file is stored as it is; any other picture is compressed.
    QString problem;
    if (const std::optional<PhotoFile::Photo> photo = PhotoFile::read(fileName, &problem))
        showPhoto(photo->image, photo->jpeg);
    else
        m_messages.notice(this, problem);
}

// Does nothing without a camera function or when it returns no picture.
void ChildEditor::takePhoto()
{
    if (!m_camera)
        return;
    if (const std::optional<QImage> photo = m_camera(this))
        setPhoto(*photo);
}

// Enter and Return move through m_enterOrder; every other key gets the dialog's normal handling.
void ChildEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Walks up from the focused widget to the first one in m_enterOrder, stopping at the dialog
    // itself. Combos, date boxes and radio buttons are not in the list, so Enter there does
    // nothing.
    QWidget *focus = focusWidget();
    // The discount box's inner editor has the focus while typing in it.
    while (focus && !m_enterOrder.contains(focus))
        focus = focus->parentWidget() == this ? nullptr : focus->parentWidget();
    // interpretText() is called first, so the value being typed is what record() reads.
    if (focus == m_discountBox) {
        m_discountBox->interpretText();
        save();
        return;
    }
    // The index is never the last one, since the discount box was handled above, so at + 1 stays
    // inside the list.
    const qsizetype at = m_enterOrder.indexOf(focus);
    if (at >= 0)
        m_enterOrder.at(at + 1)->setFocus();
    // Enter never closes the editor.
}
