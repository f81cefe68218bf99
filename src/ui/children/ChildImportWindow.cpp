/*
 * Imports an enrolment workbook in two phases. First it reads the first sheet into rows, asks the
 * import which rows are duplicates and, if the user agrees, collects their sheet rows to skip; any
 * spreadsheet, import or database error in this phase stops the import before run() is called.
 * Then it runs the import with a progress callback, with browse and close disabled, and logs the
 * grades and classes created, the rows skipped, the child number range and a closing line. fail()
 * writes its reason both to the log and to an error box.
 */
#include "ui/children/ChildImportWindow.h"

#include "core/children/ChildImport.h"
#include "core/database/Database.h"
#include "core/spreadsheet/XlsReader.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"
#include "ui_ChildImportWindow.h"

#include <QCoreApplication>
#include <QDir>

ChildImportWindow::ChildImportWindow(ChildImport &import, MessageService &messages, FileDialogService &files,
                                     const Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ChildImportWindow>())
    , m_import(import)
    , m_messages(messages)
    , m_files(files)
    , m_clock(clock)
{
    m_ui->setupUi(this);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &ChildImportWindow::chooseAndImport);
}

ChildImportWindow::~ChildImportWindow() = default;

QString ChildImportWindow::logText() const
{
    return m_ui->log->toPlainText();
}

void ChildImportWindow::log(const QString &line)
{
    m_ui->log->appendPlainText(line);
}

void ChildImportWindow::fail(const QString &reason)
{
    log(QStringLiteral("导入失败，没有导入任何幼儿：") + reason);
    m_messages.error(this, reason);
}

void ChildImportWindow::chooseAndImport()
{
    const QString fileName = m_files.openFile(this, QStringLiteral("打开"), XlsReader::openFilter());
    // An empty name ends here, leaving the file box, log and progress bar as they were.
    if (fileName.isEmpty())
        return;
    importFile(fileName);
}

bool ChildImportWindow::importFile(const QString &fileName)
{
    m_ui->fileBox->setText(QDir::toNativeSeparators(fileName));
    m_ui->log->clear();
    // A range of 0 to 1 at value 0 shows an empty bar until the number of rows is known.
    m_ui->progress->setRange(0, 1);
    m_ui->progress->setValue(0);
    log(QStringLiteral("正在导入，请稍后..."));

    QList<ChildImport::Row> rows;
    QList<int> skip;
    try {
        rows = ChildImport::readSheet(XlsReader::readFirstSheet(fileName));
        const QList<ChildImport::Duplicate> duplicates = m_import.duplicates(rows);
        // Any answer but Yes leaves skip empty, so the duplicate rows are passed to run() with the
        // others.
        if (!duplicates.isEmpty() &&
            m_messages.ask(this, QStringLiteral("询问"), ChildImport::duplicateQuestion(duplicates)) ==
                MessageService::Button::Yes) {
            for (const ChildImport::Duplicate &duplicate : duplicates)
                skip << duplicate.sheetRow;
        }
    } catch (const XlsError &error) {
        fail(error.text());
        return false;
    } catch (const ImportError &error) {
        fail(error.text());
        return false;
    } catch (const DatabaseError &error) {
        fail(error.text());
        return false;
    }

    // The window shows its progress while the rows are written; the user cannot start a second import meanwhile.
    m_ui->browseButton->setEnabled(false);
    m_ui->closeButton->setEnabled(false);
    // The rows to be written; e.g. 250 sheet rows with 10 skipped give 240.
    const int total = int(rows.size() - skip.size());
    // The maximum of 1 keeps the range non-empty when every row is skipped.
    m_ui->progress->setRange(0, std::max(total, 1));
    // The bar moves about a hundred times: 240 rows give a step of 2, while 50 rows give 0, raised
    // to 1.
    const int step = std::max(1, total / 100);
    ChildImport::Result result;
    bool stored = false;
    try {
        result = m_import.run(rows, skip, m_clock, [this, step, total](int done) {
            // done == total makes the bar reach its end even when total is not a multiple of step.
            if (done % step == 0 || done == total) {
                m_ui->progress->setValue(done);
                // Events are processed so the bar repaints during the run; user input is excluded,
                // so clicks and keys are not handled mid-import.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        });
        stored = true;
    } catch (const ImportError &error) {
        // Only ImportError is caught here; the bar goes back to empty before the reason is logged.
        m_ui->progress->setValue(0);
        fail(error.text());
    }
    // The buttons come back on both success and failure, so the window stays usable for another
    // import.
    m_ui->browseButton->setEnabled(true);
    m_ui->closeButton->setEnabled(true);
    if (!stored)
        return false;

    if (!result.gradesCreated.isEmpty())
        log(QStringLiteral("新建年级：") + result.gradesCreated.join(QStringLiteral("、")));
    if (!result.classesCreated.isEmpty()) {
        QStringList classes;
        // Each created class is a grade and class pair, logged as the grade, a space and the
        // class.
        for (const auto &[grade, klass] : std::as_const(result.classesCreated))
            classes << grade + u' ' + klass;
        log(QStringLiteral("新建班级：") + classes.join(QStringLiteral("、")));
    }
    if (!result.skipped.isEmpty()) {
        QStringList skipped;
        for (int row : std::as_const(result.skipped))
            skipped << QString::number(row);
        log(QStringLiteral("已跳过身份证号重复的第") + skipped.join(QStringLiteral("、")) + QStringLiteral("行。"));
    }
    log(QStringLiteral("学号：") + result.first + QStringLiteral(" 至 ") + result.last);
    log(ChildImport::closingLine(result.imported));
    return true;
}
