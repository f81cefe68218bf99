#include "ui/attendance/PunchImportWindow.h"

#include "core/attendance/AttendanceRules.h"
#include "core/attendance/PunchFile.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include "ui_PunchImportWindow.h"

#include <QApplication>
#include <QHeaderView>

namespace {

const QStringList headings{QStringLiteral("序号"),     QStringLiteral("卡号"),    QStringLiteral("考勤天数"),
                           QStringLiteral("学号"),     QStringLiteral("姓名"),    QStringLiteral("班级"),
                           QStringLiteral("现有数值"), QStringLiteral("导入数值")};

QString figureText(const std::optional<int> &figure)
{
    return figure ? QString::number(*figure) : QString();
}

} // namespace

QString PunchImportWindow::overfullText(const QStringList &cards)
{
    return QStringLiteral("卡号") + cards.mid(0, 5).join(u'、') +
           (cards.size() > 5 ? QStringLiteral("等") : QString()) +
           QStringLiteral("的考勤天数超过31天，文件中含有不止一个月的打卡记录。请从考勤机导出所选月份的数据后再导入。");
}

PunchImportWindow::PunchImportWindow(AttendanceStore &store, MessageService &messages, FileDialogService &files,
                                     const Settings &settings, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PunchImportWindow>())
    , m_store(store)
    , m_messages(messages)
    , m_files(files)
    , m_settings(settings)
{
    m_ui->setupUi(this);
    QTableWidget *table = m_ui->planGrid;
    table->setColumnCount(int(headings.size()));
    table->setHorizontalHeaderLabels(headings);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, 50);

    for (int m = 1; m <= 12; ++m) {
        monthButton(m)->setAutoDefault(false);
        connect(monthButton(m), &QPushButton::toggled, this, [this](bool checked) {
            if (checked && m_counted)
                showPlan();
        });
    }
    connect(m_ui->browseButton, &QPushButton::clicked, this, &PunchImportWindow::chooseFile);
    connect(m_ui->startButton, &QPushButton::clicked, this, &PunchImportWindow::carry);
}

PunchImportWindow::~PunchImportWindow() = default;

QTableWidget *PunchImportWindow::grid() const
{
    return m_ui->planGrid;
}

QPushButton *PunchImportWindow::monthButton(int month) const
{
    return findChild<QPushButton *>(QStringLiteral("monthButton%1").arg(month));
}

int PunchImportWindow::month() const
{
    for (int m = 1; m <= 12; ++m) {
        if (monthButton(m)->isChecked())
            return m;
    }
    return 1;
}

void PunchImportWindow::setMonth(int month)
{
    if (QPushButton *button = monthButton(month))
        button->setChecked(true);
}

void PunchImportWindow::chooseFile()
{
    const QString fileName = m_files.openFile(this, QStringLiteral("选择考勤数据文件"),
                                              QStringLiteral("考勤数据文件|*.txt;*.dat;*.log;*.csv|所有文件|*.*"));
    if (fileName.isEmpty())
        return;
    m_ui->fileBox->setText(fileName);
    importFile(fileName);
}

bool PunchImportWindow::importFile(const QString &fileName)
{
    WaitWindow wait(this);
    wait.setText(QStringLiteral("考勤数据处理中，请稍后"));
    wait.show();
    QApplication::processEvents();

    QString error;
    const std::optional<PunchFile::Counts> counts = PunchFile::read(fileName, error);
    if (!counts) {
        wait.close();
        m_messages.error(this, error);
        return false;
    }
    try {
        m_store.storeCounts(*counts);
    } catch (const DatabaseError &failure) {
        wait.close();
        m_messages.error(this, failure.text());
        return false;
    }
    wait.close();
    m_counted = true;
    QString summary = QStringLiteral("共读取%1行打卡记录，%2个卡号。").arg(counts->lines).arg(counts->cards.size());
    if (counts->damagedLines > 0)
        summary += QStringLiteral("其中%1行含有无法识别的字符。").arg(counts->damagedLines);
    m_summary = summary;
    showPlan();
    return true;
}

void PunchImportWindow::showPlan()
{
    const int m = month();
    try {
        m_plan = m_store.carryPlan(m, m_settings.loadedCountsPresentDays(), m_settings.fullAttendanceDays(m));
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return;
    }
    QTableWidget *table = m_ui->planGrid;
    table->setHorizontalHeaderItem(6, new QTableWidgetItem(QStringLiteral("%1月现有数值").arg(m)));
    table->setHorizontalHeaderItem(7, new QTableWidgetItem(QStringLiteral("%1月导入数值").arg(m)));
    QFont changed = table->font();
    changed.setBold(true);
    table->setUpdatesEnabled(false);
    table->setRowCount(int(m_plan.lines.size()));
    for (int r = 0; r < m_plan.lines.size(); ++r) {
        const AttendanceStore::CarryLine &line = m_plan.lines.at(r);
        const QStringList cells{QString::number(r + 1),
                                line.card,
                                QString::number(line.days),
                                line.childNumber,
                                line.known() ? line.childName : QStringLiteral("未登记卡号"),
                                line.className,
                                figureText(line.stored),
                                figureText(line.figure)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *cell = new QTableWidgetItem(cells.at(c));
            if (c != 4 && c != 5)
                cell->setTextAlignment(Qt::AlignCenter);
            if (!line.known())
                cell->setForeground(QColor(0xd0, 0x00, 0x00));
            else if (c == 7 && line.stored != line.figure)
                cell->setFont(changed);
            if (c == 2 && line.known() && line.days > AttendanceRules::maxFigure)
                cell->setBackground(QColor(0xff, 0xd8, 0x8a)); // more dates than a month has
            table->setItem(r, c, cell);
        }
    }
    table->setUpdatesEnabled(true);
    m_ui->startButton->setEnabled(m_plan.childCount() > 0);
    const int unknown = int(m_plan.lines.size()) - m_plan.childCount();
    QString text = m_summary + QStringLiteral("可写入%1名幼儿的%2月份考勤").arg(m_plan.childCount()).arg(m) +
                   (unknown > 0 ? QStringLiteral("，%1个未登记卡号（红色）。").arg(unknown) : QStringLiteral("。"));
    // A file of several months: the days are marked and the summary says why nothing can be carried.
    const bool overfull = !m_plan.overfullCards().isEmpty();
    if (overfull)
        text += QStringLiteral("文件中含有不止一个月的打卡记录，不能导入。");
    m_ui->summary->setStyleSheet(overfull ? QStringLiteral("color: #d00000;") : QString());
    m_ui->summary->setText(text);
}

int PunchImportWindow::carry()
{
    if (!m_counted) {
        m_messages.notice(this, QStringLiteral("请先选择考勤数据文件。"));
        return 0;
    }
    const int children = m_plan.childCount();
    if (children == 0) {
        m_messages.notice(this, QStringLiteral("文件中没有与幼儿考勤卡号相符的记录。"));
        return 0;
    }
    if (const QStringList overfull = m_plan.overfullCards(); !overfull.isEmpty()) {
        m_messages.notice(this, overfullText(overfull));
        return 0;
    }
    if (!m_messages.confirm(this,
                            QStringLiteral("确认将%1名幼儿的考勤天数写入%2月份吗？").arg(children).arg(m_plan.month),
                            MessageService::Button::No))
        return 0;
    int written = 0;
    try {
        written = m_store.carry(m_plan);
    } catch (const DatabaseError &error) {
        m_messages.error(this, error.text());
        return 0;
    }
    m_messages.info(this, QStringLiteral("导入成功，已更新%1名幼儿%2月份的考勤。").arg(written).arg(m_plan.month));
    showPlan();
    return written;
}
