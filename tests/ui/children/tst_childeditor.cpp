/*
 * Exercises ChildEditor in its three modes as passed here: 1 adds a new child, 2 edits a stored
 * one, 3 only shows one. Office seeds two grades, three classes and six charge items, and builds
 * editors whose initials function returns "PY" plus the name's first character, so stored initials
 * are predictable. The tests cover the order of required-field checks, which charge items are
 * linked, the numbering and reset loop after adding, ID-number parsing, DateBox parsing of typed
 * dates, opening balances and Enter navigation. Writes are checked through the database, often
 * with a statement observer.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/fees/OpeningBalanceStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/children/ChildEditor.h"
#include "ui/children/DateBox.h"
#include "ui/children/DiscountBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace {

// A kindergarten with two grades, their classes and five charge items:
// three for 大班 and two for every grade, one code appearing twice.
struct Office
{
    // Declared before store, so home.db() exists when the store is constructed.
    TestHome home;
    FixedClock clock{QDate(2026, 9, 1)};
    ChildStore store{home.db()};
    RecordingMessageService messages;
    RecordingFileDialogService files;

    Office()
    {
        Database &db = home.db();
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班'), ('小班')"));
        db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('大班', '大一班'), ('大班', '大二班'), "
                                  "('小班', '小一班')"));
        // For a 大班 child the grid shows five rows, 01, 02, 03, 05 and 06; 04 belongs to 小班.
        db.execute(
            QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj) VALUES "
                           "('01', '保育费', 8000000, '月', '大班'), ('02', '伙食费', 3000000, '月', '全部年级'), "
                           "('03', '大班教材费', 1000000, '学期', '大班'), ('04', '小班费', 1, '月', '小班'), "
                           "('05', '校车费', 500000, '月', '大班'), ('06', '保险费', 1000000, '学期', '全部年级')"));
    }

    // The editor is shown so visibility, focus and Enter handling behave as in use; childNumber is
    // needed for modes 2 and 3.
    std::unique_ptr<ChildEditor> editor(int mode, const QString &childNumber = {})
    {
        auto window = std::make_unique<ChildEditor>(
            store, messages, files, clock,
            [](const QString &name) -> QString { return QStringLiteral("PY") + name.left(1); }, mode, childNumber);
        window->show();
        return window;
    }
};

// qFatal stops the run when an objectName is missing, instead of a null pointer crashing a later
// line.
template <typename T> T *find(QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Fills every required field of a new child of 大班/大一班.
void fillRequired(QWidget *w, const QString &name)
{
    find<QLineEdit>(w, "childName")->setText(name);
    find<DateBox>(w, "birthDate")->setDate(QDate(2021, 5, 6));
    find<QComboBox>(w, "gradeName")->setCurrentText(QStringLiteral("大班"));
    find<QComboBox>(w, "className")->setCurrentText(QStringLiteral("大一班"));
    find<QLineEdit>(w, "parentName")->setText(QStringLiteral("家长"));
    find<QLineEdit>(w, "phone")->setText(QStringLiteral("13800000000"));
}

// Column 6 of the charge item grid holds the tick.
void tick(QWidget *w, int row, bool ticked)
{
    find<QTableWidget>(w, "chargeItemGrid")->item(row, 6)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

int childCount(Database &db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt();
}

} // namespace

class TestChildEditor : public QObject
{
    Q_OBJECT

private slots:
    void validatesInOrder_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("name") << QStringLiteral("childName") << QStringLiteral("幼儿姓名不能为空！")
                              << QStringLiteral("childName");
        // No focus check for the birth date: the row's focus column is empty.
        QTest::newRow("birth date") << QStringLiteral("birthDate") << QStringLiteral("幼儿生日不能为空！") << QString();
        QTest::newRow("grade") << QStringLiteral("gradeName") << QStringLiteral("幼儿所在年级不能为空！")
                               << QStringLiteral("gradeName");
        QTest::newRow("class") << QStringLiteral("className") << QStringLiteral("幼儿所在班级不能为空！")
                               << QStringLiteral("className");
        QTest::newRow("parent") << QStringLiteral("parentName") << QStringLiteral("幼儿家长姓名不能为空！")
                                << QStringLiteral("parentName");
        QTest::newRow("phone") << QStringLiteral("phone") << QStringLiteral("幼儿家长联系电话不能为空！")
                               << QStringLiteral("phone");
    }
    void validatesInOrder()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Office office;
        auto w = office.editor(1);
        QApplication::setActiveWindow(w.get());
        fillRequired(w.get(), QStringLiteral("张小明"));
        // Blank a field and every later one: the first message is the field's own.
        const QStringList order{QStringLiteral("childName"), QStringLiteral("birthDate"),  QStringLiteral("gradeName"),
                                QStringLiteral("className"), QStringLiteral("parentName"), QStringLiteral("phone")};
        // Blanks the named field and every one after it, so earlier fields stay valid and the
        // first failure must be the named one; e.g. "className" blanks className, parentName and
        // phone, and expects the class message. Spaces check that text is trimmed.
        for (qsizetype i = order.indexOf(emptied); i < order.size(); ++i) {
            const QString name = order.at(i);
            if (name == QStringLiteral("birthDate"))
                find<DateBox>(w.get(), "birthDate")->clearDate();
            else if (name == QStringLiteral("gradeName") || name == QStringLiteral("className"))
                w->findChild<QComboBox *>(name)->setCurrentIndex(-1);
            else
                w->findChild<QLineEdit *>(name)->setText(QStringLiteral("   "));
        }
        // Focus is moved away first, so the focus check proves the failed save moved it to the bad
        // field.
        find<QLineEdit>(w.get(), "nativePlace")->setFocus();
        QVERIFY(!w->save());
        // Exactly one message: validation stops at the first failure.
        QCOMPARE(office.messages.texts(), QStringList{message});
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));
        if (!focus.isEmpty())
            QCOMPARE(QApplication::focusWidget(), w->findChild<QWidget *>(focus));
        QCOMPARE(childCount(office.home.db()), 0);
    }

    void linksTheTickedItemsInGridOrder_data()
    {
        QTest::addColumn<QList<int>>("unticked");
        QTest::addColumn<QString>("linkedItemCodes");
        QTest::newRow("all five") << QList<int>{} << QStringLiteral("01,02,03,05,06");
        // Rows index the grid's 01, 02, 03, 05, 06, so unticking rows 1 and 3 drops 02 and 05,
        // leaving "01,03,06".
        QTest::newRow("some unticked") << QList<int>{1, 3} << QStringLiteral("01,03,06");
        // Nothing ticked stores an empty string, not NULL, as the isNull check below requires.
        QTest::newRow("none ticked") << QList<int>{0, 1, 2, 3, 4} << QString();
    }
    void linksTheTickedItemsInGridOrder()
    {
        QFETCH(QList<int>, unticked);
        QFETCH(QString, linkedItemCodes);
        Office office;
        auto w = office.editor(1);
        fillRequired(w.get(), QStringLiteral("张小明"));
        QTableWidget *grid = find<QTableWidget>(w.get(), "chargeItemGrid");
        QCOMPARE(grid->rowCount(), 5);
        // Column 0 numbers rows from 1, and column 3 shows 8000000 as "800".
        QCOMPARE(grid->item(4, 0)->text(), QStringLiteral("5"));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("800"));
        for (int row : unticked)
            tick(w.get(), row, false);
        QVERIFY(w->save());
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("新增幼儿保存成功！")});
        const QVariant stored = office.home.db().scalar(QStringLiteral("SELECT sfgl FROM yeda"));
        QVERIFY(!stored.isNull());
        QCOMPARE(stored.toString(), linkedItemCodes);
    }

    void aCodeTwiceIsLinkedOnce()
    {
        Office office;
        // A second item with code 01, offered to every grade, adds a sixth grid row.
        office.home.db().execute(QStringLiteral(
            "INSERT INTO sfxm (sfbm, sfxm, sfje, yybj) VALUES ('01', '保育费(新)', 9000000, '全部年级')"));
        auto w = office.editor(1);
        fillRequired(w.get(), QStringLiteral("张小明"));
        QCOMPARE(find<QTableWidget>(w.get(), "chargeItemGrid")->rowCount(), 6);
        // The code still appears once in the linked list.
        QCOMPARE(w->linkedItems(), QStringLiteral("01,02,03,05,06"));
    }

    void addingLoopsWithTheNextNumberAndKeepsTheClass()
    {
        Office office;
        // A leaver numbered 20260007 still counts, so the proposed number is 20260008.
        office.home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, isly) VALUES ('20260007', '已离园', 1)"));
        auto w = office.editor(1);
        QCOMPARE(find<QLineEdit>(w.get(), "childNumber")->text(), QStringLiteral("20260008"));
        // The name with a quote and SQL text is stored verbatim and yeda survives, showing the
        // value goes into the SQL as data.
        fillRequired(w.get(), QStringLiteral("'; drop table yeda; --"));
        find<QRadioButton>(w.get(), "boyButton")->setChecked(true);
        find<QRadioButton>(w.get(), "insuredNo")->setChecked(true);
        find<QLineEdit>(w.get(), "address")->setText(QStringLiteral("100% \"幸福\" 路"));
        find<DiscountBox>(w.get(), "nurseryDiscount")->setValue(5.8);
        QImage photo(90, 120, QImage::Format_RGB32);
        photo.fill(Qt::green);
        w->setPhoto(photo);
        QVERIFY(w->save());

        const ChildRecord stored = *office.store.find(QStringLiteral("20260008"));
        QCOMPARE(stored.childName, QStringLiteral("'; drop table yeda; --"));
        // The initials come from the Office lambda: "PY" plus the name's first character, a quote.
        QCOMPARE(stored.initials, QStringLiteral("PY'"));
        QCOMPARE(stored.address, QStringLiteral("100% \"幸福\" 路"));
        QCOMPARE(stored.sex, QStringLiteral("男"));
        QCOMPARE(stored.insured, QStringLiteral("否"));
        QCOMPARE(stored.birthDate, QStringLiteral("2021-05-06"));
        // A blank enrolment date is stored as an empty string.
        QCOMPARE(stored.enrolmentDate, QString());
        QCOMPARE(stored.nurseryDiscount, 5.8);
        // The photo is stored as JPEG, which begins with the FF D8 start-of-image marker.
        QVERIFY(stored.photo.startsWith("\xFF\xD8"));

        // Ready for the next child of the same class.
        QCOMPARE(find<QLineEdit>(w.get(), "childNumber")->text(), QStringLiteral("20260009"));
        QCOMPARE(find<QLineEdit>(w.get(), "childName")->text(), QString());
        QVERIFY(find<DateBox>(w.get(), "birthDate")->isBlank());
        QCOMPARE(find<QComboBox>(w.get(), "gradeName")->currentText(), QStringLiteral("大班"));
        QCOMPARE(find<QComboBox>(w.get(), "className")->currentText(), QStringLiteral("大一班"));
        QVERIFY(find<QRadioButton>(w.get(), "boyButton")->isChecked());
        QVERIFY(find<QRadioButton>(w.get(), "insuredNo")->isChecked());
        QCOMPARE(find<DiscountBox>(w.get(), "nurseryDiscount")->plainText(), QStringLiteral("0"));
        QVERIFY(w->photoJpeg().isEmpty());
        QVERIFY(w->isVisible());

        fillRequired(w.get(), QStringLiteral("第二个"));
        QVERIFY(w->save());
        // The earlier photo is not carried over to the second child.
        QVERIFY(office.store.find(QStringLiteral("20260009"))->photo.isEmpty());
    }

    void identityNumberFillsBirthDateAndSex_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<bool>("boy");
        QTest::newRow("17 characters") << QStringLiteral("11010120150304123") << QString() << false;
        // Characters 7 to 14 give 20150304, and the 17th, 3, is odd, so boy; in the next row it is
        // 4, even, so girl. 17 characters fill nothing.
        QTest::newRow("18, odd") << QStringLiteral("110101201503041234") << QStringLiteral("2015-03-04") << true;
        QTest::newRow("18, even") << QStringLiteral("110101201503041244") << QStringLiteral("2015-03-04") << false;
    }
    void identityNumberFillsBirthDateAndSex()
    {
        QFETCH(QString, number);
        QFETCH(QString, birth);
        QFETCH(bool, boy);
        Office office;
        auto w = office.editor(1);
        QLineEdit *id = find<QLineEdit>(w.get(), "identityNumber");
        id->setText(number);
        // The date and sex are filled when editing finishes, so the signal is emitted by hand.
        emit id->editingFinished();
        QCOMPARE(find<DateBox>(w.get(), "birthDate")->dateText(), birth);
        QCOMPARE(find<QRadioButton>(w.get(), "boyButton")->isChecked(), boy);
        // The box keeps at most 18 characters; these inputs are short enough to stay as typed.
        QCOMPARE(id->text(), number.left(18));
    }

    // The forms a clerk types are taken and written as yyyy-MM-dd when the box is left; anything else stays
    // as typed, marked red.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        // Each readable form is rewritten to 2023-06-01 when focus leaves the box.
        QTest::addColumn<QString>("shown"); // empty: unreadable
        const QString june = QStringLiteral("2023-06-01");
        for (const char *form :
             {"2023-06-01", "2023-6-1", "2023/6/1", "2023.6.1", "20230601", "2023年6月1日", " 2023/06/01 "})
            QTest::newRow(form) << QString::fromUtf8(form) << june;
        QTest::newRow("leap day") << QStringLiteral("2024.2.29") << QStringLiteral("2024-02-29");
        // Unreadable: month 13, 30 February, mixed separators, a two-digit year, a missing day,
        // words, trailing text and year 0023.
        for (const char *form :
             {"2023-13-01", "2023-02-30", "2023/6-1", "230601", "2023-06", "明天", "2023-6-1x", "0023-06-01"})
            QTest::newRow(form) << QString::fromUtf8(form) << QString();
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // A second line edit gives the box somewhere to send focus, since leaving the box is what
        // triggers parsing.
        QWidget host;
        auto *box = new DateBox(&host);
        auto *next = new QLineEdit(&host);
        host.show();
        QApplication::setActiveWindow(&host);
        box->setFocus();
        box->insert(typed); // as typed (keyClicks takes only Latin-1)
        next->setFocus();
        // Readable text is replaced by the yyyy-MM-dd form; unreadable text stays as typed, with
        // dateText empty and the unreadable property set.
        QCOMPARE(box->text(), shown.isEmpty() ? typed : shown);
        QCOMPARE(box->dateText(), shown);
        QCOMPARE(box->isReadable(), !shown.isEmpty());
        QCOMPARE(box->property("unreadable").toBool(), shown.isEmpty());
    }

    // An unreadable date is refused at save with the field's name; a typed or picked date is stored.
    void datesAreCheckedAtSave()
    {
        Office office;
        auto w = office.editor(1);
        fillRequired(w.get(), QStringLiteral("张小明"));
        DateBox *birth = find<DateBox>(w.get(), "birthDate");
        DateBox *enrolment = find<DateBox>(w.get(), "enrolmentDate");
        // 30 February is refused at save and names the birth date field.
        birth->setText(QStringLiteral("2021-02-30"));
        QVERIFY(!w->save());
        // With the birth date now readable, the unreadable enrolment date produces the second
        // message.
        enrolment->setText(QStringLiteral("九月一日"));
        birth->setText(QStringLiteral("2021/5/6"));
        QVERIFY(!w->save());
        QCOMPARE(office.messages.texts(),
                 (QStringList{QStringLiteral("“出生年月”不是有效的日期，请按 2023-06-01 的样式输入。"),
                              QStringLiteral("“入园时间”不是有效的日期，请按 2023-06-01 的样式输入。")}));
        QCOMPARE(childCount(office.home.db()), 0);

        // The calendar is still there.
        enrolment->showCalendar();
        QVERIFY(enrolment->calendar()->isVisible());
        // Clicking a calendar date writes it into the box in yyyy-MM-dd form, which save then
        // accepts.
        emit enrolment->calendar()->clicked(QDate(2026, 9, 1));
        QCOMPARE(enrolment->text(), QStringLiteral("2026-09-01"));
        QVERIFY(w->save());
        const ChildRecord stored = office.store.find(QStringLiteral("20260001")).value();
        QCOMPARE(stored.birthDate, QStringLiteral("2021-05-06"));
        QCOMPARE(stored.enrolmentDate, QStringLiteral("2026-09-01"));
    }

    void editingShowsAndUpdatesOneChild()
    {
        Office office;
        office.home.db().execute(QStringLiteral(
            "INSERT INTO yeda (xh, xm, xb, csny, nj, bj, mq, sj, sfgl, dzf, zkl) VALUES "
            "('20260001', '王芳', '未知', '2020-01-02', '大班', '大二班', '王父', '139', '02,05', '否', 7.5)"));
        auto w = office.editor(2, QStringLiteral("20260001"));
        QCOMPARE(find<QLineEdit>(w.get(), "childName")->text(), QStringLiteral("王芳"));
        // A sex other than 男 loads as the girl button and is saved as 女.
        QVERIFY(find<QRadioButton>(w.get(), "girlButton")->isChecked());
        QVERIFY(find<QRadioButton>(w.get(), "onlyChildNo")->isChecked());
        QCOMPARE(find<QComboBox>(w.get(), "className")->currentText(), QStringLiteral("大二班"));
        QCOMPARE(find<DiscountBox>(w.get(), "nurseryDiscount")->text(), QStringLiteral("7.5"));
        QCOMPARE(w->linkedItems(), QStringLiteral("02,05"));

        QVERIFY(w->save());
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("幼儿信息更新保存成功！")});
        // In edit mode a successful save also accepts the dialog.
        QCOMPARE(w->result(), int(QDialog::Accepted));
        const ChildRecord stored = *office.store.find(QStringLiteral("20260001"));
        QCOMPARE(stored.sex, QStringLiteral("女"));
        QCOMPARE(stored.linkedItemCodes, QStringLiteral("02,05"));
        QCOMPARE(stored.nurseryDiscount, 7.5);
    }

    // 期初欠费 in the child's record: typed, refused when it is no amount, corrected, and read-only once a receipt
    // collected it.
    void broughtForwardIsKeptWithTheRecord()
    {
        Office office;
        office.home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, xb, csny, nj, bj, mq, sj, isly) VALUES "
                                                "('20260001', '王芳', '女', '2020-01-02', '大班', '大二班', '王父', "
                                                "'139', 0)"));
        OpeningBalanceStore balances(office.home.db());
        auto w = office.editor(2, QStringLiteral("20260001"));
        auto *amount = find<QLineEdit>(w.get(), "openingBalanceAmount");
        // The amount field stays hidden until setOpeningBalances supplies the store.
        QVERIFY(!amount->isVisible()); // an editor without the arrears store shows nothing of them
        w->setOpeningBalances(balances);
        QVERIFY(amount->isVisible());
        QCOMPARE(amount->text(), QString());

        amount->setText(QStringLiteral("八百"));
        // A value Money cannot parse refuses the whole save and stores no balance.
        QVERIFY(!w->save());
        QCOMPARE(office.messages.last().text, QStringLiteral("期初欠费金额“八百”不是有效的金额。"));
        QVERIFY(!balances.balanceOf(QStringLiteral("20260001")));

        amount->setText(QStringLiteral("800.5"));
        find<QLineEdit>(w.get(), "openingBalanceNote")->setText(QStringLiteral("2026年春季保育费"));
        QVERIFY(w->save());
        QCOMPARE(balances.balanceOf(QStringLiteral("20260001"))->amount, *Money::parse(u"800.5"));
        QCOMPARE(balances.balanceOf(QStringLiteral("20260001"))->note, QStringLiteral("2026年春季保育费"));

        // Collected: shown, but no longer changed here.
        office.home.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES "
                                                "('20260900001', '期初欠费', ?, 'qcqf', '20260001', '2026', '')"),
                                 {Money::parse(u"800.5")->units()});
        auto again = office.editor(2, QStringLiteral("20260001"));
        again->setOpeningBalances(balances);
        // Once collected, the amount is read-only and the label names the receipt number.
        QVERIFY(find<QLineEdit>(again.get(), "openingBalanceAmount")->isReadOnly());
        QCOMPARE(find<QLabel>(again.get(), "openingBalanceState")->text(),
                 QStringLiteral("已收清（小票号20260900001）"));
        // Saving still succeeds and leaves the collected amount as it was.
        QVERIFY(again->save());
        QCOMPARE(balances.balanceOf(QStringLiteral("20260001"))->amount, *Money::parse(u"800.5"));
    }

    void aMissingChildIsReportedAndCannotBeSaved()
    {
        Office office;
        // Opening for an unknown number reports it at once; the later save fails with the update
        // message and the window stays open.
        auto w = office.editor(2, QStringLiteral("20269999"));
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("查无幼儿信息！")});
        fillRequired(w.get(), QStringLiteral("某某"));
        QVERIFY(!w->save());
        QCOMPARE(office.messages.last().text, QStringLiteral("幼儿信息更新保存失败！"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));
        QVERIFY(w->isVisible());
    }

    void viewModeShowsLinkedItemsOnlyAndWritesNothing()
    {
        Office office;
        office.home.db().execute(
            QStringLiteral("INSERT INTO yeda (xh, xm, csny, nj, bj, mq, sj, sfgl) VALUES "
                           "('20260001', '王芳', '2020-01-02', '大班', '大二班', '王父', '139', '02,05')"));
        auto w = office.editor(3, QStringLiteral("20260001"));
        QTableWidget *grid = find<QTableWidget>(w.get(), "chargeItemGrid");
        // Only rows of linked codes stay visible, and no tick cell is user-checkable.
        QStringList visible;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (!grid->isRowHidden(row))
                visible << grid->item(row, 1)->text();
            QVERIFY(!(grid->item(row, 6)->flags() & Qt::ItemIsUserCheckable));
        }
        QCOMPARE(visible, (QStringList{QStringLiteral("02"), QStringLiteral("05")}));
        QVERIFY(!find<QPushButton>(w.get(), "saveButton")->isEnabled());
        QVERIFY(find<QLineEdit>(w.get(), "childName")->isReadOnly());
        QVERIFY(!find<QComboBox>(w.get(), "gradeName")->isEnabled());

        QStringList writes;
        // Records every statement that is not a SELECT, so any write attempt shows up.
        office.home.db().setStatementObserver([&writes](const QString &sql) {
            if (!sql.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
                writes << sql;
        });
        // save() refuses, and Return in the discount box, which saves in other modes, writes
        // nothing and shows no message.
        QVERIFY(!w->save());
        QTest::keyClick(find<DiscountBox>(w.get(), "nurseryDiscount"), Qt::Key_Return);
        QCOMPARE(writes, QStringList());
        QCOMPARE(office.messages.texts(), QStringList());
    }

    void enterMovesThroughTheFieldsAndSavesFromTheDiscount()
    {
        Office office;
        auto w = office.editor(1);
        QApplication::setActiveWindow(w.get());
        fillRequired(w.get(), QStringLiteral("张小明"));
        const QStringList order{QStringLiteral("childName"),
                                QStringLiteral("childNumber"),
                                QStringLiteral("identityNumber"),
                                QStringLiteral("nativePlace"),
                                QStringLiteral("parentName"),
                                QStringLiteral("address"),
                                QStringLiteral("parentIdentityNumber"),
                                QStringLiteral("parentEmployer"),
                                QStringLiteral("phone"),
                                QStringLiteral("email"),
                                QStringLiteral("cardNumber"),
                                QStringLiteral("remark1"),
                                QStringLiteral("remark2"),
                                QStringLiteral("nurseryDiscount")};
        find<QLineEdit>(w.get(), "childName")->setFocus();
        // Each Return must move focus to the next field in order; the focus may be the named
        // widget or a child of it, as in composite boxes.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QWidget *expected = w->findChild<QWidget *>(order.at(i));
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus == expected || (focus && focus->parentWidget() == expected), qPrintable(order.at(i)));
        }
        // Return in the discount box, the last field, saves the new child.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("新增幼儿保存成功！")});
        QCOMPARE(childCount(office.home.db()), 1);
    }
};

QTEST_MAIN(TestChildEditor)
#include "tst_childeditor.moc"
