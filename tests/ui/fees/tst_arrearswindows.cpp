// The payment status window, the whole-kindergarten overview and the arrears query with its reminders,
// clicked as a clerk would, offscreen; reminders go to a real SMTP server.
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/fees/ArrearsQueryWindow.h"
#include "ui/fees/KindergartenOverviewWindow.h"
#include "ui/fees/OverviewResultView.h"
#include "ui/fees/PaymentStatusWindow.h"

#include "core/SmtpPeer.h"
#include "core/TestHome.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonObject>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

QString number(int i)
{
    return QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0'));
}

// 中班 with the class 中一班 of `children` children (every child owes 伙食费 and 保育费 for June unless it paid),
// and the empty class 中二班. Today is 20 June 2024; figures count days present.
struct Office
{
    TestHome home;
    Database &db = home.db();
    FixedClock clock{QDateTime(QDate(2024, 6, 20), QTime(9, 30))};
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;

    explicit Office(int children = 6, int paid = 2)
    {
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('中班')"));
        db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('中一班', '中班'), ('中二班', '中班')"));
        // 伙食费 charged every month, 保育费 only from June on.
        db.execute(QStringLiteral(
            "INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12) VALUES "
            "('01', '伙食费', 120000, '月', '全部年级', '是', '是', '是', '是', '是', '是', '是', '是', '是', '是', "
            "'是', '是'), ('02', '保育费', 8000000, '月', '全部年级', '否', '否', '否', '否', '否', '是', '是', '是', "
            "'是', '是', '是', '是')"));
        for (int i = 1; i <= children; ++i) {
            // Every 10th child has no address, child 7 one the server refuses.
            const QString email =
                i % 10 == 0 ? QStringLiteral("  ")
                            : (i == 7 ? QStringLiteral("gone@example.cn") : QStringLiteral("p%1@example.cn").arg(i));
            db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, a4, a5, email, isly) VALUES (?, ?, "
                                      "'中班', '中一班', '01,02', 10, 20, ?, 0)"),
                       {number(i), QStringLiteral("幼儿%1").arg(i), email});
        }
        for (int i = 1; i <= paid; ++i) {
            const QString receiptNumber = QStringLiteral("2024060000%1").arg(i);
            db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, jfy, jfm, djlb) VALUES (?, ?, 10400000, "
                                      "'2024', '6', '1')"),
                       {number(i), receiptNumber});
            db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES (?, '伙食费', "
                                      "2400000, '01', ?, '2024', '6'), (?, '保育费', 8000000, '02', ?, '2024', '6')"),
                       {receiptNumber, number(i), receiptNumber, number(i)});
        }
        settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                   QStringLiteral("阳光幼儿园"));
        settings.save();
        settings.loadSettings();
    }

    void mailAccount(const QString &user, const QString &password, int port)
    {
        settings.setEmailAccount(user, password);
        settings.ini().writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral("127.0.0.1"));
        settings.ini().writeString(QStringLiteral("email"), QStringLiteral("port"), QString::number(port));
        settings.save();
        settings.loadSettings();
    }
};

template <typename T> T *find(QWidget *window, const QString &name)
{
    T *widget = window->findChild<T *>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

void clickNode(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    tree->setCurrentItem(found.first());
    emit tree->itemClicked(found.first(), 0);
}

QStringList column(const QTableWidget *grid, int c)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return texts;
}

} // namespace

class TestArrearsWindows : public QObject
{
    Q_OBJECT

private slots:
    void statusOfAClass()
    {
        Office office;
        PaymentStatusWindow window(office.db, office.settings, office.clock, office.messages);
        window.setMonth(QDate(2024, 6, 1));
        window.show();
        clickNode(window.tree(), QStringLiteral("中一班"));
        const QTableWidget *grid = window.grid();
        QCOMPARE(grid->rowCount(), 7);
        QCOMPARE(column(grid, 5).mid(0, 6),
                 (QStringList{u"已缴"_qs, u"已缴"_qs, u"未缴"_qs, u"未缴"_qs, u"未缴"_qs, u"未缴"_qs}));
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("伙食费:240元;保育费:800元"));
        QCOMPARE(grid->item(2, 3)->text(), QStringLiteral("1040"));
        QCOMPARE(grid->item(2, 1)->foreground().color(), QColor(0xd0, 0, 0));
        QCOMPARE(grid->item(0, 1)->foreground().style(), Qt::NoBrush);
        QCOMPARE(grid->columnSpan(6, 0), 6);
        QCOMPARE(grid->item(6, 0)->text(),
                 QStringLiteral("中一班共计6人，已缴费2人,缴费合计:2080元;未缴费：4人,未缴费合计:4160元。"));

        // A grade node computes nothing; an empty class says so.
        clickNode(window.tree(), QStringLiteral("中班"));
        QCOMPARE(grid->rowCount(), 7);
        QVERIFY(office.messages.messages().isEmpty());
        clickNode(window.tree(), QStringLiteral("中二班"));
        QCOMPARE(office.messages.last().text, QStringLiteral("所选班级下面没有幼儿。"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));
        QCOMPARE(grid->rowCount(), 0);
    }

    // Classes imported while the window was away are there when it is shown again; a class of the same name in
    // another grade is a class of its own, and the class chosen stays chosen.
    void statusTreeIsBuiltAgainWhenShown()
    {
        Office office;
        PaymentStatusWindow window(office.db, office.settings, office.clock, office.messages);
        window.setMonth(QDate(2024, 6, 1));
        window.show();
        clickNode(window.tree(), QStringLiteral("中一班"));
        QCOMPARE(window.tree()->topLevelItemCount(), 1);
        window.hide();
        office.db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班')"));
        office.db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('中一班', '大班')"));
        office.db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, a5, isly) VALUES ('20249999', "
                                         "'大甲', '大班', '中一班', '01', 20, 0)"));
        window.show();
        QCOMPARE(window.tree()->topLevelItemCount(), 2);
        QCOMPARE(window.tree()->currentItem()->parent()->text(0), QStringLiteral("中班"));
        QCOMPARE(window.tree()->currentItem()->text(0), QStringLiteral("中一班"));

        QTreeWidgetItem *other = window.tree()->topLevelItem(1)->child(0);
        window.tree()->setCurrentItem(other);
        emit window.tree()->itemClicked(other, 0);
        QCOMPARE(window.grid()->rowCount(), 2);
        QCOMPARE(window.grid()->item(0, 1)->text(), QStringLiteral("大甲"));
        QVERIFY(window.grid()->item(1, 0)->text().startsWith(QStringLiteral("中一班共计1人")));
    }

    void overviewAndMonthButtons()
    {
        Office office;
        KindergartenOverviewWindow window(
            {office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window.show();
        QVERIFY(find<QRadioButton>(&window, u"monthCheck6"_qs)->isChecked());
        find<QToolButton>(&window, u"overviewButton"_qs)->click();
        QCOMPARE(column(window.grid(), 0), (QStringList{u"在园幼儿6名"_qs, u"    中班6名"_qs,
                                                        u"本月应收总金额6240.0元"_qs, u"    中班6240.0元"_qs}));
        QCOMPARE(window.printTitle(), QStringLiteral("阳光幼儿园(2024年6月)"));
        QCOMPARE(office.db.scalar(u"SELECT count(*) FROM sftemp"_qs).toInt(), 6);

        // Another month recomputes the overview: no childcare in May, meals for April's 10 days.
        find<QRadioButton>(&window, u"monthCheck5"_qs)->click();
        QCOMPARE(window.grid()->item(2, 0)->text(), QStringLiteral("本月应收总金额720.0元"));

        // The payment status inside: a month button recomputes the first class when none is chosen.
        find<QToolButton>(&window, u"paymentStatusButton"_qs)->click();
        QCOMPARE(window.shownView(), 2);
        QCOMPARE(window.printTitle(), QStringLiteral("阳光幼儿园2024年5月份缴费情况"));
        find<QRadioButton>(&window, u"monthCheck6"_qs)->click();
        QCOMPARE(window.paymentStatus()->selectedClass(), QStringLiteral("中一班"));
        QCOMPARE(window.grid()->rowCount(), 7);
        QCOMPARE(window.printTitle(), QStringLiteral("阳光幼儿园2024年6月份中一班缴费情况"));
        find<QRadioButton>(&window, u"monthCheck5"_qs)->click();
        QCOMPARE(column(window.grid(), 5).count(u"未缴"_qs), 6);

        find<QToolButton>(&window, u"backButton"_qs)->click();
        QVERIFY(window.isHidden());
        QCOMPARE(office.db.scalar(u"SELECT count(*) FROM sftemp"_qs).toInt(), 0);
    }

    void arrearsListAndColumnWidths()
    {
        Office office;
        office.settings.setGridColumnWidth(u"grid_qfmx"_qs, 4, 420);
        ArrearsQueryWindow window(
            {office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window.show();
        clickNode(window.tree(), QStringLiteral("中班"));
        const QTableWidget *grid = window.grid();
        QCOMPARE(column(grid, 1), (QStringList{u"幼儿3"_qs, u"幼儿4"_qs, u"幼儿5"_qs, u"幼儿6"_qs}));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("1040元"));
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral(" 伙食费:240元 保育费:800元"));
        QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("p3@example.cn"));
        QVERIFY(grid->isColumnHidden(6));
        QCOMPARE(grid->columnWidth(4), 420);
        window.grid()->horizontalHeader()->resizeSection(2, 77);
        QCOMPARE(Settings(office.home.home()).gridColumnWidth(u"grid_qfmx"_qs, 2, 50), 77);
        QCOMPARE(window.printTitle(), QStringLiteral("阳光幼儿园中班2024年6月欠费明细表"));
    }

    void missingAccount()
    {
        Office office;
        SmtpPeer peer;
        office.mailAccount(u"office@example.cn"_qs, QString(), peer.port());
        ArrearsQueryWindow window(
            {office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window.show();
        clickNode(window.tree(), QStringLiteral("中一班"));
        find<QToolButton>(&window, u"mailButton"_qs)->click();
        QVERIFY(!window.isSending());
        QCOMPARE(office.messages.last().caption, QStringLiteral("错误提示"));
        QCOMPARE(office.messages.last().text, QStringLiteral("没有设置发送邮件帐户密码。"));
        QCOMPARE(column(window.grid(), 5).join(QString()), QString());
        QVERIFY(peer.messages().isEmpty());
    }

    // 200 children owing, every 10th without an address and one address the server refuses.
    void remindersToARealServer()
    {
        Office office(202, 2);
        SmtpPeer peer(SmtpPeer::Login::Required, u"office@example.cn"_qs, u"s3cret"_qs, false, {u"gone@example.cn"_qs});
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        office.mailAccount(u"office@example.cn"_qs, u"s3cret"_qs, peer.port());
        auto window = std::make_unique<ArrearsQueryWindow>(ArrearsQueryWindow::Services{
            office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window->show();
        clickNode(window->tree(), QStringLiteral("中一班"));
        QCOMPARE(window->grid()->rowCount(), 200);
        find<QToolButton>(window.get(), u"mailButton"_qs)->click();
        QVERIFY(window->isSending());
        QVERIFY(!find<QToolButton>(window.get(), u"mailButton"_qs)->isEnabled());
        window->back(); // closing the window does not stop the reminders
        QVERIFY(window->waitForReminders(120000));

        const QTableWidget *grid = window->grid();
        int addressed = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const int child = r + 3;
            const QString result = grid->item(r, 5)->text();
            if (child % 10 == 0) {
                QCOMPARE(result, QStringLiteral("未登记电子邮件地址"));
                QCOMPARE(grid->item(r, 5)->foreground().color(), QColor(0xd0, 0, 0));
            } else if (child == 7) {
                QCOMPARE(result, QStringLiteral("催费邮件发送失败"));
            } else {
                QCOMPARE(result, QStringLiteral("催费邮件发送成功"));
                ++addressed;
            }
        }
        // One box at the end: the counts, then why the failed row failed.
        QCOMPARE(office.messages.last().caption, QStringLiteral("error"));
        QVERIFY(office.messages.last().text.startsWith(
            QStringLiteral("已发送 %1 封，失败 1 封，未登记邮箱 20 人\n\n幼儿7：").arg(addressed)));
        QVERIFY(!office.messages.last().text.contains(u"s3cret"_qs));

        const QList<QJsonObject> received = peer.messages();
        QCOMPARE(received.size(), addressed);
        QSet<QString> recipients;
        for (const QJsonObject &message : received) {
            const QString to = message.value(u"to"_qs).toString();
            recipients.insert(to);
            QCOMPARE(message.value(u"login"_qs).toString(), QStringLiteral("office@example.cn"));
            QCOMPARE(message.value(u"subject"_qs).toString(), QStringLiteral("6月份欠费通知"));
            QCOMPARE(message.value(u"charset"_qs).toString(), QStringLiteral("utf-8"));
            QVERIFY(message.value(u"connection"_qs).toInt() <= 2); // one session, a second after the refusal
        }
        QCOMPARE(recipients.size(), addressed);
        const QJsonObject first = received.first();
        QCOMPARE(first.value(u"to"_qs).toString(), QStringLiteral("p3@example.cn"));
        QCOMPARE(
            first.value(u"body"_qs).toString(),
            QStringLiteral("幼儿3小朋友，你6月份欠费1040元。\r\n欠费明细： 伙食费:240元 保育费:800元\r\n请尽快缴费 "
                           "2024/6/20 9:30:00"));
        QVERIFY(find<QToolButton>(window.get(), u"mailButton"_qs)->isEnabled());
    }

    // A child whose total comes to 0 (no day present in May, so no meals; childcare paid) is no debtor: not listed,
    // not mailed.
    void nobodyAtZeroIsListedOrMailed()
    {
        Office office(4, 0);
        office.db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, a5, email, isly) VALUES "
                                         "('20249000', '零元', '中班', '中一班', '01', 0, 'zero@example.cn', 0)"));
        SmtpPeer peer;
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        office.mailAccount(u"office@example.cn"_qs, u"pw"_qs, peer.port());
        ArrearsQueryWindow window(
            {office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window.resize(1150, 600);
        window.show();
        clickNode(window.tree(), QStringLiteral("中一班"));
        QCOMPARE(column(window.grid(), 1), (QStringList{u"幼儿1"_qs, u"幼儿2"_qs, u"幼儿3"_qs, u"幼儿4"_qs}));
        find<QToolButton>(&window, u"mailButton"_qs)->click();
        QVERIFY(window.waitForReminders(60000));
        QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));
        QCOMPARE(office.messages.last().text, QStringLiteral("已发送 4 封，失败 0 封，未登记邮箱 0 人"));
        QSet<QString> recipients;
        for (const QJsonObject &message : peer.messages()) {
            recipients.insert(message.value(u"to"_qs).toString());
            QVERIFY(!message.value(u"body"_qs).toString().contains(QStringLiteral("欠费0元")));
        }
        QCOMPARE(recipients,
                 (QSet<QString>{u"p1@example.cn"_qs, u"p2@example.cn"_qs, u"p3@example.cn"_qs, u"p4@example.cn"_qs}));
    }

    // At 1366x768 the arrears window gets some 1150 pixels beside the navigation: the outcome column is in view
    // without scrolling, whatever the detail holds.
    void resultColumnStaysInView()
    {
        Office office(3, 0);
        office.db.execute(
            QStringLiteral("UPDATE sfxm SET sfxm='伙食费（含早点、午餐、午点及节日加餐）' WHERE sfbm='01'"));
        ArrearsQueryWindow window(
            {office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window.resize(1150, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickNode(window.tree(), QStringLiteral("中一班"));
        const QTableWidget *grid = window.grid();
        QVERIFY(grid->columnWidth(5) >= grid->horizontalHeader()->sectionSizeHint(5));
        QVERIFY2(grid->columnViewportPosition(5) + grid->columnWidth(5) <= grid->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3")
                                .arg(grid->columnViewportPosition(5))
                                .arg(grid->columnWidth(5))
                                .arg(grid->viewport()->width())));
    }

    // Destroying the window (the program ends) stops the reminders after the message on the wire; nothing is
    // sent twice and nothing is written into a grid that is gone.
    void endingWhileSending()
    {
        Office office(60, 0);
        SmtpPeer peer;
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        office.mailAccount(u"office@example.cn"_qs, u"pw"_qs, peer.port());
        auto window = std::make_unique<ArrearsQueryWindow>(ArrearsQueryWindow::Services{
            office.db, office.settings, office.clock, office.messages, office.files, office.printer});
        window->show();
        clickNode(window->tree(), QStringLiteral("中一班"));
        find<QToolButton>(window.get(), u"mailButton"_qs)->click();
        QVERIFY(window->isSending());
        window.reset();
        QCoreApplication::processEvents();
        QTest::qWait(200);
        const QList<QJsonObject> received = peer.messages();
        QSet<QString> recipients;
        for (const QJsonObject &message : received)
            recipients.insert(message.value(u"to"_qs).toString());
        QCOMPARE(recipients.size(), received.size());
        QVERIFY(received.size() < 54);
    }
};

QTEST_MAIN(TestArrearsWindows)
#include "tst_arrearswindows.moc"
