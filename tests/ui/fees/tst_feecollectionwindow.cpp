/*
 * Drives the fee collection window end to end against a real database in a temporary home. Each
 * test builds a Desk, which writes settings, inserts two children and five fee items, fixes the
 * clock at 20 May 2024 and opens the window searched on the initials "wxm". Message boxes,
 * printing, speech and mail go to recording fakes. A test therefore scripts the answer to the next
 * question, clicks or types into controls found by object name, and then checks the recorded
 * texts, the rows in jfjl and jflsb, the print count and the money boxes. Spoken clips and sent
 * mail are collected in mutex-guarded logs, which the test reads only after waiting for the
 * announcer or the mail to finish.
 */
#include "ui/fees/FeeCollectionWindow.h"

#include "core/audio/ClipPlayer.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/fees/PaymentMethod.h"
#include "core/fees/SpokenAmount.h"
#include "core/security/PasswordHash.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/fees/MoneyBox.h"

#include "core/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <mutex>

namespace {

// What the voice would have said, clip by clip.
struct Spoken
{
    // Taken both by RecordingPlayer when it appends and by spokenSounds before it copies the list.
    std::mutex mutex;
    // Clip names, in the order play received them.
    QStringList sounds;
};

// Clip player that plays nothing and only records each clip name into the shared Spoken log; the
// function argument passed to play is ignored.
class RecordingPlayer final : public ClipPlayer
{
public:
    // Shares ownership of the log with the Desk that reads it, so the log lives as long as either
    // holder.
    explicit RecordingPlayer(std::shared_ptr<Spoken> spoken)
        : m_spoken(std::move(spoken))
    {}
    // Records instead of playing, so a test can compare the spoken clips against
    // SpokenAmount::announcement without any audio.
    void play(const QString &name, const std::function<bool()> &) override
    {
        const std::lock_guard lock(m_spoken->mutex);
        m_spoken->sounds.append(name);
    }

private:
    std::shared_ptr<Spoken> m_spoken;
};

// Mail that never leaves the test: the message is kept, the answer is scripted.
struct MailLog
{
    // Guards sent and error between the mailer and the test, which locks it before checking what
    // was sent.
    std::mutex mutex;
    // Every message handed to send, kept whole so the test can check address, subject and body.
    QList<MailMessage> sent;
    // Scripted result returned by every send; the mail test sets it per row before paying.
    QString error;
};

// Mailer whose send stores the message and answers with the scripted error instead of contacting a
// server; it is built with a default MailServer since no server is reached.
class FakeMailer final : public Mailer
{
public:
    explicit FakeMailer(std::shared_ptr<MailLog> log)
        : Mailer(MailServer{})
        , m_log(std::move(log))
    {}
    QString send(const MailMessage &message) override
    {
        const std::lock_guard lock(m_log->mutex);
        m_log->sent.append(message);
        return m_log->error;
    }

private:
    std::shared_ptr<MailLog> m_log;
};

// Number of 王小明, the child whose sheet the Desk opens; its last four digits also become the
// child's kqcode.
const QString child = QStringLiteral("20240001");

// A kindergarten on 20 May 2024 counting absences: 王小明 of 小班, enrolled in March, linked to the meal fee
// (12 a day), the meal refund (9 a day) and childcare (800); absent 4 days in April. Nothing paid yet.
struct Desk
{
    // Temporary home holding the settings file and the database that the window writes receipts
    // to.
    TestHome home;
    // Fixed at 10:00 on 20 May 2024, so the sheet shows May, arrears run from March and receipts
    // are dated 2024-05-20.
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(10, 0))};
    Settings settings{home.home()};
    // Filled in by the constructor with a user name, the permissions passed in and a verifier for
    // the password "pw".
    Session session;
    // Records each message shown, with caption and default button; scriptAnswer sets the reply
    // given to questions.
    RecordingMessageService messages;
    RecordingReportPrinter printer;
    // Shared with each RecordingPlayer the window creates, so clips spoken on the announcer's side
    // land where spokenSounds reads them.
    std::shared_ptr<Spoken> spoken = std::make_shared<Spoken>();
    std::shared_ptr<MailLog> mails = std::make_shared<MailLog>();
    // Declared last, so it is built after, and destroyed before, the services it holds references
    // to.
    std::unique_ptr<FeeCollectionWindow> window;

    // Builds the full desk; the permissions end up in the session, which the delete and
    // not-charged actions check before asking for the identity re-check.
    explicit Desk(const QStringList &permissions = {})
    {
        // The values are written, saved to disk and then loaded again, so the window reads them as
        // it would from a real settings file.
        IniFile &ini = settings.ini();
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false);
        ini.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), true);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("2"), 20);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 22);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("4"), 20);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("5"), 22);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("type"), 1);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values1"), 5);
        settings.save();
        settings.loadSettings();

        Database &db = home.db();
        // Every child gets the same grade, class, parent, phone, linked items 01 to 03, a4 of 4
        // and an enrolment date of 1 March 2024; only number, name, initials and email vary, and
        // the kqcode is the number's last four digits, e.g. "0001".
        const auto addChild = [&db](const QString &childNumber, const QString &childName, const QString &initials,
                                    const QString &email) {
            db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, nj, bj, mq, sj, sfgl, a4, rysj, email, kqcode) "
                                      "VALUES (?, ?, ?, '小班', '小一班', '王大', '13900000000', '01,02,03', 4, "
                                      "'2024-03-01', ?, ?)"),
                       {childNumber, childName, initials, email, childNumber.right(4)});
        };
        addChild(child, QStringLiteral("王小明"), QStringLiteral("wxm"), QStringLiteral("wang@example.cn"));
        // Initials "wx" are a prefix of "wxm", so a search for "wx" finds both children while
        // "wxm" finds only the first; this child has no email.
        addChild(QStringLiteral("20240002"), QStringLiteral("王晓"), QStringLiteral("wx"), QString());
        // Amounts are whole yuan converted to Money units, the form kept in sfje and the form the
        // tests compare against.
        const auto addItem = [&db](const QString &code, const QString &name, int amount) {
            db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, "
                                      "a8, a9, a10, a11, a12) VALUES (?, ?, ?, '月', '全部年级', '是', '是', '是', "
                                      "'是', '是', '是', '是', '是', '是', '是', '是', '是')"),
                       {code, name, Money::fromYuan(amount).units()});
        };
        addItem(QStringLiteral("01"), QStringLiteral("伙食费"), 12);
        addItem(QStringLiteral("02"), QStringLiteral("伙食退费"), 9);
        addItem(QStringLiteral("03"), QStringLiteral("保育费"), 800);
        // Item 04 costs 0 and is the one line whose amount can be edited; item 05 is not linked to
        // the child, so it starts unticked.
        addItem(QStringLiteral("04"), QStringLiteral("其它费用"), 0);
        addItem(QStringLiteral("05"), QStringLiteral("校服费"), 150);

        session.userName = QStringLiteral("clerk");
        session.permissions = permissions;
        // Hash of "pw", the password that answerReCheck types to pass the identity re-check.
        session.setVerifier(PasswordHash::hash(QStringLiteral("pw")));

        // The shared pointers are copied into the lambdas by value, so each player or mailer the
        // factories make writes into the very logs this Desk reads.
        auto spokenLog = spoken;
        auto mailLog = mails;
        window = std::make_unique<FeeCollectionWindow>(
            FeeCollectionWindow::Services{home.db(), settings, clock, session, messages, printer, nullptr,
                                          [spokenLog] { return std::make_unique<RecordingPlayer>(spokenLog); },
                                          [mailLog](const MailServer &) {
                                              return std::make_unique<FakeMailer>(mailLog);
                                          }});
        // A fixed 1280×720 size gives the grids and cell widgets real geometry for the mouse
        // clicks and position checks.
        window->resize(1280, 720);
        window->show();
        // Typing the initials runs the quick search, which selects 王小明 and fills May's detail,
        // receipts and arrears before any test starts.
        find<QLineEdit>("searchEdit")->setText(QStringLiteral("wxm"));
    }
    // Releases the window first, while every service it was given is still alive.
    ~Desk() { window.reset(); }

    // Looks a control up by object name anywhere under the window; a missing name stops the whole
    // run with qFatal rather than failing one test.
    template <typename T> T *find(const char *name) const
    {
        T *widget = window->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QTableWidget *detail() const { return find<QTableWidget>("detailGrid"); }
    // Reads a MoneyBox's value as Money, so amounts compare exactly, cents included.
    Money box(const char *name) const { return find<MoneyBox>(name)->value(); }
    // Focuses the cash box and selects all of it before typing, so the new text replaces what was
    // there.
    void typeCash(const QString &text)
    {
        MoneyBox *cash = find<MoneyBox>("cashBox");
        cash->setFocus();
        cash->selectAll();
        QTest::keyClicks(cash, text);
    }
    // The detail grid's lines as "item amount ✓", in grid order.
    QStringList lines() const
    {
        QStringList result;
        // Column 1 holds "code|name", column 3 the amount as shown and column 4 the tick; e.g. the
        // meal line reads "01|伙食费 264 ✓".
        for (int row = 0; row < detail()->rowCount(); ++row)
            result.append(detail()->item(row, 1)->text() + u' ' + detail()->item(row, 3)->text() +
                          (detail()->item(row, 4)->checkState() == Qt::Checked ? QStringLiteral(" ✓") : QString()));
        return result;
    }
    // Returns the row whose text starts with the code and "|", or -1; lines move when ticked, so
    // tests look rows up by code instead of keeping indexes.
    int rowOf(const QString &code) const
    {
        for (int row = 0; row < detail()->rowCount(); ++row)
            if (detail()->item(row, 1)->text().startsWith(code + u'|'))
                return row;
        return -1;
    }
    // Month labels from column 0 of the arrears grid, or an empty list while its group box is
    // hidden, so hidden and empty read alike.
    QStringList arrears() const
    {
        if (find<QGroupBox>("arrearsBox")->isHidden())
            return {};
        QStringList months;
        auto *grid = find<QTableWidget>("arrearsGrid");
        for (int row = 0; row < grid->rowCount(); ++row)
            months.append(grid->item(row, 0)->text());
        return months;
    }
    int receiptRows() const { return find<QTableWidget>("receiptsGrid")->rowCount(); }
    QList<QSqlRecord> receipts() { return home.db().select(QStringLiteral("SELECT * FROM jfjl ORDER BY ID")); }
    // Waits up to five seconds for the announcer to go idle before copying the clips, so clips
    // still being played are not missed.
    QStringList spokenSounds()
    {
        window->announcer().waitUntilIdle(5000);
        const std::lock_guard lock(spoken->mutex);
        return spoken->sounds;
    }
    // Answers the identity re-check once it is up: types the password and confirms, or cancels.
    static void answerReCheck(const std::optional<QString> &password)
    {
        // singleShot(0) queues the answer for the next turn of the event loop, which runs inside
        // the modal dialog opened by the caller's next action; called just before that action, it
        // finds the dialog active.
        QTimer::singleShot(0, [password] {
            QWidget *check = QApplication::activeModalWidget();
            // A failed check here returns from the lambda only, leaving the dialog unanswered.
            QVERIFY(check && check->objectName() == QStringLiteral("IdentityCheckDialog"));
            // An empty password means the re-check is cancelled.
            if (!password) {
                check->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
                return;
            }
            check->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(*password);
            check->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
    }
};

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class FeeCollectionWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void searchByInitialsShowsTheMonthsLines();
    void payment_data();
    void payment();
    void otherLineEditedRaisesTheAmountDue();
    void tickOnAnItemAlreadyPaidIsTakenBack();
    void storageFailureIsShownAndNothingIsStored();
    void owedMonthIsPaidFromTheArrearsLink();
    void monthMarkedNotCharged_data();
    void monthMarkedNotCharged();
    void receiptDeletion_data();
    void receiptDeletion();
    void paymentMailedToTheParents_data();
    void paymentMailedToTheParents();
    void toolbarWindowsNotInstalledYet();
    void amountsGroupedByThree_data();
    void amountsGroupedByThree();
    void searchEnterCashEnterPays();
    void paymentButtonsStayInPlace();
    void receiptsShowTheMonthPaidFor();
    void clickOnTheSelectedChildStartsItAfresh();
    void shownAgainRunsTheSearchAgain();
    void broughtForwardIsCollectedFromItsOwnRow();
    void monthsBeforeTheGoLiveMonthAreNotOwed();
    void missingAttendanceIsShownBesideTheAmountDue();
};

void FeeCollectionWindowTest::searchByInitialsShowsTheMonthsLines()
{
    Desk desk;
    auto *children = desk.find<QTableView>("childGrid");
    QCOMPARE(children->model()->rowCount(), 1);
    QCOMPARE(children->model()->index(0, 2).data().toString(), QStringLiteral("王小明"));
    // Absences are stored: the days present in April are shown.
    QCOMPARE(children->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("四月出勤天数"));
    // 16 days present, with 4 absences recorded.
    QCOMPARE(children->model()->index(0, 7).data().toInt(), 16);

    QCOMPARE(desk.find<QGroupBox>("detailBox")->title(), QStringLiteral("王小明2024年5月缴费详情"));
    QCOMPARE(desk.find<QGroupBox>("receiptsBox")->title(), QStringLiteral("王小明历次缴费详情"));
    QCOMPARE(desk.lines(), (QStringList{QStringLiteral("01|伙食费 264 ✓"), QStringLiteral("02|伙食退费 -36 ✓"),
                                        QStringLiteral("03|保育费 800 ✓"), QStringLiteral("04|其它费用 0"),
                                        QStringLiteral("05|校服费 150")}));
    // Unticked lines are hidden until "隐藏收费项目" is unticked.
    QVERIFY(desk.detail()->isRowHidden(3) && desk.detail()->isRowHidden(4) && !desk.detail()->isRowHidden(2));
    // Unticking the hide box reveals 04 and 05; the meal line's amount cell carries a tooltip.
    desk.find<QCheckBox>("hideItemsCheck")->click();
    QVERIFY(!desk.detail()->isRowHidden(3) && !desk.detail()->isRowHidden(4));
    QVERIFY(!desk.detail()->item(0, 3)->toolTip().isEmpty());
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1028));
    // Due is shown grouped by three with a space, so 1028 becomes "1 028".
    QCOMPARE(desk.find<MoneyBox>("dueBox")->toolTip(), QStringLiteral("应收金额：1 028"));
    QCOMPARE(desk.arrears(), (QStringList{QStringLiteral("2024年3月"), QStringLiteral("2024年4月")}));
    QCOMPARE(desk.find<QGroupBox>("arrearsBox")->title(), QStringLiteral("王小明欠费详情"));

    // "wx" lists both children; a search with no match empties the detail grid and zeroes the
    // amount due without any message.
    desk.find<QLineEdit>("searchEdit")->setText(QStringLiteral("wx"));
    QCOMPARE(children->model()->rowCount(), 2);
    desk.find<QLineEdit>("searchEdit")->setText(QStringLiteral("nobody"));
    QCOMPARE(children->model()->rowCount(), 0);
    QCOMPARE(desk.detail()->rowCount(), 0);
    QCOMPARE(desk.box("dueBox"), Money());
    QVERIFY(desk.messages.texts().isEmpty());
}

// Rows pair what the clerk types and which method is chosen with the messages expected, the change
// shown before paying, the amount stored as received (0 when nothing is stored) and the method
// text stored.
void FeeCollectionWindowTest::payment_data()
{
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("method"); // a method's button clicked ("cashRadio" is the default) or key pressed ("F7")
    QTest::addColumn<QString>("reference"); // typed into "交易单号"
    QTest::addColumn<bool>("discount");  // the answer to the discount question
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("received"); // 0: nothing stored
    QTest::addColumn<QString>("storedMethod");

    const QString paid = QStringLiteral("缴费成功！");
    const QString question = QStringLiteral("是否优惠：28元？");
    // 1000 against 1028 leaves -28 change, so the clerk is asked about a 28 yuan discount; Yes
    // stores 1000 as received.
    QTest::newRow("cash 1000 against 1028, discount granted")
        << QStringLiteral("1000") << QStringLiteral("cashRadio") << QString() << true << QStringList{question, paid}
        << -28 << 1000 << QStringLiteral("现金");
    // No to the discount stops the payment, so nothing is stored or printed.
    QTest::newRow("cash 1000 against 1028, discount refused")
        << QStringLiteral("1000") << QStringLiteral("cashRadio") << QString() << false << QStringList{question} << -28
        << 0 << QString();
    // 1100 - 1028 = 72 change, and nothing is short, so no question is asked.
    QTest::newRow("cash 1100: change, no question")
        << QStringLiteral("1100") << QStringLiteral("cashRadio") << QString() << false << QStringList{paid} << 72
        << 1028 << QStringLiteral("现金");
    QTest::newRow("card") << QString() << QStringLiteral("cardRadio") << QString() << false << QStringList{paid} << 0
                          << 1028 << QStringLiteral("刷卡");
    // By phone: no cash can be typed, the amount due is received whatever was in the cash box.
    QTest::newRow("wechat by F7 with its last digits")
        << QStringLiteral("1100") << QStringLiteral("F7") << QStringLiteral("200004") << false << QStringList{paid} << 0
        << 1028 << QStringLiteral("微信");
    QTest::newRow("bank transfer clicked, no reference")
        << QString() << QStringLiteral("bankTransferRadio") << QString() << false << QStringList{paid} << 0 << 1028
        << QStringLiteral("银行转账");
}

// Runs one payment row from the cash box to the stored receipt, the print job, the spoken amount
// and the cleared sheet.
void FeeCollectionWindowTest::payment()
{
    QFETCH(QString, cash);
    QFETCH(QString, method);
    QFETCH(QString, reference);
    QFETCH(bool, discount);
    QFETCH(QStringList, messages);
    QFETCH(int, change);
    QFETCH(int, received);
    QFETCH(QString, storedMethod);

    Desk desk;
    QVERIFY(desk.find<QRadioButton>("cashRadio")->isChecked());
    desk.typeCash(cash);
    // "F7" maps to Qt::Key_F1 - 1 + 7, that is Key_F7; the window is activated first so the
    // shortcut reaches it.
    if (method.startsWith(u'F')) {
        desk.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(desk.window.get()));
        QTest::keyClick(desk.find<MoneyBox>("cashBox"), Qt::Key(Qt::Key_F1 - 1 + method.mid(1).toInt()));
    } else {
        desk.find<QRadioButton>(method.toLatin1().constData())->click();
    }
    QLineEdit *referenceEdit = desk.find<QLineEdit>("referenceEdit");
    // Methods that take a reference show the reference edit and disable the cash box; cash and
    // card show no reference edit.
    QCOMPARE(referenceEdit->isVisible(), PaymentMethod::takesReference(storedMethod));
    QCOMPARE(desk.find<MoneyBox>("cashBox")->isEnabled(), !PaymentMethod::takesReference(storedMethod));
    QTest::keyClicks(referenceEdit, reference);
    // $TEVANU_SCREENSHOTS keeps a picture of the window at the smallest screen the office uses.
    if (const QString shots = qEnvironmentVariable("TEVANU_SCREENSHOTS"); !shots.isEmpty() && !reference.isEmpty()) {
        desk.window->resize(1366, 768);
        QVERIFY(desk.window->grab().save(shots + QStringLiteral("/fee-window.png")));
    }
    // Change is read before paying; for cash it is cash less due, e.g. 1100 - 1028 = 72, and the
    // other methods show 0.
    QCOMPARE(desk.box("changeBox"), Money::fromYuan(change));
    // The reply is scripted before the click, because the discount question is asked inside the
    // click.
    desk.messages.scriptAnswer(discount ? MessageService::Button::Yes : MessageService::Button::No);
    desk.find<QPushButton>("payAndPrintButton")->click();
    QCOMPARE(desk.messages.texts(), messages);
    // When cash is short, the discount question has No as its default button.
    if (change < 0)
        QCOMPARE(desk.messages.messages().constFirst().defaultButton, MessageService::Button::No);

    const QList<QSqlRecord> stored = desk.receipts();
    // A refused discount leaves jfjl empty and sends no print job.
    if (received == 0) {
        QVERIFY(stored.isEmpty());
        QCOMPARE(desk.printer.jobCount(), 0);
        return;
    }
    QCOMPARE(stored.size(), 1);
    // jfje holds the full 1028 due, ssje what was received and jmje 36, the size of the meal
    // refund, all in Money units; jfm is the month paid for, 5.
    QCOMPARE(stored.at(0).value(QStringLiteral("jfje")).toLongLong(), Money::fromYuan(1028).units());
    QCOMPARE(stored.at(0).value(QStringLiteral("ssje")).toLongLong(), Money::fromYuan(received).units());
    QCOMPARE(stored.at(0).value(QStringLiteral("jmje")).toLongLong(), Money::fromYuan(36).units());
    QCOMPARE(stored.at(0).value(QStringLiteral("jffs")).toString(), storedMethod);
    QCOMPARE(stored.at(0).value(QStringLiteral("jydh")).toString(), reference);
    QCOMPARE(stored.at(0).value(QStringLiteral("jfm")).toString(), QStringLiteral("5"));
    // One jflsb row for each ticked line: 01, 02 and 03.
    QCOMPARE(desk.home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM jflsb")).toInt(), 3);
    QCOMPARE(desk.printer.jobCount(), 1);
    // The expected announcement is built from the 1028 due, the amount received and the stored
    // method.
    QCOMPARE(desk.spokenSounds(),
             SpokenAmount::announcement(1028, float(received), SpokenAmount::Voice::Female, storedMethod));
    QVERIFY(referenceEdit->text().isEmpty());
    // The items just paid are listed again, unticked; the receipt is listed.
    QCOMPARE(desk.lines(), (QStringList{QStringLiteral("01|伙食费 264"), QStringLiteral("02|伙食退费 -36"),
                                        QStringLiteral("03|保育费 800"), QStringLiteral("04|其它费用 0"),
                                        QStringLiteral("05|校服费 150")}));
    // After payment, due and cash are cleared and the new receipt is the only row in the receipts
    // grid.
    QCOMPARE(desk.box("dueBox"), Money());
    QCOMPARE(desk.box("cashBox"), Money());
    QCOMPARE(desk.receiptRows(), 1);
}

// Editing item 04's amount ticks the line when the amount is nonzero and unticks it at zero, and
// due and received follow: 1028 + 50 = 1078. Only 04's amount is editable; 03's is not.
void FeeCollectionWindowTest::otherLineEditedRaisesTheAmountDue()
{
    Desk desk;
    desk.find<QCheckBox>("hideItemsCheck")->click();
    const int row = desk.rowOf(QStringLiteral("04"));
    QVERIFY(desk.detail()->item(row, 3)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(desk.detail()->item(desk.rowOf(QStringLiteral("03")), 3)->flags() & Qt::ItemIsEditable));
    desk.detail()->item(row, 3)->setText(QStringLiteral("50"));
    QCOMPARE(desk.detail()->item(row, 4)->checkState(), Qt::Checked);
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1078));
    QCOMPARE(desk.box("receivedBox"), Money::fromYuan(1078));
    desk.detail()->item(row, 3)->setText(QStringLiteral("0"));
    QCOMPARE(desk.detail()->item(row, 4)->checkState(), Qt::Unchecked);
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1028));

    // A ticked line left blank is stored at 0.
    desk.detail()->item(row, 3)->setText(QString());
    desk.detail()->item(row, 4)->setCheckState(Qt::Checked);
    // Paying with 04 ticked but blank stores that line at 0 and leaves the receipt total at 1028.
    desk.find<QPushButton>("payAndPrintButton")->click();
    QCOMPARE(desk.home.db().scalar(QStringLiteral("SELECT jfje FROM jflsb WHERE sfbm='04'")).toLongLong(), 0);
    QCOMPARE(desk.home.db().scalar(QStringLiteral("SELECT jfje FROM jfjl")).toLongLong(),
             Money::fromYuan(1028).units());
}

void FeeCollectionWindowTest::tickOnAnItemAlreadyPaidIsTakenBack()
{
    Desk desk;
    // A jflsb line for item 05 in May 2024 marks the uniform as already paid this month.
    desk.home.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) "
                                          "VALUES ('20240500009', '校服费', 0, '05', ?, '2024', '5')"),
                           {child});
    desk.find<QCheckBox>("hideItemsCheck")->click();
    const int uniform = desk.rowOf(QStringLiteral("05"));
    // Ticking the uniform line shows a notice and undoes the tick, leaving due at 1028.
    desk.detail()->item(uniform, 4)->setCheckState(Qt::Checked);
    QCOMPARE(desk.messages.last().caption, QStringLiteral("操作提示"));
    QCOMPARE(desk.messages.last().text, QStringLiteral("该项收费本月已收取过了。"));
    QCOMPARE(desk.detail()->item(desk.rowOf(QStringLiteral("05")), 4)->checkState(), Qt::Unchecked);
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1028));

    // An unpaid item ticked moves up among the ticked lines and counts.
    desk.detail()->item(desk.rowOf(QStringLiteral("04")), 3)->setText(QStringLiteral("20"));
    // A click in the middle of the tick cell takes the tick away.
    const QRect tick = desk.detail()->visualItemRect(desk.detail()->item(desk.rowOf(QStringLiteral("03")), 4));
    QTest::mouseClick(desk.detail()->viewport(), Qt::LeftButton, {}, tick.center());
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(248));
    QCOMPARE(desk.rowOf(QStringLiteral("03")), 3);
    QCOMPARE(desk.messages.texts().size(), 1);
}

void FeeCollectionWindowTest::storageFailureIsShownAndNothingIsStored()
{
    Desk desk;
    desk.home.db().execute(QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON jflsb WHEN NEW.sfbm='03' "
                                          "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
    desk.find<QPushButton>("payAndPrintButton")->click();
    QCOMPARE(desk.messages.last().caption, QStringLiteral("错误"));
    QVERIFY2(desk.messages.last().text.contains(QStringLiteral("disk I/O error")),
             qPrintable(desk.messages.last().text));
    QCOMPARE(desk.messages.texts().size(), 1);
    QVERIFY(desk.receipts().isEmpty());
    // jflsb is empty, so no line inserted before 03 was kept either; nothing is printed or spoken.
    QCOMPARE(desk.home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM jflsb")).toInt(), 0);
    QCOMPARE(desk.printer.jobCount(), 0);
    QVERIFY(desk.spokenSounds().isEmpty());
    // The lines stay ticked for another try.
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1028));
}

void FeeCollectionWindowTest::owedMonthIsPaidFromTheArrearsLink()
{
    // Link "0,<child>,<date>" collects an owed month after a Yes to a question whose default is
    // No. March charges 264 for meals, no refund and 800 childcare, 1064 in all; the receipt is
    // dated 2024-05-20 with jfy 2024 and jfm 3, and March leaves the arrears.
    Desk desk;
    desk.messages.scriptAnswer(MessageService::Button::Yes);
    desk.window->arrearsLinkClicked(QStringLiteral("0,20240001,2024-3-1"));
    // March: no absences stored for February, so no refund; full childcare.
    QCOMPARE(desk.messages.messages().constFirst().caption, QStringLiteral("操作提示"));
    QCOMPARE(desk.messages.messages().constFirst().defaultButton, MessageService::Button::No);
    QCOMPARE(desk.messages.texts().constFirst(),
             QStringLiteral("王小明2024年3月缴费详情\n01|伙食费:264元\n02|伙食退费:0元\n03|保育费:800元\n"
                            "应金额：1064元\n确定要补收欠费吗？"));
    const QList<QSqlRecord> stored = desk.receipts();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).value(QStringLiteral("jfy")).toString(), QStringLiteral("2024"));
    QCOMPARE(stored.at(0).value(QStringLiteral("jfm")).toString(), QStringLiteral("3"));
    QCOMPARE(stored.at(0).value(QStringLiteral("jfsj")).toString(), QStringLiteral("2024-05-20"));
    QCOMPARE(stored.at(0).value(QStringLiteral("jfje")).toLongLong(), Money::fromYuan(1064).units());
    QCOMPARE(desk.arrears(), QStringList{QStringLiteral("2024年4月")});
    // Back to this month, still unpaid.
    QCOMPARE(desk.find<QGroupBox>("detailBox")->title(), QStringLiteral("王小明2024年5月缴费详情"));
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1028));
}

void FeeCollectionWindowTest::monthMarkedNotCharged_data()
{
    // Rows cover a permitted clerk passing the re-check, a permitted clerk cancelling it, and a
    // clerk without the "本月不收费" permission, who sees only the refusal.
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<std::optional<QString>>("password");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("owed");
    const QString question = QStringLiteral("确定标记本月不收费吗？");
    const QStringList both{QStringLiteral("2024年3月"), QStringLiteral("2024年4月")};
    QTest::newRow("marked") << true << std::optional<QString>(QStringLiteral("pw")) << QStringList{question}
                            << QStringList{QStringLiteral("2024年3月")};
    QTest::newRow("re-check cancelled") << true << std::optional<QString>() << QStringList{question} << both;
    QTest::newRow("no permission") << false << std::optional<QString>() << QStringList{QStringLiteral("你无权操作！")}
                                   << both;
}

// Link "1,<child>,<date>" marks April as not charged: a marker goes into jfjl with djlb "0", jfm 4
// and a bz naming the clerk, April leaves the arrears, and the receipts grid stays empty.
void FeeCollectionWindowTest::monthMarkedNotCharged()
{
    QFETCH(bool, permitted);
    QFETCH(std::optional<QString>, password);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, owed);
    Desk desk(permitted ? QStringList{QStringLiteral("本月不收费")} : QStringList{});
    desk.messages.scriptAnswer(MessageService::Button::Yes);
    // The re-check answer is queued only for the permitted rows; the refused row never opens the
    // dialog.
    if (permitted)
        Desk::answerReCheck(password);
    desk.window->arrearsLinkClicked(QStringLiteral("1,20240001,2024-4-1"));
    QCOMPARE(desk.messages.texts(), messages);
    QCOMPARE(desk.arrears(), owed);
    const QList<QSqlRecord> stored = desk.receipts();
    // A marker is stored exactly when April has left the arrears.
    QCOMPARE(stored.size(), owed.size() == 1 ? 1 : 0);
    if (stored.isEmpty())
        return;
    QCOMPARE(stored.at(0).value(QStringLiteral("djlb")).toString(), QStringLiteral("0"));
    QCOMPARE(stored.at(0).value(QStringLiteral("jfm")).toString(), QStringLiteral("4"));
    QCOMPARE(stored.at(0).value(QStringLiteral("bz")).toString(), QStringLiteral("clerk设置该幼儿本月不收费"));
    QCOMPARE(stored.at(0).value(QStringLiteral("lsh")).toString(), QStringLiteral("20240500001"));
    QCOMPARE(desk.receiptRows(), 0); // a marker is no receipt
}

void FeeCollectionWindowTest::receiptDeletion_data()
{
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<std::optional<QString>>("password");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted after the re-check") << true << std::optional<QString>(QStringLiteral("pw")) << true;
    QTest::newRow("re-check cancelled") << true << std::optional<QString>() << false;
    QTest::newRow("no permission") << false << std::optional<QString>() << false;
}

// Pays first to have a receipt, then drives its link: the suffix "-p" prints it again, for two
// print jobs, and "-d" deletes it after a question and, with the "收费删除" permission, a password
// re-check.
void FeeCollectionWindowTest::receiptDeletion()
{
    QFETCH(bool, permitted);
    QFETCH(std::optional<QString>, password);
    QFETCH(bool, deleted);
    Desk desk(permitted ? QStringList{QStringLiteral("收费删除")} : QStringList{});
    desk.find<QPushButton>("payAndPrintButton")->click();
    const QString receiptNumber = desk.receipts().at(0).value(QStringLiteral("lsh")).toString();
    // Messages from the payment are cleared, so only those of the deletion are compared.
    desk.messages.clear();

    desk.window->receiptLinkClicked(receiptNumber + QStringLiteral("-p"));
    QCOMPARE(desk.printer.jobCount(), 2);

    desk.messages.scriptAnswer(MessageService::Button::Yes);
    if (permitted)
        Desk::answerReCheck(password);
    desk.window->receiptLinkClicked(receiptNumber + QStringLiteral("-d"));
    QStringList expected;
    if (!permitted)
        expected << QStringLiteral("你无权操作！");
    else
        expected << QStringLiteral("确定要删除此条收费记录吗？");
    if (deleted)
        expected << QStringLiteral("此条收费记录已成功删除。");
    QCOMPARE(desk.messages.texts(), expected);
    QCOMPARE(desk.receipts().size(), deleted ? 0 : 1);
    // A deletion removes the receipt along with its three jflsb lines.
    QCOMPARE(desk.home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM jflsb")).toInt(), deleted ? 0 : 3);
    QCOMPARE(desk.receiptRows(), deleted ? 0 : 1);
    // Deleted items are due again.
    QCOMPARE(desk.box("dueBox"), deleted ? Money::fromYuan(1028) : Money());
}

void FeeCollectionWindowTest::paymentMailedToTheParents_data()
{
    // Rows: a mail sent, a login refused by the server whose error text is appended to the hint
    // shown, and a child without an email, for whom no mail is attempted.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("sent") << QStringLiteral("wang@example.cn") << QString() << QStringLiteral("发送完毕")
                          << QStringLiteral("邮件已发送至：wang@example.cn");
    QTest::newRow("login refused") << QStringLiteral("wang@example.cn") << QStringLiteral("Login denied")
                                   << QStringLiteral("错误")
                                   << QStringLiteral("发信邮件服务器拒绝登录，请检查发件邮箱的帐号和密码（授权码）。\n"
                                                     "详细信息：Login denied");
    QTest::newRow("no address") << QString() << QString() << QStringLiteral("信息提示")
                                << QStringLiteral("幼儿家长的电子邮件地址未登记，电邮收费帐单已取消。");
}

void FeeCollectionWindowTest::paymentMailedToTheParents()
{
    // Pays 1000 against 1028 with the mail button and the discount granted, so three messages
    // appear: the discount question, success, and the mail result last. The mail runs in the
    // background, so waitForMail waits up to ten seconds and QTRY_COMPARE polls for the third
    // message.
    QFETCH(QString, email);
    QFETCH(QString, error);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    Desk desk;
    desk.home.db().execute(QStringLiteral("UPDATE yeda SET email=? WHERE xh=?"), {email, child});
    desk.mails->error = error;
    desk.typeCash(QStringLiteral("1000"));
    desk.messages.scriptAnswer(MessageService::Button::Yes);
    desk.find<QPushButton>("payAndMailButton")->click();
    QVERIFY(desk.window->waitForMail(10000));
    QTRY_COMPARE(desk.messages.texts().size(), 3);
    QCOMPARE(desk.messages.last().caption, caption);
    QCOMPARE(desk.messages.last().text, text);
    // Stored and printed whatever the mail did.
    QCOMPARE(desk.receipts().size(), 1);
    QCOMPARE(desk.printer.jobCount(), 1);
    QCOMPARE(desk.box("dueBox"), Money());
    // Locked while reading, because the mailer writes the log under the same mutex.
    const std::lock_guard lock(desk.mails->mutex);
    QCOMPARE(desk.mails->sent.size(), email.isEmpty() ? 0 : 1);
    if (desk.mails->sent.isEmpty())
        return;
    const MailMessage &sent = desk.mails->sent.constFirst();
    QCOMPARE(sent.to, QStringList{email});
    // The subject writes the month with two digits, "05", unlike the "5月" of the sheet title; the
    // body starts with the lines and the 1028 total.
    QCOMPARE(sent.subject, QStringLiteral("王小明小朋友2024年05月缴费帐单"));
    QVERIFY2(sent.body.startsWith(QStringLiteral("伙食费 264元\n伙食退费 -36元\n保育费 800元\n本月合计：1028元\n")),
             qPrintable(sent.body));
}

void FeeCollectionWindowTest::toolbarWindowsNotInstalledYet()
{
    // The deposits button only reports that it is not installed; the back button hides the window.
    Desk desk;
    desk.find<QToolButton>("depositsButton")->click();
    QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("该功能尚未安装。")});
    desk.find<QToolButton>("backButton")->click();
    QVERIFY(desk.window->isHidden());
}

void FeeCollectionWindowTest::amountsGroupedByThree_data()
{
    // Display groups the integer part by three with spaces, keeps the minus sign in front and
    // keeps any cents.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("hundreds") << QStringLiteral("800") << QStringLiteral("800");
    QTest::newRow("thousands") << QStringLiteral("1028") << QStringLiteral("1 028");
    QTest::newRow("millions") << QStringLiteral("1234567") << QStringLiteral("1 234 567");
    QTest::newRow("negative change") << QStringLiteral("-1028") << QStringLiteral("-1 028");
    QTest::newRow("cents are not rounded away") << QStringLiteral("1028.5") << QStringLiteral("1 028.5");
}

void FeeCollectionWindowTest::amountsGroupedByThree()
{
    QFETCH(QString, amount);
    QFETCH(QString, shown);
    // Money::parse returns an optional, dereferenced here because every row holds a valid amount.
    QCOMPARE(MoneyBox::display(*Money::parse(amount)), shown);
}

// Search, Enter, type the cash, Enter: the payment is stored without the mouse.
void FeeCollectionWindowTest::searchEnterCashEnterPays()
{
    Desk desk;
    // The window is made active so key clicks move focus the way a clerk's keyboard would.
    QApplication::setActiveWindow(desk.window.get());
    auto *search = desk.find<QLineEdit>("searchEdit");
    auto *children = desk.find<QTableView>("childGrid");
    search->setFocus();
    search->setText(QStringLiteral("wx"));
    // Row 1 is selected so the Return can be seen to move the selection back to row 0, 王小明.
    children->setCurrentIndex(children->model()->index(1, 1)); // the clerk looked at the other child
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(children->currentIndex().row(), 0);
    QCOMPARE(desk.find<QGroupBox>("receiptsBox")->title(), QStringLiteral("王小明历次缴费详情"));
    auto *cash = desk.find<MoneyBox>("cashBox");
    // After Return the cash box has focus with all its text selected, so the typed digits replace
    // it; 1100 - 1028 = 72 change, and Return in the cash box pays and stores 1028 as received.
    QCOMPARE(QApplication::focusWidget(), cash);
    QCOMPARE(cash->selectedText(), cash->text());
    QTest::keyClicks(cash, QStringLiteral("1100"));
    QCOMPARE(desk.box("changeBox"), Money::fromYuan(72));
    QTest::keyClick(cash, Qt::Key_Return);
    QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("缴费成功！")});
    const QList<QSqlRecord> stored = desk.receipts();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).value(QStringLiteral("xh")).toString(), child);
    QCOMPARE(stored.at(0).value(QStringLiteral("ssje")).toLongLong(), Money::fromYuan(1028).units());
}

// With or without arrears, the payment buttons and cash box stay where the mouse left them.
void FeeCollectionWindowTest::paymentButtonsStayInPlace()
{
    Desk desk;
    // 李新, enrolled on 10 May 2024 and linked to 01 and 03, owes nothing, so searching for them
    // hides the arrears box, which must not shift the pay button or the cash box.
    desk.home.db().execute(
        QStringLiteral("INSERT INTO yeda (xh, xm, bm, nj, bj, sfgl, rysj) VALUES ('20240003', '李新', 'lx', '小班', "
                       "'小一班', '01,03', '2024-05-10')"));
    const auto where = [&desk](const char *name) {
        QWidget *widget = desk.find<QWidget>(name);
        // Positions are taken relative to the window, not the screen.
        return widget->mapTo(desk.window.get(), QPoint(0, 0));
    };
    QVERIFY(!desk.arrears().isEmpty());
    const QPoint button = where("payAndPrintButton");
    const QPoint cash = where("cashBox");
    desk.find<QLineEdit>("searchEdit")->setText(QStringLiteral("lx"));
    QCOMPARE(desk.find<QGroupBox>("receiptsBox")->title(), QStringLiteral("李新历次缴费详情"));
    QVERIFY(desk.arrears().isEmpty());
    // Pending events are processed so the layout change from hiding the arrears applies before
    // comparing.
    QApplication::processEvents();
    QCOMPARE(where("payAndPrintButton"), button);
    QCOMPARE(where("cashBox"), cash);
}

// Two receipts of one day paying for different months are told apart by "所缴月份".
void FeeCollectionWindowTest::receiptsShowTheMonthPaidFor()
{
    Desk desk;
    // One payment for May and one collected for March, both dated 2024-05-20; the rows are sorted
    // before comparing, so their grid order does not matter.
    desk.find<QPushButton>("payAndPrintButton")->click();
    desk.messages.scriptAnswer(MessageService::Button::Yes);
    desk.window->arrearsLinkClicked(QStringLiteral("0,20240001,2024-3-1"));
    auto *grid = desk.find<QTableWidget>("receiptsGrid");
    QCOMPARE(grid->columnCount(), 7);
    QStringList headings;
    for (int column = 0; column < grid->columnCount(); ++column)
        headings << grid->horizontalHeaderItem(column)->text();
    QCOMPARE(headings,
             (QStringList{QStringLiteral("序号"), QStringLiteral("小   票   号"), QStringLiteral("缴费金额(单位：元)"),
                          QStringLiteral("缴费时间"), QStringLiteral("所缴月份"), QStringLiteral("缴费方式"),
                          QStringLiteral("操    作")}));
    QStringList months;
    for (int row = 0; row < grid->rowCount(); ++row)
        months << grid->item(row, 3)->text() + u' ' + grid->item(row, 4)->text() + u' ' + grid->item(row, 5)->text();
    months.sort();
    QCOMPARE(months,
             (QStringList{QStringLiteral("2024-05-20 2024年3月 现金"), QStringLiteral("2024-05-20 2024年5月 现金")}));
    // Column 6 of a receipt row holds a widget rather than text.
    QVERIFY(grid->cellWidget(0, 6));
}

// A click on the child already selected clears the cash and reads its lines, receipts and arrears again.
void FeeCollectionWindowTest::clickOnTheSelectedChildStartsItAfresh()
{
    Desk desk;
    // Rows are inserted behind the window's back, so it still shows two months owed until the
    // click on the already selected child reads everything again. That clears the typed 500, lists
    // the May receipt (djlb '1') but not the April marker (djlb '0'), and leaves only March owed.
    desk.typeCash(QStringLiteral("500"));
    QCOMPARE(desk.box("cashBox"), Money::fromYuan(500));
    // Meanwhile a receipt was stored and April marked as not charged elsewhere.
    desk.home.db().execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jfsj, jffs, jfy, jfm, djlb) "
                                          "VALUES (?, '20240500099', 0, 0, '2024-05-20', '现金', '2024', '5', '1')"),
                           {child});
    desk.home.db().execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfy, jfm, bz, djlb) "
                                          "VALUES (?, '20240500098', '2024', '4', 'clerk设置该幼儿本月不收费', '0')"),
                           {child});
    QCOMPARE(desk.arrears().size(), 2);
    auto *children = desk.find<QTableView>("childGrid");
    const QRect cell = children->visualRect(children->model()->index(0, 2));
    QTest::mouseClick(children->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(desk.box("cashBox"), Money());
    QCOMPARE(desk.receiptRows(), 1);
    QCOMPARE(desk.arrears(), QStringList{QStringLiteral("2024年3月")});
}

// The navigation entry "收费管理" shows the window again and runs its quick search again.
void FeeCollectionWindowTest::shownAgainRunsTheSearchAgain()
{
    Desk desk;
    auto *children = desk.find<QTableView>("childGrid");
    QCOMPARE(children->model()->rowCount(), 1);
    // A third child with the same initials "wxm" is added; shownAgain reruns the search on the
    // text still in the box, so two children are listed.
    desk.home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, nj, bj, sfgl) VALUES ('20240003', "
                                          "'吴小梅', 'wxm', '小班', '小一班', '01')"));
    desk.window->shownAgain();
    QCOMPARE(children->model()->rowCount(), 2);
}

// Arrears brought forward: a row of their own above the months, collected with a receipt line "期初欠费", then gone.
void FeeCollectionWindowTest::broughtForwardIsCollectedFromItsOwnRow()
{
    Desk desk;
    // An opening balance of 500.5 appears after a fresh quickSearch as "期初欠费" above the months,
    // with the amount quoted in its link label. Link "2,<child>" asks first, then stores a receipt
    // with an empty jfm and one jflsb line named 期初欠费, prints it once and removes the row.
    OpeningBalanceStore(desk.home.db()).add(child, *Money::parse(u"500.5"), QStringLiteral("2023年欠费"), desk.clock);
    desk.window->quickSearch();
    QCOMPARE(desk.arrears(),
             (QStringList{QStringLiteral("期初欠费"), QStringLiteral("2024年3月"), QStringLiteral("2024年4月")}));
    auto *links = qobject_cast<QLabel *>(desk.find<QTableWidget>("arrearsGrid")->cellWidget(0, 1));
    QVERIFY(links && links->text().contains(QStringLiteral("500.5元")));

    desk.messages.scriptAnswer(MessageService::Button::Yes);
    // The label's signal is emitted directly, as a click on its link would emit it.
    emit links->linkActivated(QStringLiteral("2,") + child);
    QCOMPARE(desk.messages.texts().constFirst(),
             QStringLiteral("王小明期初欠费\nqcqf|期初欠费:500.5元\n应金额：500.5元\n确定要补收欠费吗？"));
    const QList<QSqlRecord> stored = desk.receipts();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).value(QStringLiteral("jfm")).toString(), QString());
    QCOMPARE(stored.at(0).value(QStringLiteral("jfje")).toLongLong(), Money::parse(u"500.5")->units());
    QCOMPARE(
        desk.home.db()
            .scalar(QStringLiteral("SELECT jfxm FROM jflsb WHERE lsh=?"), {stored.at(0).value(QStringLiteral("lsh"))})
            .toString(),
        QStringLiteral("期初欠费"));
    QCOMPARE(desk.printer.jobCount(), 1);
    QCOMPARE(desk.arrears(), (QStringList{QStringLiteral("2024年3月"), QStringLiteral("2024年4月")}));
    QCOMPARE(desk.find<QTableWidget>("receiptsGrid")->item(0, 4)->text(), QStringLiteral("期初欠费"));
    // Back to this month's sheet.
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(1028));
}

void FeeCollectionWindowTest::monthsBeforeTheGoLiveMonthAreNotOwed()
{
    // With the go-live month in April only April is owed; moved to May, the current month, nothing
    // is owed. Each change is saved and followed by quickSearch before the arrears are read.
    Desk desk;
    desk.settings.setGoLiveMonth(QDate(2024, 4, 1));
    QVERIFY(desk.settings.save());
    desk.window->quickSearch();
    QCOMPARE(desk.arrears(), QStringList{QStringLiteral("2024年4月")});
    desk.settings.setGoLiveMonth(QDate(2024, 5, 1));
    QVERIFY(desk.settings.save());
    desk.window->quickSearch();
    QVERIFY(desk.arrears().isEmpty());
}

void FeeCollectionWindowTest::missingAttendanceIsShownBesideTheAmountDue()
{
    Desk desk;
    QVERIFY(desk.find<QLabel>("attendanceMissingLabel")->isHidden());
    // Clearing a4 removes the child's recorded absences; quickSearch then reads the child again.
    desk.home.db().execute(QStringLiteral("UPDATE yeda SET a4=NULL WHERE xh=?"), {child});
    desk.window->quickSearch();
    QLabel *label = desk.find<QLabel>("attendanceMissingLabel");
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("上月出勤未录入"));
    // The rule stays: no absence recorded, so nothing refunded and the meals of all 22 days charged.
    QCOMPARE(desk.box("dueBox"), Money::fromYuan(12 * 22 + 800));
}

// Creates the QApplication that the widgets need and runs every private slot; the .moc include
// supplies the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(FeeCollectionWindowTest)
#include "tst_feecollectionwindow.moc"
