/*
 * Drives the goods windows through their own controls against a seeded database and recording
 * services, then checks the stored rows, the messages shown and the reports handed to the printer.
 * Each test builds its own Desk, so every case starts from the same two categories, three goods
 * and fixed clock. Controls are found by object name through child(), which aborts the run when a
 * name is missing. Modal dialogs are driven by onNextDialog, whose step must be queued before the
 * click that opens the dialog. Table contents are read back a column at a time with column().
 */
#include "core/PdfText.h"
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/report/ReportRenderer.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/goods/GoodsCategoryEditor.h"
#include "ui/goods/GoodsCategoryListDialog.h"
#include "ui/goods/GoodsCategoryStatisticsWindow.h"
#include "ui/goods/GoodsEditor.h"
#include "ui/goods/GoodsIssueForm.h"
#include "ui/goods/GoodsIssueQueryWindow.h"
#include "ui/goods/GoodsManagementWindow.h"
#include "ui/goods/GoodsRegistrationWindow.h"
#include "ui/goods/GoodsWindows.h"
#include "ui/platform/QtReportPrinter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A home with two categories and three goods, and the services of the goods windows.
struct Desk
{
    // Members are built in declaration order, so home has to come first: settings and services are
    // built from home.home() and home.db().
    TestHome home;
    // Every time-dependent value in the tests comes from here. The issue serial 20260907102530123
    // is this instant down to the millisecond, and the statistics window opens on 2026-09-07.
    FixedClock clock{QDateTime(QDate(2026, 9, 7), QTime(10, 25, 30, 123))};
    Settings settings{home.home()};
    Session session;
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    // Declared after every member it is built from, so all of them are constructed before it.
    GoodsServices services{home.db(), settings, clock, session, messages, files, printer};

    Desk()
    {
        // The recorded user name of this desk's actions; the issue-query test passes the same name
        // to GoodsStock::issue.
        session.userName = QStringLiteral("admin");
        // The value written here starts every report title the tests look for, such as 阳光幼儿园物品库存表
        // and 阳光幼儿园物品领取清单.
        settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                   QStringLiteral("阳光幼儿园"));
        // The receipt printer name that the issue ticket is sent to, checked later as
        // print.printerName.
        settings.ini().writeString(QStringLiteral("print"), QStringLiteral("print_xp"), QStringLiteral("XP-58"));
        // Runs after both writes, so the loaded settings hold the values written above.
        settings.loadSettings();
        Database &db = home.db();
        // Category codes are four digits. Each good's code starts with its category's code, which
        // is how the editor preselects a category and how the tests pick goods with LIKE '0002%'.
        db.execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES ('0001', '文具'), ('0002', '清洁用品')"));
        // cgj is stored in ten-thousandths of the shown price: 5000 shows as 0.5, 255000 as 25.5
        // and 150000 as 15. Stocks are 3, 0 and 2. The list sorts by price, highest first, so it
        // shows 复印纸, 扫帚, 铅笔.
        db.execute(QStringLiteral("INSERT INTO kcb (hwbm, hwmc, hwgg, jldw, cgj, kcl, spms) VALUES "
                                  "('00010001', '铅笔', 'HB', '支', 5000, 3, ''), "
                                  "('00010002', '复印纸', 'A4', '包', 255000, 0, '500张'), "
                                  "('00020001', '扫帚', '', '把', 150000, 2, '')"));
    }

    // Reads the kcl of the kcb row with the given hwbm. When no row matches, the invalid QVariant
    // converts to 0.
    qint64 stock(const QString &code)
    {
        return home.db().scalar("SELECT kcl FROM kcb WHERE hwbm=?", {code}).toLongLong();
    }
    // Counts the rows of the named table. Tests use it to show that a refused action stored
    // nothing.
    int count(const QString &table) { return home.db().scalar(u"SELECT count(*) FROM " + table).toInt(); }
};

// Gives one string per row. A cell without an item yields an empty string, so the list length
// always equals rowCount and comparisons line up row by row.
QStringList column(const QTableWidget &grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row)
        texts << (grid.item(row, column) ? grid.item(row, column)->text() : QString());
    return texts;
}

// findChild searches all descendants by default, so controls nested in layouts or panels are
// found. qFatal ends the whole run, so a renamed control can never be dereferenced as null.
template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Runs `step` on the next modal dialog as soon as it is open.
void onNextDialog(std::function<void(QWidget *)> step)
{
    // A zero-delay timer fires only once the event loop runs. The modal dialog's own loop, started
    // by the next click, runs it while the dialog is open.
    QTimer::singleShot(0, [step] {
        QWidget *dialog = QApplication::activeModalWidget();
        // If the click opened no modal dialog the run stops here instead of passing null to the
        // step.
        if (!dialog)
            qFatal("no modal dialog");
        step(dialog);
    });
}

} // namespace

// QTest runs each private slot as a test case. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestGoodsWindows : public QObject
{
    Q_OBJECT

private slots:
    // With a logged-in super user, entry 4 of the main window docks the goods window. Reopening it
    // refreshes the same instance, and its export button writes a file.
    void theNavigationDocksTheGoodsWindow()
    {
        Desk desk;
        UserStore users(desk.home.db());
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), desk.clock);
        const UserStore::LoginResult login = users.login(QStringLiteral("boss"), QStringLiteral("s"));
        // The session takes the logged-in user's name and permissions, so the main window opens
        // entries as that user.
        desk.session.userName = login.user.userName;
        desk.session.permissions = login.permissions;
        WindowRegistry registry;
        // Registers the goods windows in the registry that MainWindow consults when an entry is
        // opened.
        installGoodsWindows(registry, desk.home.db(), desk.settings, desk.clock, desk.session, desk.messages,
                            desk.files, desk.printer);
        MainWindow window(desk.home.db(), desk.settings, desk.session, users, desk.messages, desk.files, desk.clock,
                          registry);
        window.resize(1366, 768);
        window.show();
        window.openEntry(4); // "物品管理"
        auto *goods =
            qobject_cast<GoodsManagementWindow *>(window.dockedWindow(QStringLiteral("GoodsManagementWindow")));
        QVERIFY(goods);
        QCOMPARE(goods->grid()->rowCount(), 3);

        // Shown again: the list and the categories as they are now.
        desk.home.db().execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES ('0003', '玩具')"));
        desk.home.db().execute(
            QStringLiteral("INSERT INTO kcb (hwbm, hwmc, jldw, cgj, kcl) VALUES ('00030001', '积木', '套', 0, 1)"));
        // Switching away and back returns the same docked object (checked next), yet it now lists
        // 4 goods. The box holds 4 items: 3 categories plus the leading item that comes before
        // 0001-文具.
        window.openEntry(0);
        window.openEntry(4);
        QCOMPARE(window.dockedWindow(QStringLiteral("GoodsManagementWindow")), goods);
        QCOMPARE(goods->grid()->rowCount(), 4);
        QCOMPARE(child<QComboBox>(goods, "categoryBox")->count(), 4);

        const QString file = desk.home.folder() + QStringLiteral("/goods.xls");
        // The recording dialog answers the next save-file question with this path, so the export
        // writes there without any real dialog.
        desk.files.scriptPath(file);
        child<QToolButton>(goods, "exportButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("导出成功！"));
        QVERIFY(QFileInfo(file).size() > 0);
    }

    // The list is numbered in column 0, sorted by price with the highest first, and shows prices
    // divided by 10000 in column 5. Category, keyword and refresh narrow it, and printing previews
    // the list as last searched.
    void listFiltersSearchesAndPrints()
    {
        Desk desk;
        GoodsManagementWindow window(desk.services);
        QTableWidget &grid = *window.grid();
        // Prices 25.5, 15 and 0.5 give the order 复印纸, 扫帚, 铅笔.
        QCOMPARE(column(grid, 1), (QStringList{"00010002", "00020001", "00010001"})); // dearest first
        QCOMPARE(column(grid, 0), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(grid, 5), (QStringList{"25.5", "15", "0.5"}));
        auto *category = child<QComboBox>(&window, "categoryBox");
        QCOMPARE(category->count(), 3);
        QCOMPARE(category->itemText(1), QStringLiteral("0001-文具"));

        category->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // pick would.
        emit category->activated(1);
        QCOMPARE(column(grid, 1), (QStringList{"00010002", "00010001"}));
        child<QLineEdit>(&window, "keywordEdit")->setText(QStringLiteral("笔"));
        // The keyword is applied within the chosen category: only 铅笔 in 0001 contains 笔.
        child<QPushButton>(&window, "findButton")->click();
        QCOMPARE(column(grid, 1), QStringList{"00010001"});
        child<QLineEdit>(&window, "keywordEdit")->clear(); // an empty keyword lists the whole category
        child<QPushButton>(&window, "refreshButton")->click();
        QCOMPARE(grid.rowCount(), 2);

        // The list goes to the printer as a preview, not as a direct print.
        child<QToolButton>(&window, "printListButton")->click();
        QCOMPARE(desk.printer.calls().size(), 1);
        QCOMPARE(desk.printer.calls().first().kind, RecordedPrint::Kind::Preview);
        const QString printed = desk.printer.calls().first().reports.first().plainText();
        QVERIFY2(printed.contains(QStringLiteral("阳光幼儿园物品库存表")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("复印纸")));
        QVERIFY(!printed.contains(QStringLiteral("扫帚"))); // the list as last searched
    }

    // A good that still has stock is refused with a warning. A good with zero stock is deleted at
    // once, and the list is renumbered.
    void goodsWithStockStayWhenDeleted()
    {
        Desk desk;
        GoodsManagementWindow window(desk.services);
        QTableWidget &grid = *window.grid();
        grid.setCurrentCell(2, 1); // 铅笔, stock 3
        child<QToolButton>(&window, "deleteGoodsButton")->click();
        QCOMPARE(desk.messages.last().caption, QStringLiteral("警告"));
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品还有库存，不能删除！"));
        QCOMPARE(desk.count("kcb"), 3);

        grid.setCurrentCell(0, 1); // 复印纸, stock 0: deleted without a question
        desk.messages.clear();
        child<QToolButton>(&window, "deleteGoodsButton")->click();
        QVERIFY(desk.messages.messages().isEmpty());
        QCOMPARE(desk.count("kcb"), 2);
        QCOMPARE(column(grid, 1), (QStringList{"00020001", "00010001"}));
        // The numbering restarts from 1 after the deletion instead of keeping the old row numbers.
        QCOMPARE(column(grid, 0), (QStringList{"1", "2"}));
    }

    // Every row fails on one field while all the fields before it are valid, which pins down the
    // order of the checks. The unit row also leaves the price empty, yet gets the unit message, so
    // unit is checked before price.
    void editorChecksItsFieldsInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        // Two spaces count as an empty name.
        QTest::newRow("name") << "  "
                              << "支"
                              << "1"
                              << "物品名称不能为空。";
        QTest::newRow("unit") << "橡皮"
                              << ""
                              << ""
                              << "物品计量单位不能为空。";
        QTest::newRow("price") << "橡皮"
                               << "块"
                               << ""
                               << "物品采购价不能为空。";
        // A lone point passes the price box but is not an amount.
        QTest::newRow("price not an amount") << "橡皮"
                                             << "块"
                                             << "."
                                             << "物品采购价只能是金额，例如 12.5。";
    }

    // Each failure shows an information caption and inserts nothing, so kcb keeps its 3 rows.
    void editorChecksItsFieldsInOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, price);
        QFETCH(QString, message);
        Desk desk;
        GoodsEditor editor(desk.services, GoodsEditor::Mode::Add, {});
        child<QLineEdit>(&editor, "nameEdit")->setText(name);
        child<QLineEdit>(&editor, "unitEdit")->setText(unit);
        child<QLineEdit>(&editor, "priceEdit")->setText(price);
        child<QPushButton>(&editor, "saveButton")->click();
        QCOMPARE(desk.messages.last().caption, QStringLiteral("信息提示"));
        QCOMPARE(desk.messages.last().text, message);
        QCOMPARE(desk.count("kcb"), 3);
    }

    // The price box drops what is not part of an amount. Tracing "-1a2.5x0.3": '-', 'a' and 'x'
    // are refused, and so is the second '.', leaving 12.503.
    void priceBoxTakesOnlyAnAmount()
    {
        Desk desk;
        GoodsEditor editor(desk.services, GoodsEditor::Mode::Add, {});
        auto *price = child<QLineEdit>(&editor, "priceEdit");
        QTest::keyClicks(price, QStringLiteral("-1a2.5x0.3"));
        QCOMPARE(price->text(), QStringLiteral("12.503"));
    }

    // After each save the form stays open with the name cleared. The next code in the category is
    // used each time, so 0002 gains 00020002 and 00020003.
    void editorAddsSeveralGoodsInARow()
    {
        Desk desk;
        GoodsEditor editor(desk.services, GoodsEditor::Mode::Add, {});
        // The editor's box lists the categories without a leading item, so index 1 is 0002.
        child<QComboBox>(&editor, "categoryBox")->setCurrentIndex(1); // 0002-清洁用品
        for (const QString &name : {QStringLiteral("拖把"), QStringLiteral("抹布")}) {
            child<QLineEdit>(&editor, "nameEdit")->setText(name);
            child<QLineEdit>(&editor, "unitEdit")->setText(QStringLiteral("个"));
            child<QLineEdit>(&editor, "priceEdit")->setText(QStringLiteral("12.35"));
            child<QPushButton>(&editor, "saveButton")->click();
            QCOMPARE(desk.messages.last().text, QStringLiteral("新增物品成功！"));
            QVERIFY(child<QLineEdit>(&editor, "nameEdit")->text().isEmpty());
        }
        // Each entry joins hwbm, hwmc, cgj and kcl. 12.35 is stored as 123500 and new goods start
        // with stock 0, giving 拖把1235000.
        QCOMPARE(desk.home.db()
                     .scalar("SELECT group_concat(hwbm || hwmc || cgj || kcl, ',') FROM kcb WHERE hwbm LIKE '0002%'")
                     .toString(),
                 QStringLiteral("00020001扫帚1500002,00020002拖把1235000,00020003抹布1235000"));
    }

    // Changing a good's category keeps its suffix under the new category code, so 00010001 would
    // become 00030001 or 00020001. The save is refused while that code is taken and goes through,
    // stock included, once it is free.
    void editorMovesGoodsUnlessTheCodeIsTaken()
    {
        Desk desk;
        desk.home.db().execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES ('0003', '玩具')"));
        desk.home.db().execute(
            QStringLiteral("INSERT INTO kcb (hwbm, hwmc, jldw, cgj, kcl) VALUES ('00030001', '积木', '套', 0, 1)"));
        GoodsManagementWindow window(desk.services);
        // With 积木 at price 0 the order is 复印纸, 扫帚, 铅笔, 积木, so 铅笔 is at index 2.
        const GoodsItem pencil = window.shownGoods().at(2); // 复印纸, 扫帚, 铅笔, 积木: dearest first
        QCOMPARE(pencil.code, QStringLiteral("00010001"));

        GoodsEditor editor(desk.services, GoodsEditor::Mode::Edit, pencil);
        auto *category = child<QComboBox>(&editor, "categoryBox");
        QCOMPARE(category->currentText(), QStringLiteral("0001-文具")); // preselected by the code
        // Stored 5000 is shown back as 0.5.
        QCOMPARE(child<QLineEdit>(&editor, "priceEdit")->text(), QStringLiteral("0.5"));
        category->setCurrentIndex(2); // 0003-玩具 holds 00030001 already
        child<QPushButton>(&editor, "saveButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("该类别下已有编码为00030001的物品。"));
        // The refused move leaves the original row and its stock untouched.
        QCOMPARE(desk.stock("00010001"), 3);

        category->setCurrentIndex(1); // 0002-清洁用品: 00020001 is taken as well
        child<QPushButton>(&editor, "saveButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("该类别下已有编码为00020001的物品。"));
        // Frees the target code directly in the database, so the next save can use it.
        desk.home.db().execute(QStringLiteral("DELETE FROM kcb WHERE hwbm='00020001'"));
        child<QLineEdit>(&editor, "nameEdit")->setText(QStringLiteral("清洁铅笔"));
        child<QPushButton>(&editor, "saveButton")->click();
        QCOMPARE(desk.messages.last().caption, QStringLiteral("操作提示"));
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品信息更新成功！"));
        // A successful edit closes the dialog as accepted.
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(desk.stock("00020001"), 3); // moved with its stock
    }

    // A good whose category code 0009 has no row in wplbb is shown with a placeholder entry for
    // that code. It is saved under its own code, and only the price changes.
    void goodsWithoutTheirCategoryStayWhereTheyAre()
    {
        Desk desk;
        desk.home.db().execute(
            QStringLiteral("INSERT INTO kcb (hwbm, hwmc, jldw, cgj, kcl) VALUES ('00090003', '旧物品', '个', 0, 1)"));
        GoodsManagementWindow window(desk.services);
        // Its price 0 sorts it last.
        const GoodsItem old = window.shownGoods().constLast();
        QCOMPARE(old.code, QStringLiteral("00090003"));
        GoodsEditor editor(desk.services, GoodsEditor::Mode::Edit, old);
        QCOMPARE(child<QComboBox>(&editor, "categoryBox")->currentText(), QStringLiteral("0009-（类别已不存在）"));
        child<QLineEdit>(&editor, "priceEdit")->setText(QStringLiteral("3"));
        child<QPushButton>(&editor, "saveButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品信息更新成功！"));
        // The price 3 is stored as 30000.
        QCOMPARE(desk.home.db().scalar("SELECT cgj FROM kcb WHERE hwbm='00090003'").toLongLong(), 30000);
    }

    // The category code box takes digits only, the name is required, a saved category clears the
    // form and a taken code is refused. In the list dialog, a category that holds goods cannot be
    // deleted, while an empty one is deleted without a question.
    void categoriesAreEditedAndKeptWhileTheyHoldGoods()
    {
        Desk desk;
        GoodsCategoryEditor add(desk.services, GoodsCategoryEditor::Mode::Add, {});
        auto *code = child<QLineEdit>(&add, "codeEdit");
        // Letters are refused, so "0a0x03" leaves 0003.
        QTest::keyClicks(code, QStringLiteral("0a0x03"));
        QCOMPARE(code->text(), QStringLiteral("0003"));
        child<QPushButton>(&add, "okButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("商品类别名称不能为空！"));
        child<QLineEdit>(&add, "nameEdit")->setText(QStringLiteral("玩具"));
        child<QPushButton>(&add, "okButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品类别新增成功！"));
        // After a successful add the form is cleared for the next entry.
        QVERIFY(code->text().isEmpty());
        code->setText(QStringLiteral("0001"));
        child<QLineEdit>(&add, "nameEdit")->setText(QStringLiteral("重复"));
        child<QPushButton>(&add, "okButton")->click();
        QCOMPARE(desk.messages.last().caption, QStringLiteral("警告"));
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品类别编号已存在！"));

        GoodsCategoryListDialog list(desk.services);
        QCOMPARE(column(*list.grid(), 1), (QStringList{"0001", "0002", "0003"}));
        // Row 0 is 0001, which holds 铅笔 and 复印纸.
        list.grid()->setCurrentCell(0, 1);
        child<QPushButton>(&list, "deleteButton")->click();
        QCOMPARE(desk.messages.last().text,
                 QStringLiteral("对不起，在你指定要删除的类别下已存在物品记录，不能删除该类别！"));
        desk.messages.clear();
        list.grid()->setCurrentCell(2, 1); // empty: deleted without a question
        child<QPushButton>(&list, "deleteButton")->click();
        QVERIFY(desk.messages.messages().isEmpty());
        QCOMPARE(column(*list.grid(), 1), (QStringList{"0001", "0002"}));
    }

    // Registration opens with the rows selected in the list, in list order, and shows their
    // current stock in column 3. Only rows given a quantity are stored. Afterwards the list
    // selects the first registered good again and shows its new stock.
    void registrationTakesTheSelectedRows()
    {
        Desk desk;
        GoodsManagementWindow window(desk.services);
        QTableWidget &grid = *window.grid();
        grid.setCurrentCell(0, 1);
        grid.selectRow(0); // 复印纸
        // Select with Rows adds row 2 to the selection without clearing row 0.
        grid.selectionModel()->select(grid.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows); // 铅笔
        // Queued before the click below, since that click opens the registration modally and the
        // step must run inside its loop.
        onNextDialog([](QWidget *dialog) {
            auto *registration = qobject_cast<GoodsRegistrationWindow *>(dialog);
            QVERIFY(registration);
            QCOMPARE(column(*registration->grid(), 1), (QStringList{"00010002", "00010001"}));
            QCOMPARE(column(*registration->grid(), 3), (QStringList{"0", "3"}));
            registration->grid()->item(0, 4)->setText(QStringLiteral("5"));
            child<QPushButton>(registration, "okButton")->click();
        });
        child<QToolButton>(&window, "registerButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品入库完毕！"));
        QCOMPARE(desk.stock("00010002"), 5);
        // A blank quantity leaves the stock as it was and writes no log row, hence a single
        // addwplog row.
        QCOMPARE(desk.stock("00010001"), 3); // left blank
        QCOMPARE(desk.count("addwplog"), 1);
        QCOMPARE(grid.item(grid.currentRow(), 1)->text(), QStringLiteral("00010002")); // selected again
        QCOMPARE(grid.item(grid.currentRow(), 6)->text(), QStringLiteral("5"));
    }

    // OK with no quantity reports completion but keeps the window open and logs nothing. Focus
    // starts in the quantity column, Enter commits and moves down, and quantities are added to the
    // stock: 0+7=7 and 3+2=5.
    void registrationStaysOpenWithoutQuantitiesAndEnterMovesOn()
    {
        Desk desk;
        GoodsCatalogue catalogue(desk.home.db());
        // The search on 0001 lists 00010002 before 00010001, matching the quantities 7 and 2
        // below.
        GoodsRegistrationWindow registration(desk.services, catalogue.search(QStringLiteral("0001")));
        registration.show();
        QVERIFY(QTest::qWaitForWindowExposed(&registration));
        child<QPushButton>(&registration, "okButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品入库完毕！"));
        QVERIFY(registration.isVisible());
        QCOMPARE(desk.count("addwplog"), 0);

        // Typing starts in the first quantity; Enter moves on to the next row's.
        QTableWidget &grid = *registration.grid();
        QCOMPARE(grid.currentColumn(), 4);
        // Typing on the grid starts an editor in the current cell. From then on the keys go to the
        // focused editor, not to the grid.
        QTest::keyClicks(&grid, QStringLiteral("7"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(grid.currentRow(), 1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(column(grid, 4), (QStringList{"7", "2"}));
        child<QPushButton>(&registration, "okButton")->click();
        QCOMPARE(desk.stock("00010002"), 7);
        QCOMPARE(desk.stock("00010001"), 5);
        // Once quantities were stored, OK closes the window.
        QVERIFY(!registration.isVisible());
    }

    // In the issue panel, a double-click or Space adds the current good with quantity 1, and
    // moving keys add nothing. A repeat is refused, and a quantity above the listed stock is reset
    // to 1. Confirming needs a receiver, takes the stock off, hides the panel and prints the
    // ticket straight to the receipt printer.
    void issueFromTheListPrintsATicket()
    {
        Desk desk;
        GoodsManagementWindow window(desk.services);
        window.show();
        QTableWidget &grid = *window.grid();
        child<QToolButton>(&window, "issueButton")->click();
        QVERIFY(window.isIssuePanelShown());
        GoodsIssueForm &issue = *window.issueForm();

        grid.setCurrentCell(2, 1); // 铅笔, stock 3
        emit grid.cellDoubleClicked(2, 1);
        grid.setCurrentCell(1, 1); // 扫帚, stock 2
        QTest::keyClick(&grid, Qt::Key_Space);
        // Down only moves the current row; it adds nothing to the issue list.
        QTest::keyClick(&grid, Qt::Key_Down); // moving keys hand nothing over
        QCOMPARE(column(*issue.grid(), 1), (QStringList{"00010001", "00020001"}));
        QCOMPARE(column(*issue.grid(), 4), (QStringList{"1", "1"}));

        grid.setCurrentCell(2, 1);
        emit grid.cellDoubleClicked(2, 1);
        QCOMPARE(desk.messages.last().caption, QStringLiteral("注意"));
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品已在清单中了！"));

        issue.grid()->item(1, 4)->setText(QStringLiteral("3")); // more than the 2 listed
        // 3 exceeds the 2 listed for 扫帚, so the cell falls back to 1.
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品领取数量大于库存量了！"));
        QCOMPARE(issue.grid()->item(1, 4)->text(), QStringLiteral("1"));
        // Taking all 3 of 铅笔 is allowed and leaves its stock at 0.
        issue.grid()->item(0, 4)->setText(QStringLiteral("3")); // the whole stock

        child<QPushButton>(&issue, "confirmButton")->click();
        QCOMPARE(desk.messages.last().text, QStringLiteral("物品获取人不能为空！"));
        // Without a receiver nothing is written to wplqlsb.
        QCOMPARE(desk.count("wplqlsb"), 0);

        child<QLineEdit>(&issue, "receiverEdit")->setText(QStringLiteral("王老师"));
        child<QPushButton>(&issue, "confirmButton")->click();
        QCOMPARE(desk.stock("00010001"), 0);
        QCOMPARE(desk.stock("00020001"), 1);
        QVERIFY(!window.isIssuePanelShown());
        QCOMPARE(grid.item(2, 6)->text(), QStringLiteral("0")); // the list shows the new stock

        // The ticket went straight to the receipt printer.
        QCOMPARE(desk.printer.calls().size(), 1);
        const RecordedPrint &print = desk.printer.calls().first();
        QCOMPARE(print.kind, RecordedPrint::Kind::Print);
        QCOMPARE(print.printerName, QStringLiteral("XP-58"));
        QCOMPARE(print.reports.first().pageSize.width(), 48.0);
        const QString pdf = desk.home.folder() + QStringLiteral("/ticket.pdf");
        {
            QPdfWriter writer(pdf);
            writer.setResolution(600);
            QVERIFY(ReportRenderer::render(print.reports, writer));
        }
        // simplified collapses runs of whitespace, so each part can be matched with single spaces.
        const QString text = pdfText(pdf).simplified();
        for (const QString &part :
             {QStringLiteral("阳光幼儿园物品领取清单"), QStringLiteral("铅笔 3"), QStringLiteral("扫帚 1"),
              QStringLiteral("领取人： 王老师"), QStringLiteral("流水号： 20260907102530123"),
              QStringLiteral("2026-09-07 10:25:30")})
            QVERIFY2(text.contains(part), qPrintable(text));
    }

    // A desk without a printer: the ticket opens in the preview and is saved as a PDF that reads back whole.
    void withoutPrinterTheTicketIsSavedAsPdf()
    {
        Desk desk;
        // The printer list function returns no printers, so the ticket goes to the preview instead
        // of being printed directly.
        QtReportPrinter noPrinter(desk.messages, &desk.files, [] { return QStringList(); });
        GoodsServices services{desk.home.db(), desk.settings, desk.clock, desk.session,
                               desk.messages,  desk.files,    noPrinter};
        GoodsManagementWindow window(services);
        window.show();
        child<QToolButton>(&window, "issueButton")->click();
        window.grid()->setCurrentCell(2, 1); // 铅笔
        emit window.grid()->cellDoubleClicked(2, 1);
        child<QLineEdit>(window.issueForm(), "receiverEdit")->setText(QStringLiteral("王老师"));
        const QString pdf = desk.home.folder() + QStringLiteral("/ticket.pdf");
        desk.files.scriptPath(pdf);
        // Set inside the queued step, so the test can tell that the preview really opened during
        // the confirm click.
        bool previewed = false;
        QTimer::singleShot(0, [&previewed] {
            QWidget *preview = QApplication::activeModalWidget();
            QVERIFY(preview);
            previewed = true;
            // Saving uses the path scripted above. Closing then ends the modal loop, so the
            // confirm click returns.
            child<QPushButton>(preview, "savePdf")->click();
            child<QPushButton>(preview, "close")->click();
        });
        child<QPushButton>(window.issueForm(), "confirmButton")->click();
        QVERIFY(previewed);
        const QString text = pdfText(pdf).simplified();
        for (const QString &part : {QStringLiteral("阳光幼儿园物品领取清单"), QStringLiteral("铅笔 1"),
                                    QStringLiteral("领取人： 王老师"), QStringLiteral("流水号： 20260907102530123")})
            QVERIFY2(text.contains(part), qPrintable(text));
    }

    // If stock changes between listing and confirming, the issue is refused with a warning naming
    // the good and both amounts. Nothing is stored or printed, and the panel stays open. An empty
    // list is refused as well, and reopening after cancel starts with an empty list.
    void aFailedIssueIsToldAndPrintsNothing()
    {
        Desk desk;
        GoodsManagementWindow window(desk.services);
        child<QToolButton>(&window, "issueButton")->click();
        GoodsIssueForm &issue = *window.issueForm();
        window.grid()->setCurrentCell(2, 1); // 铅笔, listed with stock 3
        // Adds the current good the same way a double-click does.
        window.addCurrentToIssue();
        issue.grid()->item(0, 4)->setText(QStringLiteral("2"));
        // Another clerk took two meanwhile.
        desk.home.db().execute(QStringLiteral("UPDATE kcb SET kcl=1 WHERE hwbm='00010001'"));
        child<QLineEdit>(&issue, "receiverEdit")->setText(QStringLiteral("王老师"));
        child<QPushButton>(&issue, "confirmButton")->click();
        QCOMPARE(desk.messages.last().caption, QStringLiteral("警告"));
        QVERIFY2(desk.messages.last().text.startsWith(QStringLiteral("物品“铅笔”的库存只剩1了，不够领取2。")),
                 qPrintable(desk.messages.last().text));
        QVERIFY(desk.printer.calls().isEmpty());
        QCOMPARE(desk.stock("00010001"), 1);
        QCOMPARE(desk.count("wplqlsb"), 0);
        QVERIFY(window.isIssuePanelShown()); // the clerk can correct the list

        issue.grid()->setCurrentCell(0, 4);
        child<QPushButton>(&issue, "deleteRowButton")->click();
        QCOMPARE(issue.grid()->rowCount(), 0);
        // With the only row removed, confirming is refused with a message and no print.
        child<QPushButton>(&issue, "confirmButton")->click(); // nothing listed: told, nothing stored
        QVERIFY(desk.messages.last().text.startsWith(QStringLiteral("物品领取清单是空的")));
        QVERIFY(desk.printer.calls().isEmpty());

        child<QPushButton>(&issue, "cancelButton")->click();
        QVERIFY(!window.isIssuePanelShown());
        child<QToolButton>(&window, "issueButton")->click(); // opened again: a fresh list
        QCOMPARE(issue.grid()->rowCount(), 0);
    }

    // The query window lists one row per issue with a summary of the goods and hides column 3. Its
    // keyword search matches goods in the summary. After the window is gone, templqwpxd holds no
    // rows.
    void issueQueryRebuildsAndEmptiesItsSummaries()
    {
        Desk desk;
        GoodsStock stock(desk.home.db(), desk.clock);
        // One issue of two goods, written directly through GoodsStock with the fixed clock.
        QVERIFY(stock.issue("王老师", "admin", {{"00010001", "铅笔", "支", 1}, {"00020001", "扫帚", "把", 2}}).ok());
        {
            GoodsIssueQueryWindow query(desk.services);
            query.rebuild();
            QCOMPARE(column(*query.grid(), 1), QStringList{"王老师"});
            // The summary joins each good as name(quantity unit) followed by a semicolon.
            QCOMPARE(column(*query.grid(), 4), QStringList{"铅笔(1支);扫帚(2把);"});
            QVERIFY(query.grid()->isColumnHidden(3));
            child<QLineEdit>(&query, "keywordEdit")->setText(QStringLiteral("扫帚"));
            child<QPushButton>(&query, "findButton")->click();
            QCOMPARE(query.grid()->rowCount(), 1);
            child<QToolButton>(&query, "printButton")->click();
            QVERIFY(desk.printer.calls().constLast().reports.first().plainText().contains(
                QStringLiteral("阳光幼儿园物品领取详单")));
            // The block ends after reject, so the count below runs after the window is destroyed.
            query.reject();
        }
        QCOMPARE(desk.count("templqwpxd"), 0);
    }

    // The statistics open on the clock's day and list a total row, a band row for each category
    // and rows for its goods, including an empty category. Only registrations inside the chosen
    // days are counted.
    void statisticsShowBandsGoodsAndTotals()
    {
        Desk desk;
        desk.home.db().execute(QStringLiteral("INSERT INTO wplbb (bm, mc) VALUES ('0003', '空类别')"));
        // The first row falls on 2026-09-07 at 00:00:00 and is counted. The second is one second
        // earlier, on the previous day, and is left out.
        desk.home.db().execute(QStringLiteral("INSERT INTO addwplog (wpdm, wpmc, wpsl, addtime) VALUES "
                                              "('00010002', '复印纸', 3, '2026-09-07 00:00:00'), "
                                              "('00010002', '复印纸', 9, '2026-09-06 23:59:59')"));
        GoodsCategoryStatisticsWindow statistics(desk.services);
        QCOMPARE(statistics.startDate()->date(), QDate(2026, 9, 7));
        QCOMPARE(statistics.endDate()->date(), QDate(2026, 9, 7));
        child<QPushButton>(&statistics, "startButton")->click();
        const QTableWidget &grid = *statistics.grid();
        // Rows are 0 total, 1 文具, 2 铅笔, 3 复印纸, 4 清洁用品, 5 扫帚, 6 空类别.
        QCOMPARE(column(grid, 0), (QStringList{"所有", "文具", "铅笔", "复印纸", "清洁用品", "扫帚", "空类别"}));
        // Band rows span all 7 columns.
        QCOMPARE(grid.columnSpan(1, 0), 7);
        QCOMPARE(grid.item(1, 0)->background().color(), QColor(192, 220, 192));
        QCOMPARE(grid.item(3, 1)->text(), QStringLiteral("3"));
        // The registered 3 packs at 25.5 give 76.5.
        QCOMPARE(grid.item(3, 2)->text(), QStringLiteral("76.5"));
        QCOMPARE(grid.item(2, 6)->text(), QStringLiteral("1.5")); // 3 × 0.5
        // 铅笔 had no registration in range.
        QCOMPARE(grid.item(2, 1)->text(), QStringLiteral("0"));
        QCOMPARE(grid.item(0, 5)->text(), QStringLiteral("5"));
        // The total stock is 3+0+2=5, and its value is 1.5 + 0 + 2×15 = 31.5.
        QCOMPARE(grid.item(0, 6)->text(), QStringLiteral("31.5"));
        QCOMPARE(grid.item(0, 0)->foreground().color(), QColor(Qt::red));

        // The grid's own preview; printing from it sends the list with its title.
        onNextDialog([](QWidget *dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("gridPrintPreview"));
            child<QPushButton>(dialog, "print")->click();
        });
        child<QToolButton>(&statistics, "printButton")->click();
        const QString printed = desk.printer.calls().constLast().reports.first().plainText();
        QVERIFY2(printed.contains(QStringLiteral("阳光幼儿园物品分类统计表")), qPrintable(printed));
    }
};

// Provides main, which creates the application object and runs every slot of the class.
QTEST_MAIN(TestGoodsWindows)
#include "tst_goodswindows.moc"
