/*
 * Tests the temporary receipt editor and the temporary receipt book window through their named
 * child controls, against a real test database. The `Office` fixture seeds one class and one
 * child. It also wires a `TemporaryReceiptStore`, a `TemporaryReceiptPrinter`, settings, a fixed
 * clock and recording message, file dialog and printer services into the
 * `TemporaryReceiptServices` that both windows take. Each test types into controls, clicks
 * buttons, then checks shown amounts, stored rows, recorded messages and print jobs. Scripted
 * inputs and file paths must be queued before the click that consumes them.
 */
#include "ui/fees/TemporaryReceiptBookWindow.h"
#include "ui/fees/TemporaryReceiptEditor.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/children/DateBox.h"
#include "ui/children/DiscountBox.h"
#include "ui/fees/MoneyBox.h"

#include "core/TestHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Shared fixture. Members are built in declaration order, so `home` and its database exist before
// the store and printer that take `home.db()`.
struct Office
{
    Office()
    {
        // The existing child 20240007 in 小一班 is the one the finder test returns and later checks
        // was not added again.
        db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
        db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, xb, bj, nj) VALUES ('20240007', '王小明', '女', "
                                    "'小一班', '小班')"));
    }
    Database &db() { return home.db(); }
    int count(const char *table) { return db().scalar(u"SELECT COUNT(*) FROM " + QLatin1String(table)).toInt(); }
    TemporaryReceiptServices services()
    {
        // The last service is the child finder. It returns whatever `found` holds when called, so
        // a test sets `found` to a child or resets it to act out a cancelled search.
        return {store, receipts, settings, clock, messages, files, printer, [this](QWidget *) {
                    return found;
                }};
    }

    TestHome home;
    // All receipts are dated 20 May 2024 10:00, which also fixes "today" for the book window's
    // default range.
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    Settings settings{home.home()};
    Pinyin pinyin = Pinyin::fromHome(home.home());
    TemporaryReceiptStore store{home.db(), clock, pinyin};
    TemporaryReceiptPrinter receipts{home.db(), settings, clock};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    std::optional<FoundChild> found;
};

// Finds a child widget by object name. A missing name stops the whole test run through `qFatal`
// instead of dereferencing null.
template <typename T> T *control(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Column 1 of the line grid holds the item name and column 2 its amount.
void typeLine(TemporaryReceiptEditor &editor, int row, const QString &item, const QString &amount)
{
    auto *grid = control<QTableWidget>(editor, "lineGrid");
    grid->item(row, 1)->setText(item);
    grid->item(row, 2)->setText(amount);
}

QString shown(QWidget &window, const char *money)
{
    // Reads a `MoneyBox` as text, e.g. "130" or "280.5".
    return control<MoneyBox>(window, money)->value().toString();
}

} // namespace

class TemporaryReceiptWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void amountsFollowLinesAndDiscount();
    void storesAndClearsForTheNextReceipt();
    void blankNameStoresNothing();
    void existingChildComesFromTheFinder();
    void identityNumberGivesBirthDateAndSex();
    void templatesSaveAndOpen();
    void bookListsPrintsReprintsExports();
};

void TemporaryReceiptWindowsTest::amountsFollowLinesAndDiscount()
{
    Office office;
    TemporaryReceiptEditor editor(office.services());
    QCOMPARE(control<QComboBox>(editor, "classCombo")->currentText(), QStringLiteral("新生班级"));
    QCOMPARE(control<QComboBox>(editor, "childTypeCombo")->currentText(), QStringLiteral("新生"));
    // A new editor starts with `EntryLines` rows in the line grid.
    QCOMPARE(editor.lineCount(), TemporaryReceiptEditor::EntryLines);
    typeLine(editor, 0, QStringLiteral("A"), QStringLiteral("50"));
    typeLine(editor, 1, QStringLiteral("B"), QStringLiteral("80"));
    // 50 + 80 = 130; the received box follows the due box while untouched.
    QCOMPARE(shown(editor, "dueBox"), QStringLiteral("130"));
    QCOMPARE(shown(editor, "receivedBox"), QStringLiteral("130"));
    typeLine(editor, 2, QString(), QStringLiteral("70"));
    typeLine(editor, 3, QStringLiteral("C"), QStringLiteral("abc"));
    // The amount 70 counts even without an item name, while the non-numeric "abc" adds nothing: 50
    // + 80 + 70 = 200.
    QCOMPARE(shown(editor, "dueBox"), QStringLiteral("200"));
    control<DiscountBox>(editor, "discountBox")->setValue(9.5);
    // A discount of 9.5 takes 200 to 200 × 0.95 = 190.
    QCOMPARE(shown(editor, "receivedBox"), QStringLiteral("190"));
    // The amount received can be overtyped.
    control<MoneyBox>(editor, "receivedBox")->selectAll();
    QTest::keyClicks(control<MoneyBox>(editor, "receivedBox"), QStringLiteral("185"));
    QCOMPARE(shown(editor, "receivedBox"), QStringLiteral("185"));
}

void TemporaryReceiptWindowsTest::storesAndClearsForTheNextReceipt()
{
    Office office;
    TemporaryReceiptEditor editor(office.services());
    control<QLineEdit>(editor, "childNameEdit")->setText(QStringLiteral("李晓"));
    control<QLineEdit>(editor, "noteEdit")->setText(QStringLiteral("开学"));
    // The card option is stored as 刷卡 in `jffs`.
    control<QRadioButton>(editor, "cardRadio")->setChecked(true);
    typeLine(editor, 0, QStringLiteral("报名费"), QStringLiteral("200"));
    typeLine(editor, 1, QStringLiteral("园服"), QStringLiteral("80.5"));
    if (const QString shots = qEnvironmentVariable("TEVANU_SCREENSHOTS"); !shots.isEmpty()) {
        editor.show();
        QVERIFY(editor.grab().save(shots + QStringLiteral("/temporary-receipt-editor.png")));
    }
    // This button both stores and prints, unlike `saveButton` below.
    control<QPushButton>(editor, "savePrintButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("缴费已成功！"));
    QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));
    QCOMPARE(office.count("lssjb"), 1);
    // One `lssjb` row per receipt and one `jflsb` row per filled line.
    QCOMPARE(office.count("jflsb"), 2);
    const QSqlRecord paid = *office.db().selectOne(QStringLiteral("SELECT * FROM jfjl"));
    QCOMPARE(paid.value(QStringLiteral("jffs")).toString(), QStringLiteral("刷卡"));
    // The received amount is the two lines' total, 200 + 80.5 = 280.5, compared as `Money` units.
    QCOMPARE(paid.value(QStringLiteral("ssje")).toLongLong(), Money::fromUnits(2805000).units());
    // The newcomer joined the register with the newcomers' class.
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT bj FROM yeda WHERE xm='李晓'")).toString(),
             QStringLiteral("新生班级"));
    QCOMPARE(office.printer.jobCount(), 1);
    QVERIFY(office.printer.printedReports().constFirst().plainText().contains(QStringLiteral("报名费")));
    // Cleared for the next receipt; the lines stay when so chosen.
    QCOMPARE(control<QLineEdit>(editor, "childNameEdit")->text(), QString());
    QCOMPARE(control<QLineEdit>(editor, "noteEdit")->text(), QString());
    QCOMPARE(control<QTableWidget>(editor, "lineGrid")->item(0, 1)->text(), QStringLiteral("报名费"));
    control<QCheckBox>(editor, "keepLinesCheck")->setChecked(false);
    control<QLineEdit>(editor, "childNameEdit")->setText(QStringLiteral("赵六"));
    // The lines still kept from the first receipt are stored for this second child. Only
    // afterwards does the unticked box clear them, and no print job is added.
    control<QPushButton>(editor, "saveButton")->click();
    QCOMPARE(office.count("lssjb"), 2);
    QCOMPARE(office.printer.jobCount(), 1);
    QCOMPARE(control<QTableWidget>(editor, "lineGrid")->item(0, 1)->text(), QString());
    QCOMPARE(shown(editor, "dueBox"), QStringLiteral("280.5"));
}

void TemporaryReceiptWindowsTest::blankNameStoresNothing()
{
    Office office;
    TemporaryReceiptEditor editor(office.services());
    typeLine(editor, 0, QStringLiteral("A"), QStringLiteral("50"));
    control<QPushButton>(editor, "saveButton")->click();
    // The name check runs before anything is written.
    QCOMPARE(office.messages.last().text, QStringLiteral("幼儿姓名不能为空"));
    QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));
    // Enter in a box stores nothing by itself.
    editor.show();
    control<QLineEdit>(editor, "childNameEdit")->setText(QStringLiteral("李晓"));
    QTest::keyClick(control<QLineEdit>(editor, "childNameEdit"), Qt::Key_Return);
    QCOMPARE(office.count("lssjb"), 0);
    QVERIFY(editor.isVisible());
    // Clearing the only amount leaves a total of 0, which is refused before any table is written.
    typeLine(editor, 0, QStringLiteral("A"), QString());
    control<QPushButton>(editor, "saveButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("收费金额不能为0"));
    QCOMPARE(office.count("lssjb") + office.count("jfjl"), 0);
}

void TemporaryReceiptWindowsTest::existingChildComesFromTheFinder()
{
    Office office;
    office.found = FoundChild{QStringLiteral("20240007"),
                              QStringLiteral("王小明"),
                              {QStringLiteral("小班"), QStringLiteral("小一班")},
                              QStringLiteral("女")};
    TemporaryReceiptEditor editor(office.services());
    // Switching to index 1 calls the finder at once and fills the editor from the returned child.
    control<QComboBox>(editor, "childTypeCombo")->setCurrentIndex(1); // "老生" opens the finder
    QCOMPARE(control<QLineEdit>(editor, "childNameEdit")->text(), QStringLiteral("王小明"));
    QVERIFY(control<QLineEdit>(editor, "childNameEdit")->isReadOnly());
    QCOMPARE(editor.existingChildNumber(), QStringLiteral("20240007"));
    QCOMPARE(control<QComboBox>(editor, "classCombo")->currentText(), QStringLiteral("小一班"));
    QCOMPARE(control<QComboBox>(editor, "sexCombo")->currentText(), QStringLiteral("女"));
    auto *join = control<QCheckBox>(editor, "addNewcomerCheck");
    // For an existing child the "add newcomer" box is off and cannot be ticked.
    QVERIFY(!join->isChecked());
    join->click(); // undone at once
    QVERIFY(!join->isChecked());
    typeLine(editor, 0, QStringLiteral("园服"), QStringLiteral("80"));
    control<QPushButton>(editor, "saveButton")->click();
    QCOMPARE(office.db().scalar(QStringLiteral("SELECT xh FROM jfjl")).toString(), QStringLiteral("20240007"));
    // Paying for an existing child adds no register row, and the chosen child number is cleared
    // after the save.
    QCOMPARE(office.count("yeda"), 1);
    QCOMPARE(editor.existingChildNumber(), QString());

    // Cancelling the finder leaves no child chosen; back to "新生" the box is ticked again.
    office.found.reset();
    // With `found` empty the finder yields nothing, so name and number stay blank.
    control<QToolButton>(editor, "findButton")->click();
    QCOMPARE(editor.existingChildNumber(), QString());
    QCOMPARE(control<QLineEdit>(editor, "childNameEdit")->text(), QString());
    control<QPushButton>(editor, "saveButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("幼儿姓名不能为空"));
    control<QComboBox>(editor, "childTypeCombo")->setCurrentIndex(0);
    // Returning to the newcomer type re-ticks the box, and there it cannot be unticked.
    QVERIFY(join->isChecked());
    QVERIFY(!control<QLineEdit>(editor, "childNameEdit")->isReadOnly());
    join->click();
    QVERIFY(join->isChecked());
}

void TemporaryReceiptWindowsTest::identityNumberGivesBirthDateAndSex()
{
    Office office;
    TemporaryReceiptEditor editor(office.services());
    auto *identity = control<QLineEdit>(editor, "identityNumberEdit");
    // The 18-character resident identity numbers carry the birth date in characters 7 to 14 and
    // the sex in character 17: '2' is even, giving 女, and '3' is odd, giving 男.
    for (const auto &[number, birth, sex] : {std::tuple{"110101201902280027", QDate(2019, 2, 28), "女"},
                                             {"11010120200304003X", QDate(2020, 3, 4), "男"}}) {
        identity->setText(QLatin1String(number));
        // Parsing happens on `editingFinished`, not on every edit.
        emit identity->editingFinished();
        QCOMPARE(control<DateBox>(editor, "birthDateBox")->date(), birth);
        QCOMPARE(control<QComboBox>(editor, "sexCombo")->currentText(), QString::fromUtf8(sex));
    }
    // Another length changes nothing.
    identity->setText(QStringLiteral("1101012021"));
    emit identity->editingFinished();
    // A 10-character number is ignored, so the date from the previous number stays.
    QCOMPARE(control<DateBox>(editor, "birthDateBox")->date(), QDate(2020, 3, 4));
}

void TemporaryReceiptWindowsTest::templatesSaveAndOpen()
{
    Office office;
    {
        TemporaryReceiptEditor editor(office.services());
        typeLine(editor, 0, QStringLiteral("报名费"), QStringLiteral("200"));
        typeLine(editor, 2, QStringLiteral("园服"), QStringLiteral("80"));
        control<DiscountBox>(editor, "discountBox")->setValue(9);
        control<QLineEdit>(editor, "noteEdit")->setText(QStringLiteral("秋季"));
        // Three scripted answers are used in order by the three clicks below. The path separator
        // is refused, the blank name is refused as empty, and only "开学" is saved.
        office.messages.scriptInput(QStringLiteral("../开学"));
        office.messages.scriptInput(QStringLiteral("  "));
        office.messages.scriptInput(QStringLiteral("开学"));
        for (int i = 0; i < 3; ++i)
            control<QPushButton>(editor, "saveTemplateButton")->click();
        QCOMPARE(office.messages.texts(),
                 (QStringList{QStringLiteral("请输入模板文件名:"),
                              QStringLiteral("模板文件名不能包含 \\ / : * ? \" < > | 等字符。"),
                              QStringLiteral("请输入模板文件名:"), QStringLiteral("模板文件名不能为空！"),
                              QStringLiteral("请输入模板文件名:"), QStringLiteral("模板文件保存成功。")}));
        // The template is not written into the home's top folder.
        QVERIFY(!QFile::exists(office.home.home().file(QStringLiteral("开学.ls"))));
        // The ".ls" suffix is appended to the typed name.
        QCOMPARE(editor.lastTemplate(), QStringLiteral("开学.ls"));
        editor.reject(); // closing remembers the template
    }
    // The settings now hold the name remembered on close, which the next editor opens with.
    QCOMPARE(office.settings.lastReceiptTemplate(), QStringLiteral("开学.ls"));
    {
        TemporaryReceiptEditor editor(office.services());
        // The blank second line was not saved, so 园服 moves up from row 2 to row 1.
        QCOMPARE(control<QTableWidget>(editor, "lineGrid")->item(1, 1)->text(), QStringLiteral("园服"));
        QCOMPARE(shown(editor, "dueBox"), QStringLiteral("280"));
        // The discount 9 was saved with the lines: 280 × 0.9 = 252.
        QCOMPARE(shown(editor, "receivedBox"), QStringLiteral("252"));
        QCOMPARE(control<QLineEdit>(editor, "noteEdit")->text(), QStringLiteral("秋季"));
    }
    // A template with more lines than the grid adds rows.
    const QString big = office.home.home().file(QStringLiteral("config/大.ls"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[sfxm]\n");
    // Twelve lines with amounts 1 to 12 exceed the grid's `EntryLines`.
    for (int i = 1; i <= 12; ++i)
        file.write(QStringLiteral("项目%1=%1\n").arg(i).toUtf8());
    // `sffs` value 0 in the template is what selects the card option checked below.
    file.write("[sffs]\nvalue=0\n");
    file.close();
    TemporaryReceiptEditor editor(office.services());
    office.files.scriptPath(big);
    control<QPushButton>(editor, "openTemplateButton")->click();
    QCOMPARE(office.files.dialogs().constLast().filter, QStringLiteral("临时收费模板|*.ls"));
    QCOMPARE(editor.lineCount(), 12);
    // Column 0 of row 11 reads "12", the line's one-based number.
    QCOMPARE(control<QTableWidget>(editor, "lineGrid")->item(11, 0)->text(), QStringLiteral("12"));
    // 1 + 2 + … + 12 = 78.
    QCOMPARE(shown(editor, "dueBox"), QStringLiteral("78"));
    QVERIFY(control<QRadioButton>(editor, "cardRadio")->isChecked());
    QCOMPARE(editor.lastTemplate(), QStringLiteral("大.ls"));

    // A template that would change an amount is refused with its line named; what the editor holds stays.
    const QString damaged = office.home.home().file(QStringLiteral("config/坏.ls"));
    QFile bad(damaged);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The second amount, 12345678901234567890, cannot be taken as money, so the whole template is
    // rejected.
    bad.write(QStringLiteral("[sfxm]\n报名费=200\n书本费=12345678901234567890\n[zkl]\nvalue=9.5\n").toUtf8());
    bad.close();
    office.files.scriptPath(damaged);
    control<QPushButton>(editor, "openTemplateButton")->click();
    QCOMPARE(office.messages.last().caption, QStringLiteral("警告"));
    QVERIFY2(office.messages.last().text.contains(QStringLiteral("第2行“书本费”")),
             qPrintable(office.messages.last().text));
    // The rejected template changes neither the lines, nor the total, nor the remembered template
    // name.
    QCOMPARE(editor.lineCount(), 12);
    QCOMPARE(shown(editor, "dueBox"), QStringLiteral("78"));
    QCOMPARE(editor.lastTemplate(), QStringLiteral("大.ls"));

    // Remembered as the last template, it is told when the editor opens, which then starts empty.
    office.settings.ini().writeString(QStringLiteral("lssfmb"), QStringLiteral("value"), QStringLiteral("坏.ls"));
    office.messages.clear();
    TemporaryReceiptEditor fresh(office.services());
    QCOMPARE(office.messages.captions(), QStringList{QStringLiteral("警告")});
    QCOMPARE(shown(fresh, "dueBox"), QStringLiteral("0"));
}

void TemporaryReceiptWindowsTest::bookListsPrintsReprintsExports()
{
    Office office;
    for (const QDate day : {QDate(2024, 4, 30), QDate(2024, 5, 2), QDate(2024, 5, 20)}) {
        TemporaryReceiptStore::Receipt r;
        r.name = QStringLiteral("李晓");
        r.date = day;
        r.klass = {QStringLiteral("小班"), QStringLiteral("小一班")};
        r.lines = {{QStringLiteral("报名费"), Money::fromYuan(200)}, {QStringLiteral("园服"), Money::fromYuan(80)}};
        // `discountTenths` 95 is shown in the list as 9.5.
        r.discountTenths = 95;
        // 280 at 9.5 gives 266 received, the figure checked in the list and in the preview.
        r.received = TemporaryReceiptStore::amountReceived(Money::fromYuan(280), 95);
        office.store.store(r);
    }
    TemporaryReceiptBookWindow book(office.services());
    auto *list = control<QTableWidget>(book, "receiptGrid");
    // The receipt of 30 April lies before 1 May, the default start date, so only two of the three
    // appear.
    QCOMPARE(list->rowCount(), 2); // from the first of the month to today
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
    QCOMPARE(list->item(0, 1)->text(), QStringLiteral("20240500002"));
    QCOMPARE(list->item(0, 4)->text(), QStringLiteral("9.5"));
    QCOMPARE(list->item(0, 6)->text(), QStringLiteral("266"));
    // The detail grid shows the lines of the receipt selected in the list.
    auto *detail = control<QTableWidget>(book, "lineGrid");
    QCOMPARE(detail->rowCount(), 2);
    QCOMPARE(detail->item(1, 1)->text(), QStringLiteral("园服"));
    QCOMPARE(detail->item(1, 2)->text(), QStringLiteral("80"));

    control<QPushButton>(book, "reprintButton")->click();
    QCOMPARE(office.printer.jobCount(), 1);

    control<QToolButton>(book, "previewButton")->click();
    const RecordedPrint preview = office.printer.calls().constLast();
    QCOMPARE(preview.kind, RecordedPrint::Kind::Preview);
    const QString printed = preview.reports.constFirst().plainText();
    // The preview title carries the range from the first of the clock's month to the clock's day.
    for (const QString &want : {QStringLiteral("临时收费统计表"), QStringLiteral("起止时间(2024-05-01至2024-05-20)"),
                                QStringLiteral("20240500003"), QStringLiteral("266")})
        QVERIFY2(printed.contains(want), qPrintable(want + u'\n' + printed));

    const QString xls = office.home.home().file(QStringLiteral("lssj.xls"));
    office.files.scriptPath(xls);
    // The export writes to the path scripted into the file dialog service.
    control<QToolButton>(book, "exportButton")->click();
    QCOMPARE(office.messages.last().text, QStringLiteral("导出成功！"));
    QVERIFY(QFileInfo(xls).size() > 0);

    // A start date after today leaves both grids empty.
    control<DateBox>(book, "fromDateBox")->setDate(QDate(2024, 6, 1));
    control<QToolButton>(book, "listButton")->click();
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(detail->rowCount(), 0);
    control<QToolButton>(book, "previewButton")->click();
    // An empty list refuses the preview with a message instead of sending an empty report.
    QCOMPARE(office.messages.last().text, QStringLiteral("没有可打印的数据."));
    const qsizetype calls = office.printer.calls().size();
    control<QPushButton>(book, "reprintButton")->click();
    // With no receipt selected, reprinting makes no printer call.
    QCOMPARE(office.printer.calls().size(), calls);
}

QTEST_MAIN(TemporaryReceiptWindowsTest)
#include "tst_temporaryreceiptwindows.moc"
