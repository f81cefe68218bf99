/*
 * Edits the desk settings in a dialog. The constructor fills the fixed choices, loads a
 * SettingsForm from the settings, shows it and wires the controls. form() reads every control
 * back, and apply hands the result to applySettings, which refuses one field (showField then
 * brings it into view), reports an error, or stores everything and closes. A skin picked in the
 * list is shown at once and undone by reject, and a new logo is only remembered until apply. The
 * mail test runs on its own thread and sends its lines back to the log through the event loop.
 */
#include "ui/admin/SettingsWindow.h"

#include "ui_SettingsWindow.h"

#include "core/admin/MailAccountCheck.h"
#include "core/base/PhotoFile.h"
#include "core/shell/Settings.h"
#include "core/upgrade/Upgrader.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIntValidator>
#include <QPixmap>
#include <QPointer>
#include <QThread>

namespace {

// Puts `name` into a printer list, adding it when the system does not (or no longer) know it. An empty name is
// the default printer and is kept as such, so saving unchanged does not pin a named printer.
void selectPrinter(QComboBox *box, const QString &name)
{
    int at = box->findData(name);
    if (at < 0 && !name.isEmpty()) {
        box->addItem(name, name);
        at = box->count() - 1;
    }
    // An empty name matches the default entry's empty data. With no printers there is no such
    // entry, so the index stays -1 and the placeholder shows.
    box->setCurrentIndex(at);
}

void fillPrinters(QComboBox *box, const QStringList &printers)
{
    // With no printers only the placeholder is set and no default entry is added, so the box stays
    // empty.
    if (printers.isEmpty()) {
        box->setPlaceholderText(QStringLiteral("未找到打印机"));
        return;
    }
    // The default entry carries an empty string as its data, and form() stores that as the printer
    // name.
    box->addItem(QStringLiteral("（默认打印机）"), QString());
    for (const QString &printer : printers)
        box->addItem(printer, printer);
}

} // namespace

SettingsWindow::SettingsWindow(Services services, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::SettingsWindow>())
    , m_services(std::move(services))
{
    m_ui->setupUi(this);

    // Group counts run from 1 to 10; showForm adds any stored value outside this range.
    for (int groups = 1; groups <= 10; ++groups)
        m_ui->printGroupsCombo->addItem(QString::number(groups));
    const QStringList printers = m_services.printers ? m_services.printers() : QStringList();
    fillPrinters(m_ui->receiptPrinterCombo, printers);
    fillPrinters(m_ui->reportPrinterCombo, printers);
    m_ui->skinList->addItems(m_services.skins);

    // One fixed row per month: column 0 is a read-only month label, column 1 the editable
    // full-attendance day count.
    auto *grid = m_ui->fullAttendanceGrid;
    grid->setColumnCount(2);
    grid->setRowCount(12);
    grid->setHorizontalHeaderLabels({QStringLiteral("月份"), QStringLiteral("全勤天数")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch); // both columns in view, no scrolling
    for (int month = 1; month <= 12; ++month) {
        auto *item = new QTableWidgetItem(QString::number(month) + u'月');
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(month - 1, 0, item);
        grid->setItem(month - 1, 1, new QTableWidgetItem);
    }
    // The validator keeps ports outside 1..65535 from being typed.
    m_ui->emailPortEdit->setValidator(new QIntValidator(1, 65535, m_ui->emailPortEdit));

    // m_loaded is kept for reject, to restore the skin, and for the voice fallback in form().
    m_loaded = SettingsForm::load(m_services.settings);
    showForm(m_loaded);
    // Where upgrades come from and the key their lists must be signed with: the desk's own, shown as they are.
    m_ui->upgradeServerEdit->setText(Upgrader::configuredUrl(m_services.settings));
    m_ui->upgradeServerEdit->setPlaceholderText(QStringLiteral("（未设置）"));
    m_ui->upgradeKeyEdit->setText(Upgrader::configuredPublicKey(m_services.settings));
    m_ui->upgradeKeyEdit->setPlaceholderText(QStringLiteral("（未设置，不能升级）"));
    // The designed size, or larger where a page needs it (the rule sentences are long): nothing is cut off.
    setFixedSize(size().expandedTo(minimumSizeHint()));

    // Switching orientation refills the paper sizes, which resets the choice to the first size.
    connect(m_ui->printPortrait, &QRadioButton::toggled, this, [this](bool portrait) { fillPaperSizes(portrait); });
    // Rules 1 and 3 exclude each other.
    connect(m_ui->rule1, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_ui->rule3->setChecked(false);
    });
    connect(m_ui->rule3, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_ui->rule1->setChecked(false);
    });
    // Each change in the list shows the skin immediately, and reject takes it back.
    connect(m_ui->skinList, &QComboBox::currentTextChanged, this, [this](const QString &skin) {
        if (m_services.applySkin)
            m_services.applySkin(skin);
    });
    connect(m_ui->insertLogo, &QPushButton::clicked, this, &SettingsWindow::insertLogo);
    connect(m_ui->testMail, &QPushButton::clicked, this, &SettingsWindow::testMail);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &SettingsWindow::apply);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &SettingsWindow::reject);
}

SettingsWindow::~SettingsWindow()
{
    // The test mail gives up after its time-out; the window waits for it rather than leave it running.
    if (m_mailThread)
        m_mailThread->wait();
}

// Fills every control from form, including the logo preview and the voice buttons.
void SettingsWindow::showForm(const SettingsForm &form)
{
    m_ui->kindergartenNameEdit->setText(form.kindergartenName);
    m_ui->addressEdit->setText(form.address);
    m_ui->telephoneEdit->setText(form.telephone);
    m_ui->payee->setText(form.payee);
    m_ui->emailUserEdit->setText(form.emailUser);
    m_ui->emailPasswordEdit->setText(form.emailPassword);
    m_ui->emailServerEdit->setText(form.emailServer);
    m_ui->emailPortEdit->setText(form.emailPort);

    selectPrinter(m_ui->receiptPrinterCombo, form.receiptPrinter);
    selectPrinter(m_ui->reportPrinterCombo, form.reportPrinter);
    // A stored group count that is not among 1..10 is added so that it still shows and saves
    // unchanged.
    if (m_ui->printGroupsCombo->findText(form.printGroups) < 0)
        m_ui->printGroupsCombo->addItem(form.printGroups);
    m_ui->printGroupsCombo->setCurrentText(form.printGroups);
    (form.portraitPaper ? m_ui->printPortrait : m_ui->printLandscape)->setChecked(true);
    // This call is needed because checking an already checked radio emits no toggled signal. It
    // must come before the saved index is set, because it resets the index to 0.
    fillPaperSizes(form.portraitPaper);
    m_ui->paperSize->setCurrentIndex(form.paperSizeIndex);

    (form.countsPresentDays ? m_ui->countPresentDaysRadio : m_ui->countAbsentDaysRadio)->setChecked(true);
    (form.normalCharging ? m_ui->normalChargingRadio : m_ui->termStartChargingRadio)->setChecked(true);
    // Month m sits in grid row m-1 and at index m-1 of fullAttendanceDays; for example, March is
    // row 2 and index 2.
    for (int month = 1; month <= 12; ++month)
        m_ui->fullAttendanceGrid->item(month - 1, 1)->setText(form.fullAttendanceDays.at(std::size_t(month - 1)));
    m_ui->rule1->setChecked(form.rule1);
    m_ui->rule2->setChecked(form.rule2);
    m_ui->rule3->setChecked(form.rule3);
    m_ui->rule1Days->setText(form.rule1Days);
    m_ui->rule2Days->setText(form.rule2Days);
    m_ui->rule3Days->setText(form.rule3Days);
    m_ui->rule2Percent->setText(form.rule2Percent);
    m_ui->rule3DailyAmount->setText(form.rule3DailyAmount);
    m_ui->notice->setPlainText(form.notice);
    // Unset: the box is off and offers this month.
    m_ui->goLiveGroup->setChecked(form.goLiveMonth.isValid());
    const QDate today = QDate::currentDate();
    // A set month is shown as stored, and only the group's check box tells whether it applies.
    m_ui->goLiveMonth->setDate(form.goLiveMonth.isValid() ? form.goLiveMonth : QDate(today.year(), today.month(), 1));

    // The current logo is read from image/logo.jpg under the settings home; if it cannot be read,
    // the label keeps what it already shows.
    const QString logo = m_services.settings.home().file(QStringLiteral("image/logo.jpg"));
    if (const QImage picture = PhotoFile::image(logo); !picture.isNull())
        m_ui->logoImage->setPixmap(
            QPixmap::fromImage(picture).scaled(m_ui->logoImage->minimumSize(), Qt::KeepAspectRatio));

    // Blocks currentTextChanged so that showing the stored skin does not call applySkin.
    const QSignalBlocker noSkinChange(m_ui->skinList);
    if (m_ui->skinList->findText(form.skin) < 0)
        m_ui->skinList->addItem(form.skin);
    m_ui->skinList->setCurrentText(form.skin);
    // Auto-exclusive buttons cannot both be cleared, so exclusivity is off while they are set; a
    // voice other than the two leaves both unchecked.
    m_ui->voiceFemale->setAutoExclusive(false);
    m_ui->voiceMale->setAutoExclusive(false);
    m_ui->voiceFemale->setChecked(form.voice == QStringLiteral("女"));
    m_ui->voiceMale->setChecked(form.voice == QStringLiteral("男"));
    m_ui->voiceFemale->setAutoExclusive(true);
    m_ui->voiceMale->setAutoExclusive(true);
}

// Relabels and refills the size list for the orientation; a caller that restores a saved index
// must set it afterwards.
void SettingsWindow::fillPaperSizes(bool portrait)
{
    m_ui->paperLabel->setText(portrait ? QStringLiteral("纵向打印纸张宽度：") : QStringLiteral("横向打印纸张宽度："));
    m_ui->paperSize->clear();
    m_ui->paperSize->addItems(SettingsForm::paperSizes(portrait));
    m_ui->paperSize->setCurrentIndex(0);
}

// Reads every control into a fresh SettingsForm without checking anything; applySettings does the
// checks.
SettingsForm SettingsWindow::form() const
{
    SettingsForm form;
    form.kindergartenName = m_ui->kindergartenNameEdit->text();
    form.address = m_ui->addressEdit->text();
    form.telephone = m_ui->telephoneEdit->text();
    form.payee = m_ui->payee->text();
    form.emailUser = m_ui->emailUserEdit->text();
    form.emailPassword = m_ui->emailPasswordEdit->text();
    form.emailServer = m_ui->emailServerEdit->text();
    form.emailPort = m_ui->emailPortEdit->text();
    // Printer names come from the item data, so the default entry gives an empty name.
    form.receiptPrinter = m_ui->receiptPrinterCombo->currentData().toString();
    form.reportPrinter = m_ui->reportPrinterCombo->currentData().toString();
    form.printGroups = m_ui->printGroupsCombo->currentText();
    form.portraitPaper = m_ui->printPortrait->isChecked();
    form.paperSizeIndex = m_ui->paperSize->currentIndex();
    form.countsPresentDays = m_ui->countPresentDaysRadio->isChecked();
    form.normalCharging = m_ui->normalChargingRadio->isChecked();
    for (int month = 1; month <= 12; ++month)
        form.fullAttendanceDays.at(std::size_t(month - 1)) = m_ui->fullAttendanceGrid->item(month - 1, 1)->text();
    form.rule1 = m_ui->rule1->isChecked();
    form.rule2 = m_ui->rule2->isChecked();
    form.rule3 = m_ui->rule3->isChecked();
    form.rule1Days = m_ui->rule1Days->text();
    form.rule2Days = m_ui->rule2Days->text();
    form.rule3Days = m_ui->rule3Days->text();
    form.rule2Percent = m_ui->rule2Percent->text();
    form.rule3DailyAmount = m_ui->rule3DailyAmount->text();
    form.notice = m_ui->notice->toPlainText();
    // Any chosen day is stored as day 1 of its month, so day 17 becomes day 1. An unchecked box
    // gives an invalid QDate, which means unset.
    if (m_ui->goLiveGroup->isChecked()) {
        const QDate chosen = m_ui->goLiveMonth->date();
        form.goLiveMonth = QDate(chosen.year(), chosen.month(), 1);
    } else {
        form.goLiveMonth = QDate();
    }
    // Empty unless insertLogo accepted a readable picture.
    form.newLogo = m_newLogo;
    form.skin = m_ui->skinList->currentText();
    // When neither voice is checked, the loaded voice is kept, so an unrecognised stored value
    // survives a save.
    form.voice = m_ui->voiceMale->isChecked()     ? QStringLiteral("男")
                 : m_ui->voiceFemale->isChecked() ? QStringLiteral("女")
                                                  : m_loaded.voice;
    return form;
}

bool SettingsWindow::isTestingMail() const
{
    // False before the first test and again once the thread has finished.
    return m_mailThread && m_mailThread->isRunning();
}

void SettingsWindow::apply()
{
    m_ui->fullAttendanceGrid->setCurrentItem(nullptr); // commits a cell still being edited
    const SettingsApplyResult result = applySettings(form(), m_services.settings, m_services.db);
    // A refusal names the field by its label text, which showField maps to a control. The window
    // stays open.
    if (result.refused) {
        m_services.messages.inform(this, QStringLiteral("操作提示"), result.refused->message,
                                   MessageService::Icon::Warning);
        showField(result.refused->field);
        return;
    }
    // An error is only reported; the window stays open with the edits intact.
    if (!result.error.isEmpty()) {
        m_services.messages.error(this, result.error);
        return;
    }
    m_services.messages.notice(this, QStringLiteral("参数保存成功！"));
    accept();
}

void SettingsWindow::showField(const QString &field)
{
    // The keys are the field names that applySettings refuses with. Any other name goes to the
    // full-attendance case below or does nothing.
    const QHash<QString, QWidget *> controls{{QStringLiteral("发件箱端口号"), m_ui->emailPortEdit},
                                             {QStringLiteral("发件箱名称"), m_ui->emailUserEdit},
                                             {QStringLiteral("发件箱密码"), m_ui->emailPasswordEdit},
                                             {QStringLiteral("分组打印"), m_ui->printGroupsCombo},
                                             {QStringLiteral("打印纸张宽度"), m_ui->paperSize},
                                             {QStringLiteral("保育费规则"), m_ui->rule1},
                                             {QStringLiteral("规则1出勤天数"), m_ui->rule1Days},
                                             {QStringLiteral("规则2出勤天数"), m_ui->rule2Days},
                                             {QStringLiteral("规则2收取比例"), m_ui->rule2Percent},
                                             {QStringLiteral("规则3出勤天数"), m_ui->rule3Days},
                                             {QStringLiteral("规则3每天金额"), m_ui->rule3DailyAmount},
                                             {QStringLiteral("小票图标"), m_ui->insertLogo},
                                             {QStringLiteral("启用月份"), m_ui->goLiveMonth}};
    QWidget *control = controls.value(field);
    if (!control && field.startsWith(QStringLiteral("全勤天数"))) {
        // "全勤天数（3月）": the month's cell.
        const int month = field.mid(5).section(u'月', 0, 0).toInt();
        control = m_ui->fullAttendanceGrid;
        // A month outside 1..12 still focuses the grid but selects no cell.
        if (month >= 1 && month <= 12)
            m_ui->fullAttendanceGrid->setCurrentCell(month - 1, 1);
    }
    if (!control)
        return;
    // Every page is checked, so the page holding the control becomes current before the control
    // takes focus.
    for (int page = 0; page < m_ui->pages->count(); ++page) {
        if (m_ui->pages->widget(page)->isAncestorOf(control))
            m_ui->pages->setCurrentIndex(page);
    }
    control->setFocus();
}

void SettingsWindow::reject()
{
    // "取消" writes nothing; a skin tried out is taken back.
    if (m_services.applySkin && m_ui->skinList->currentText() != m_loaded.skin)
        m_services.applySkin(m_loaded.skin);
    QDialog::reject();
}

void SettingsWindow::insertLogo()
{
    // Cancelling the dialog gives an empty path, which changes nothing.
    const QString file =
        m_services.files.openFile(this, QStringLiteral("插入图标"), QStringLiteral("*.jpg|(*.jpg);*.JPG|(*.JPG)"));
    if (file.isEmpty())
        return;
    // The picture is loaded first, so an unreadable file is refused before it is remembered.
    const QPixmap picture = QPixmap::fromImage(PhotoFile::image(file));
    if (picture.isNull()) {
        m_services.messages.error(this, QStringLiteral("无法读取图片：") + file);
        return;
    }
    // Copied over image/logo.jpg only by "应用设置".
    m_newLogo = file;
    m_ui->logoImage->setPixmap(picture.scaled(m_ui->logoImage->minimumSize(), Qt::KeepAspectRatio));
}

// Tests the account with the values as typed, not the saved ones, on a new thread; the button
// stays disabled until that thread finishes.
void SettingsWindow::testMail()
{
    // A second click while a test is running is ignored.
    if (isTestingMail())
        return;
    m_ui->testMail->setEnabled(false);
    const QString host = m_ui->emailServerEdit->text();
    const QString port = m_ui->emailPortEdit->text();
    const QString user = m_ui->emailUserEdit->text();
    const QString password = m_ui->emailPasswordEdit->text();
    // The guarded pointer lets a line that arrives after the window is gone be dropped.
    QPointer<SettingsWindow> window(this);
    // Any earlier thread has finished by now, since isTestingMail returned false.
    delete m_mailThread;
    // The four values are captured by copy, so the thread reads no widgets.
    m_mailThread = QThread::create([=] {
        MailAccountCheck::run(host, port, user, password, [window](const QString &line) {
            // Each line is queued to the window's thread, because widgets may only be touched
            // there.
            QMetaObject::invokeMethod(
                window,
                [window, line] {
                    if (window)
                        window->appendLog(line);
                },
                Qt::QueuedConnection);
        });
    });
    // finished is delivered to this window, so the button is re-enabled on the GUI thread.
    connect(m_mailThread, &QThread::finished, this, [this] { m_ui->testMail->setEnabled(true); });
    m_mailThread->start();
}

void SettingsWindow::appendLog(const QString &line)
{
    m_ui->mailLog->appendPlainText(line);
}
