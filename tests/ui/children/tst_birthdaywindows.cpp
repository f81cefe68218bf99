/*
 * Tests the birthday reminder window and the child finder against four children and a clock fixed
 * at 2026-09-30. Recording services capture messages, the export path and printed reports, so
 * printing and exporting run without real dialogs or printers. The reminder test switches between
 * today, tomorrow and this month, prints through the modal preview, exports an .xls file and reads
 * it back. The finder tests search by initials, name and a literal percent sign, and run the modal
 * pick() with its dialog driven by a queued lambda.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/children/Birthdays.h"
#include "core/children/ChildStore.h"
#include "core/shell/Settings.h"
#include "core/spreadsheet/XlsReader.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/children/BirthdayReminderWindow.h"
#include "ui/children/ChildFinderDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

struct Office
{
    TestHome home;
    // The fixed date makes spans exact: a 09-30 birthday is today, 10-01 is tomorrow, and
    // September is this month.
    FixedClock clock{QDate(2026, 9, 30)};
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    Birthdays birthdays{home.db()};
    ChildStore store{home.db()};

    Office()
    {
        // The second and third children share 10-01, but the third is a leaver; the fourth has a %
        // in the name and an October birthday outside this month.
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, xb, nj, bj, csny, sj, isly) VALUES "
                                         "('20260001', '张小明', 'ZXM', '男', '大班', '一班', '2020-09-30', '138', 0), "
                                         "('20260002', '李丽', 'LL', '女', '小班', '二班', '2021-10-01', '139', 0), "
                                         "('20260003', '张离', 'ZL', '男', '小班', '二班', '2021-10-01', '', 1), "
                                         "('20260004', '王%芳', 'WFF', '女', '小班', '二班', '2021-10-15', '', 0)"));
    }
};

QStringList column(const QTableWidget *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << grid->item(r, column)->text();
    return texts;
}

} // namespace

class TestBirthdayWindows : public QObject
{
    Q_OBJECT

private slots:
    void birthdayListsPrintAndExport()
    {
        Office office;
        BirthdayReminderWindow window(office.birthdays, office.clock, office.settings, office.messages, office.files,
                                      office.printer);
        window.show();
        auto *grid = window.findChild<QTableWidget *>(QStringLiteral("birthdayGrid"));
        // Column 6 of the header holds the parent phone.
        QCOMPARE(grid->horizontalHeaderItem(6)->text(), QStringLiteral("家长联系电话"));
        // The list shown on opening is today's: only the 09-30 birthday, numbered 1 in column 0.
        QCOMPARE(column(grid, 1), QStringList{"20260001"}); // today's list when shown
        QCOMPARE(column(grid, 0), QStringList{"1"});

        // Tomorrow is the 1st of the next month; the leaver is left out.
        window.findChild<QToolButton *>(QStringLiteral("tomorrowButton"))->click();
        QCOMPARE(column(grid, 1), QStringList{"20260002"});
        // The title joins the kindergarten name from Settings with the span's wording.
        QCOMPARE(window.title(), office.settings.kindergartenName() + QStringLiteral(" 明天幼儿生日名单"));
        window.findChild<QToolButton *>(QStringLiteral("monthButton"))->click();
        // This month is September, so only the 09-30 birthday appears.
        QCOMPARE(column(grid, 1), QStringList{"20260001"});

        // Printed through the grid preview, titled with the kindergarten and the list.
        QTimer::singleShot(0, [] {
            if (QWidget *preview = QApplication::activeModalWidget())
                preview->findChild<QAbstractButton *>(QStringLiteral("print"))->click();
        });
        window.findChild<QToolButton *>(QStringLiteral("printButton"))->click();
        QCOMPARE(office.printer.printedReports().size(), 1);
        const QString printed = office.printer.printedReports().first().plainText();
        QVERIFY(printed.contains(office.settings.kindergartenName() + QStringLiteral(" 本月幼儿生日名单")));
        QVERIFY(printed.contains(QStringLiteral("张小明")));

        const QString file = office.home.folder() + QStringLiteral("/birthdays.xls");
        // The scripted path is returned by the save dialog, so the export goes into the test home
        // folder.
        office.files.scriptPath(file);
        window.findChild<QToolButton *>(QStringLiteral("exportButton"))->click();
        QCOMPARE(office.messages.last().text, QStringLiteral("导出成功！"));
        const QList<QStringList> sheet = XlsReader::readFirstSheet(file);
        // A header row plus the one child of this month; the child's number and name sit after the
        // row-number column.
        QCOMPARE(sheet.size(), 2);
        QCOMPARE(sheet.at(1).mid(1, 2), (QStringList{"20260001", "张小明"}));

        // Shown again by the program: today's list again.
        window.hide();
        window.show();
        QCOMPARE(window.span(), Birthdays::Span::Today);
        QVERIFY(window.findChild<QToolButton *>(QStringLiteral("todayButton"))->isChecked());
    }

    void finderSearchesCurrentChildren()
    {
        Office office;
        ChildFinderDialog finder(office.store, office.messages);
        QCOMPARE(finder.windowTitle(), QStringLiteral("幼儿查找"));
        // The finder has no close button in its title bar.
        QVERIFY(!(finder.windowFlags() & Qt::WindowCloseButtonHint));
        auto *grid = finder.findChild<QTableWidget *>(QStringLiteral("childGrid"));
        auto *box = finder.findChild<QLineEdit *>(QStringLiteral("searchBox"));
        // The leaver 20260003 is never listed.
        QCOMPARE(column(grid, ChildFinderDialog::ChildNumber), (QStringList{"20260001", "20260002", "20260004"}));
        // "zx" matches the initials ZXM regardless of case.
        box->setText(QStringLiteral("zx"));
        QCOMPARE(column(grid, ChildFinderDialog::ChildNumber), QStringList{"20260001"});
        box->setText(QStringLiteral("丽"));
        QCOMPARE(column(grid, ChildFinderDialog::Name), QStringList{"李丽"});
        box->setText(QStringLiteral("%"));
        // With a single row left, chosen() returns that row's child.
        QCOMPARE(column(grid, ChildFinderDialog::ChildNumber), QStringList{"20260004"}); // a typed % is a percent sign
        QCOMPARE(finder.chosen().childName, QStringLiteral("王%芳"));
        QCOMPARE(finder.chosen().className, QStringLiteral("二班"));
    }

    void pickReturnsTheChosenChild_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("childNumber");
        QTest::newRow("ok") << "ll"
                            << "okButton" << true << "20260002";
        // Pressing OK on an empty list still returns a value, only with an empty child number;
        // close returns nothing.
        QTest::newRow("ok on an empty list") << "nobody"
                                             << "okButton" << true << "";
        QTest::newRow("close") << "ll"
                               << "closeButton" << false << "";
    }
    void pickReturnsTheChosenChild()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(bool, picked);
        QFETCH(QString, childNumber);
        Office office;
        // The lambda runs once pick() has opened its modal dialog; QVERIFY inside it only leaves
        // the lambda.
        QTimer::singleShot(0, [&] {
            QWidget *finder = QApplication::activeModalWidget();
            QVERIFY(finder);
            finder->findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(typed);
            finder->findChild<QPushButton *>(button)->click();
        });
        const std::optional<ChildStore::FoundChild> child =
            ChildFinderDialog::pick(office.store, office.messages, nullptr);
        QCOMPARE(child.has_value(), picked);
        if (child)
            QCOMPARE(child->childNumber, childNumber);
    }
};

QTEST_MAIN(TestBirthdayWindows)
#include "tst_birthdaywindows.moc"
