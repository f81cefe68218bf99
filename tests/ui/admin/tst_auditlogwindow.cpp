/*
 * Drives the audit log window through its named buttons. Each test builds an Office that holds a
 * test home with three audit entries by two acting users, recording services and the window. The
 * tests then check the listed rows, the user and action filters, the integrity check and the print
 * preview.
 */
#include "core/TestHome.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/report/GridReport.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/admin/AuditLogWindow.h"
#include "ui/platform/GridPrintPreview.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Members are built in declaration order, so home, the services and the clock exist before the
// constructor makes the window from them.
struct Office
{
    TestHome home;
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    // The records carry the real time; the window opens on the month of the clock.
    FixedClock clock{QDateTime::currentDateTime()};
    std::unique_ptr<AuditLogWindow> window;
    // Filled by the previewer hook instead of a preview window opening.
    QList<GridPrintData> previews;

    Office()
    {
        Database &db = home.db();
        // Each append is stamped with the acting user set before it: two entries by the first
        // user, then one by the second.
        db.setActingUser(QStringLiteral("王会计"));
        AuditTrail::append(db, AuditTrail::Action::payment,
                           {{QStringLiteral("receipt"), QStringLiteral("202405001")},
                            {QStringLiteral("amount"), QStringLiteral("300")}});
        AuditTrail::append(db, AuditTrail::Action::receiptDeleted,
                           {{QStringLiteral("receipt"), QStringLiteral("202405001")}});
        db.setActingUser(QStringLiteral("园长"));
        AuditTrail::append(db, AuditTrail::Action::settlement,
                           {{QStringLiteral("date"), QStringLiteral("2024-05-20")}});
        // The window is made after the three entries exist, so its first listing includes them.
        window = std::make_unique<AuditLogWindow>(AuditLogWindow::Services{db, messages, files, printer, clock});
        // Replaces the preview dialog with a hook that collects the grid's contents, so a test can
        // count rows without any window.
        window->setGridPreviewer([this](QWidget *, const QTableView &grid, const QString &) {
            previews.append(GridPrintPreview::collect(grid));
        });
        window->resize(1366 - 200, 768 - 150);
        window->show();
    }
    QTableView *view() { return window->recordView(); }
    QString cell(int row, int column) { return view()->model()->index(row, column).data().toString(); }
    void click(const char *name)
    {
        QTest::mouseClick(window->findChild<QToolButton *>(QLatin1String(name)), Qt::LeftButton);
    }
};

} // namespace

class AuditLogWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void listsFiltersAndShowsDetails();
    void verifiesAndPrints();
};

void AuditLogWindowTest::listsFiltersAndShowsDetails()
{
    Office office;
    // The clock holds the real time, so the window opens on the month the entries were written in
    // and shows all three; row 0 is the payment.
    QCOMPARE(office.view()->model()->rowCount(), 3);
    QCOMPARE(office.cell(0, 1), QStringLiteral("王会计"));
    QCOMPARE(office.cell(0, 3), QStringLiteral("收费"));
    // The detail column lists the fields as labelled text with the amount first, although they
    // were appended receipt first.
    QCOMPARE(office.cell(0, 4), QStringLiteral("金额：300；流水号：202405001"));
    QCOMPARE(office.cell(1, 3), QStringLiteral("删除收据"));
    // The detail pane shows the selected entry's raw fields, here the payment's amount in JSON
    // form.
    QVERIFY(office.window->findChild<QPlainTextEdit *>(QStringLiteral("detailText"))
                ->toPlainText()
                .contains(QStringLiteral("\"amount\": \"300\"")));

    // The user and the action narrow the list.
    auto *users = office.window->findChild<QComboBox *>(QStringLiteral("userBox"));
    QCOMPARE(users->count(), 3); // 全部, 园长, 王会计
    users->setCurrentText(QStringLiteral("园长"));
    // The list is refreshed by clicking listButton after each change of filter.
    office.click("listButton");
    QCOMPARE(office.view()->model()->rowCount(), 1);
    QCOMPARE(office.cell(0, 3), QStringLiteral("结算"));
    // Index 0 clears the user filter again, so only the action narrows the second listing, down to
    // the one receipt deletion.
    users->setCurrentIndex(0);
    auto *actions = office.window->findChild<QComboBox *>(QStringLiteral("actionBox"));
    actions->setCurrentIndex(actions->findData(AuditTrail::Action::receiptDeleted));
    office.click("listButton");
    QCOMPARE(office.view()->model()->rowCount(), 1);
    QCOMPARE(office.cell(0, 1), QStringLiteral("王会计"));
    // Saves a screenshot to the temp folder; nothing is compared against it.
    office.window->grab().save(QDir::temp().filePath(QStringLiteral("auditlogwindow.png")));
}

void AuditLogWindowTest::verifiesAndPrints()
{
    Office office;
    office.click("verifyButton");
    QCOMPARE(office.messages.last().text, QStringLiteral("操作日志完整，共 3 条记录，未发现改动。"));
    // Changing the user on record 2 directly in the table makes the check report that record as
    // inconsistent with its neighbours, still out of 3 records.
    office.home.db().execute(QStringLiteral("UPDATE czrz SET czy='别人' WHERE ID=2"));
    office.click("verifyButton");
    QCOMPARE(office.messages.last().text,
             QStringLiteral("操作日志已被改动：第 2 号记录与前后记录不符（共 3 条记录）。"));

    office.click("previewButton");
    // One preview was captured, and it holds all three rows because no filter is set.
    QCOMPARE(office.previews.size(), 1);
    QCOMPARE(office.previews.constFirst().rows.size(), 3);
}

QTEST_MAIN(AuditLogWindowTest)
#include "tst_auditlogwindow.moc"
