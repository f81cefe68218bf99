#include "ui/admin/SettingsWindow.h"

#include "ui_SettingsWindow.h"

#include "core/admin/MailAccountCheck.h"
#include "core/shell/Settings.h"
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
    box->setCurrentIndex(at);
}

void fillPrinters(QComboBox *box, const QStringList &printers)
{
    if (printers.isEmpty()) {
        box->setPlaceholderText(QStringLiteral("未找到打印机"));
        return;
    }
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
    setFixedSize(size());

    for (int groups = 1; groups <= 10; ++groups)
        m_ui->printzs->addItem(QString::number(groups));
    const QStringList printers = m_services.printers ? m_services.printers() : QStringList();
    fillPrinters(m_ui->printxp, printers);
    fillPrinters(m_ui->printqt, printers);
    m_ui->skinList->addItems(m_services.skins);

    auto *grid = m_ui->qqtsGrid;
    grid->setColumnCount(2);
    grid->setRowCount(12);
    grid->setHorizontalHeaderLabels({QStringLiteral("月份"), QStringLiteral("全勤天数")});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    for (int month = 1; month <= 12; ++month) {
        auto *item = new QTableWidgetItem(QString::number(month) + u'月');
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(month - 1, 0, item);
        grid->setItem(month - 1, 1, new QTableWidgetItem);
    }
    m_ui->emailport->setValidator(new QIntValidator(1, 65535, m_ui->emailport));

    m_loaded = SettingsForm::load(m_services.settings);
    showForm(m_loaded);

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

void SettingsWindow::showForm(const SettingsForm &form)
{
    m_ui->dwmc->setText(form.bindDomain);
    m_ui->dwdz->setText(form.address);
    m_ui->dwlxdh->setText(form.tel);
    m_ui->skr->setText(form.skr);
    m_ui->emailzf->setText(form.emailUser);
    m_ui->emailpaw->setText(form.emailPassword);
    m_ui->emailpop->setText(form.emailPop);
    m_ui->emailport->setText(form.emailPort);

    selectPrinter(m_ui->printxp, form.printXp);
    selectPrinter(m_ui->printqt, form.printQt);
    if (m_ui->printzs->findText(form.printZs) < 0)
        m_ui->printzs->addItem(form.printZs);
    m_ui->printzs->setCurrentText(form.printZs);
    (form.printFx ? m_ui->printPortrait : m_ui->printLandscape)->setChecked(true);
    fillPaperSizes(form.printFx);
    m_ui->paperSize->setCurrentIndex(form.printW);

    (form.kqfs ? m_ui->kqfsPresent : m_ui->kqfsAbsent)->setChecked(true);
    (form.sfms ? m_ui->sfmsNormal : m_ui->sfmsTerm)->setChecked(true);
    for (int month = 1; month <= 12; ++month)
        m_ui->qqtsGrid->item(month - 1, 1)->setText(form.qqts.at(std::size_t(month - 1)));
    m_ui->rule1->setChecked(form.rule1);
    m_ui->rule2->setChecked(form.rule2);
    m_ui->rule3->setChecked(form.rule3);
    m_ui->values1->setText(form.values1);
    m_ui->values2->setText(form.values2);
    m_ui->values3->setText(form.values3);
    m_ui->byfbl->setText(form.byfbl);
    m_ui->je1->setText(form.je1);
    m_ui->notice->setPlainText(form.notice);

    const QString logo = m_services.settings.home().file(QStringLiteral("image/logo.jpg"));
    if (QFileInfo::exists(logo))
        m_ui->logoImage->setPixmap(QPixmap(logo).scaled(m_ui->logoImage->minimumSize(), Qt::KeepAspectRatio));

    const QSignalBlocker noSkinChange(m_ui->skinList);
    if (m_ui->skinList->findText(form.skin) < 0)
        m_ui->skinList->addItem(form.skin);
    m_ui->skinList->setCurrentText(form.skin);
    m_ui->voiceFemale->setAutoExclusive(false);
    m_ui->voiceMale->setAutoExclusive(false);
    m_ui->voiceFemale->setChecked(form.voice == QStringLiteral("女"));
    m_ui->voiceMale->setChecked(form.voice == QStringLiteral("男"));
    m_ui->voiceFemale->setAutoExclusive(true);
    m_ui->voiceMale->setAutoExclusive(true);
}

void SettingsWindow::fillPaperSizes(bool portrait)
{
    m_ui->paperLabel->setText(portrait ? QStringLiteral("纵向打印纸张宽度：") : QStringLiteral("横向打印纸张宽度："));
    m_ui->paperSize->clear();
    m_ui->paperSize->addItems(SettingsForm::paperSizes(portrait));
    m_ui->paperSize->setCurrentIndex(0);
}

SettingsForm SettingsWindow::form() const
{
    SettingsForm form;
    form.bindDomain = m_ui->dwmc->text();
    form.address = m_ui->dwdz->text();
    form.tel = m_ui->dwlxdh->text();
    form.skr = m_ui->skr->text();
    form.emailUser = m_ui->emailzf->text();
    form.emailPassword = m_ui->emailpaw->text();
    form.emailPop = m_ui->emailpop->text();
    form.emailPort = m_ui->emailport->text();
    form.printXp = m_ui->printxp->currentData().toString();
    form.printQt = m_ui->printqt->currentData().toString();
    form.printZs = m_ui->printzs->currentText();
    form.printFx = m_ui->printPortrait->isChecked();
    form.printW = m_ui->paperSize->currentIndex();
    form.kqfs = m_ui->kqfsPresent->isChecked();
    form.sfms = m_ui->sfmsNormal->isChecked();
    for (int month = 1; month <= 12; ++month)
        form.qqts.at(std::size_t(month - 1)) = m_ui->qqtsGrid->item(month - 1, 1)->text();
    form.rule1 = m_ui->rule1->isChecked();
    form.rule2 = m_ui->rule2->isChecked();
    form.rule3 = m_ui->rule3->isChecked();
    form.values1 = m_ui->values1->text();
    form.values2 = m_ui->values2->text();
    form.values3 = m_ui->values3->text();
    form.byfbl = m_ui->byfbl->text();
    form.je1 = m_ui->je1->text();
    form.notice = m_ui->notice->toPlainText();
    form.newLogo = m_newLogo;
    form.skin = m_ui->skinList->currentText();
    form.voice = m_ui->voiceMale->isChecked()     ? QStringLiteral("男")
                 : m_ui->voiceFemale->isChecked() ? QStringLiteral("女")
                                                  : m_loaded.voice;
    return form;
}

bool SettingsWindow::isTestingMail() const
{
    return m_mailThread && m_mailThread->isRunning();
}

void SettingsWindow::apply()
{
    m_ui->qqtsGrid->setCurrentItem(nullptr); // commits a cell still being edited
    const SettingsApplyResult result = applySettings(form(), m_services.settings, m_services.db);
    if (result.refused) {
        m_services.messages.inform(this, QStringLiteral("操作提示"), result.refused->message,
                                   MessageService::Icon::Warning);
        showField(result.refused->field);
        return;
    }
    if (!result.error.isEmpty()) {
        m_services.messages.error(this, result.error);
        return;
    }
    m_services.messages.notice(this, QStringLiteral("参数保存成功！"));
    accept();
}

void SettingsWindow::showField(const QString &field)
{
    const QHash<QString, QWidget *> controls{
        {QStringLiteral("发件箱端口号"), m_ui->emailport}, {QStringLiteral("发件箱名称"), m_ui->emailzf},
        {QStringLiteral("发件箱密码"), m_ui->emailpaw},    {QStringLiteral("分组打印"), m_ui->printzs},
        {QStringLiteral("打印纸张宽度"), m_ui->paperSize}, {QStringLiteral("保育费规则"), m_ui->rule1},
        {QStringLiteral("规则1出勤天数"), m_ui->values1},  {QStringLiteral("规则2出勤天数"), m_ui->values2},
        {QStringLiteral("规则2收取比例"), m_ui->byfbl},    {QStringLiteral("规则3出勤天数"), m_ui->values3},
        {QStringLiteral("规则3每天金额"), m_ui->je1},      {QStringLiteral("小票图标"), m_ui->insertLogo}};
    QWidget *control = controls.value(field);
    if (!control && field.startsWith(QStringLiteral("全勤天数"))) {
        // "全勤天数（3月）": the month's cell.
        const int month = field.mid(5).section(u'月', 0, 0).toInt();
        control = m_ui->qqtsGrid;
        if (month >= 1 && month <= 12)
            m_ui->qqtsGrid->setCurrentCell(month - 1, 1);
    }
    if (!control)
        return;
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
    const QString file =
        m_services.files.openFile(this, QStringLiteral("插入图标"), QStringLiteral("*.jpg|(*.jpg);*.JPG|(*.JPG)"));
    if (file.isEmpty())
        return;
    const QPixmap picture(file);
    if (picture.isNull()) {
        m_services.messages.error(this, QStringLiteral("无法读取图片：") + file);
        return;
    }
    // Copied over image/logo.jpg only by "应用设置".
    m_newLogo = file;
    m_ui->logoImage->setPixmap(picture.scaled(m_ui->logoImage->minimumSize(), Qt::KeepAspectRatio));
}

void SettingsWindow::testMail()
{
    if (isTestingMail())
        return;
    m_ui->testMail->setEnabled(false);
    const QString host = m_ui->emailpop->text();
    const QString port = m_ui->emailport->text();
    const QString user = m_ui->emailzf->text();
    const QString password = m_ui->emailpaw->text();
    QPointer<SettingsWindow> window(this);
    delete m_mailThread;
    m_mailThread = QThread::create([=] {
        MailAccountCheck::run(host, port, user, password, [window](const QString &line) {
            QMetaObject::invokeMethod(
                window,
                [window, line] {
                    if (window)
                        window->appendLog(line);
                },
                Qt::QueuedConnection);
        });
    });
    connect(m_mailThread, &QThread::finished, this, [this] { m_ui->testMail->setEnabled(true); });
    m_mailThread->start();
}

void SettingsWindow::appendLog(const QString &line)
{
    m_ui->mailLog->appendPlainText(line);
}
