/*
 * Drives the settings window through its named child widgets and checks what it shows, what Apply
 * stores and what Cancel leaves alone. Each test builds a fresh Office. Office pairs a throwaway
 * home with Settings read from it and with recording message and file-dialog services. Tests
 * change settings or the printer list before calling open(), because the window shows what they
 * hold when it is built. Results are read back from the Settings object, from the recorded
 * messages and from the raw bytes of the config file.
 */
#include "SmtpPeer.h"
#include "core/TestHome.h"
#include "core/shell/Settings.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/admin/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

struct Office
{
    TestHome home;
    // Settings is built from home, so home must stay declared above it: members are constructed in
    // declaration order.
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    // Collects each skin name the window asks to apply, in order, so a test can see both a preview
    // and the skin restored afterwards.
    QStringList skinsApplied;
    // Handed to the window through the printer callback below; clearing it before open() gives the
    // window no printers.
    QStringList printers{QStringLiteral("小票机"), QStringLiteral("激光打印机")};
    std::unique_ptr<SettingsWindow> window;

    void open()
    {
        // Assigning a new window destroys any earlier one, so a second open() shows a window
        // rebuilt from the settings as they now stand.
        window = std::make_unique<SettingsWindow>(
            SettingsWindow::Services{settings,
                                     home.db(),
                                     messages,
                                     files,
                                     [this] { return printers; },
                                     {QStringLiteral("AlterMetro (internal)"), QStringLiteral("夜间")},
                                     [this](const QString &skin) {
                                         // Only records the name; no skin is really applied in
                                         // these tests.
                                         skinsApplied << skin;
                                     }});
        window->show();
    }
    // Finds a widget by objectName anywhere under the window; an unknown name yields nullptr.
    template <typename T> T *get(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    QByteArray configBytes() const
    {
        QFile file(home.home().configFile());
        // An unreadable or absent file gives an empty array, so comparing bytes before and after
        // also covers a file that was never written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // 软件升级 shows where this desk's upgrades come from and the key their lists must be signed with, read-only.
    void upgradePageShowsTheServerAndKey()
    {
        Office o;
        o.settings.ini().writeString(QStringLiteral("upgrade"), QStringLiteral("url"),
                                     QStringLiteral("http://upgrade.example/tevanu"));
        o.settings.ini().writeString(QStringLiteral("upgrade"), QStringLiteral("publickey"), QStringLiteral("S2V5"));
        o.open();
        auto *server = o.get<QLineEdit>("upgradeServerEdit");
        auto *key = o.get<QLineEdit>("upgradeKeyEdit");
        // The URL is stored without a trailing slash and shown with one.
        QCOMPARE(server->text(), QStringLiteral("http://upgrade.example/tevanu/"));
        QCOMPARE(key->text(), QStringLiteral("S2V5"));
        QVERIFY(server->isReadOnly() && key->isReadOnly());
        // A screenshot of the page is saved only when TEVANU_SCREENSHOTS names a folder.
        if (const QString folder = qEnvironmentVariable("TEVANU_SCREENSHOTS"); !folder.isEmpty()) {
            o.get<QTabWidget>("pages")->setCurrentWidget(o.get<QWidget>("pageUpgrade"));
            QVERIFY(o.window->grab().save(folder + QStringLiteral("/settings-upgrade.png")));
        }
    }

    void showsTheProgramsDefaultsAndSavesUnchanged()
    {
        Office o;
        // With the config file gone and Settings reopened, every value the window shows is the
        // program's built-in default.
        QFile::remove(o.home.home().configFile());
        o.settings.reopen();
        o.open();
        QCOMPARE(o.get<QLineEdit>("kindergartenNameEdit")->text(), QStringLiteral("未注册单位"));
        // Row 2 of the grid is March, so the default full-attendance figure for March is 21 days.
        QCOMPARE(o.get<QTableWidget>("fullAttendanceGrid")->item(2, 0)->text(), QStringLiteral("3月"));
        QCOMPARE(o.get<QTableWidget>("fullAttendanceGrid")->item(2, 1)->text(), QStringLiteral("21"));
        QCOMPARE(o.get<QComboBox>("printGroupsCombo")->currentText(), QStringLiteral("1"));
        QCOMPARE(o.get<QComboBox>("receiptPrinterCombo")->currentText(), QStringLiteral("（默认打印机）"));
        // Three entries: the default-printer entry plus the two names in printers.
        QCOMPARE(o.get<QComboBox>("receiptPrinterCombo")->count(), 3);
        QVERIFY(o.get<QCheckBox>("rule1")->isChecked());
        QVERIFY(o.get<QRadioButton>("voiceFemale")->isChecked());

        // Apply with nothing changed still saves, reports success and closes the window.
        o.get<QPushButton>("applyButton")->click();
        QCOMPARE(o.messages.last().text, QStringLiteral("参数保存成功！"));
        QCOMPARE(o.messages.last().caption, QStringLiteral("操作提示"));
        QCOMPARE(o.settings.feeSettings().fullAttendanceDays(3), 21);
        QCOMPARE(o.settings.printGroups(), 1);
        QCOMPARE(o.settings.receiptPrinter(), QString()); // still the default printer
        QVERIFY(!o.window->isVisible());
    }

    // 启用月份: unticked while the office has none; ticked, the chosen month is stored.
    void goLiveMonthIsSetHere()
    {
        Office o;
        o.open();
        auto *group = o.get<QGroupBox>("goLiveGroup");
        QVERIFY(!group->isChecked());
        group->setChecked(true);
        o.get<QDateEdit>("goLiveMonth")->setDate(QDate(2024, 12, 17));
        o.get<QPushButton>("applyButton")->click();
        QCOMPARE(o.messages.last().text, QStringLiteral("参数保存成功！"));
        QCOMPARE(o.settings.goLiveMonth(), QDate(2024, 12, 1));
        // Reopening checks that the stored month is read back into the ticked group.
        o.open();
        QVERIFY(o.get<QGroupBox>("goLiveGroup")->isChecked());
        QCOMPARE(o.get<QDateEdit>("goLiveMonth")->date(), QDate(2024, 12, 1));
        o.get<QGroupBox>("goLiveGroup")->setChecked(false);
        o.get<QPushButton>("applyButton")->click();
        // Unticking the group clears the stored month, leaving an invalid QDate.
        QVERIFY(!o.settings.goLiveMonth().isValid());
    }

    void rulesUntickEachOtherAndOrientationResetsPaper()
    {
        Office o;
        o.open();
        auto *rule1 = o.get<QCheckBox>("rule1");
        auto *rule3 = o.get<QCheckBox>("rule3");
        QVERIFY(rule1->isChecked());
        // Ticking rule 3 unticks rule 1, and later ticking rule 1 unticks rule 3, so the two are
        // never on together.
        rule3->click();
        QVERIFY(!rule1->isChecked());
        o.get<QCheckBox>("rule2")->click();
        // With rule 1 off and rules 2 and 3 on, childcareRule yields 5.
        QCOMPARE(SettingsForm::childcareRule(rule1->isChecked(), true, rule3->isChecked()).value(), 5);
        rule1->click();
        QVERIFY(!rule3->isChecked());

        auto *paper = o.get<QComboBox>("paperSize");
        paper->setCurrentIndex(1);
        // Switching to landscape relabels the paper field, offers 5 sizes and moves the selection
        // back to the first.
        o.get<QRadioButton>("printLandscape")->click();
        QCOMPARE(o.get<QLabel>("paperLabel")->text(), QStringLiteral("横向打印纸张宽度："));
        QCOMPARE(paper->count(), 5);
        QCOMPARE(paper->currentIndex(), 0);
        paper->setCurrentIndex(4);
        // Going back to portrait resets the choice made in landscape, landing on POS-58.
        o.get<QRadioButton>("printPortrait")->click();
        QCOMPARE(paper->currentText(), QStringLiteral("POS-58"));
    }

    void badNumberIsRefusedWithItsFieldAndWritesNothing()
    {
        Office o;
        o.open();
        const QByteArray before = o.configBytes();
        o.get<QLineEdit>("kindergartenNameEdit")->setText(QStringLiteral("新名"));
        // Row 4 is May; "abc" is not a number.
        o.get<QTableWidget>("fullAttendanceGrid")->item(4, 1)->setText(QStringLiteral("abc"));
        o.get<QPushButton>("applyButton")->click();
        // The message names the field and its month, and the window jumps to the fees page with
        // that row selected.
        QVERIFY(o.messages.last().text.contains(QStringLiteral("全勤天数（5月）")));
        QCOMPARE(o.window->findChild<QTabWidget *>(QStringLiteral("pages"))->currentWidget()->objectName(),
                 QStringLiteral("pageFees"));
        QCOMPARE(o.get<QTableWidget>("fullAttendanceGrid")->currentRow(), 4);
        // The name change is dropped too: one bad field means nothing is written, and the window
        // stays open.
        QCOMPARE(o.configBytes(), before);
        QVERIFY(o.window->isVisible());
    }

    void cancelWritesNothingAndTakesTheSkinBack()
    {
        Office o;
        QFile logo(o.home.folder() + QStringLiteral("/new.jpg"));
        // An 8×8 JPEG is written and scripted as the file the logo dialog returns.
        QImage(8, 8, QImage::Format_RGB32).save(logo.fileName(), "JPG");
        o.files.scriptPath(logo.fileName());
        o.open();
        const QByteArray before = o.configBytes();
        o.get<QComboBox>("skinList")->setCurrentText(QStringLiteral("夜间"));
        o.get<QPushButton>("insertLogo")->click();
        // The dialog is asked for JPEG files in either letter case.
        QCOMPARE(o.files.dialogs().constFirst().filter, QStringLiteral("*.jpg|(*.jpg);*.JPG|(*.JPG)"));
        o.get<QPushButton>("cancelButton")->click();
        // The previewed skin comes first, then the skin applied again on Cancel.
        QCOMPARE(o.skinsApplied, (QStringList{QStringLiteral("夜间"), QStringLiteral("AlterMetro (internal)")}));
        QCOMPARE(o.configBytes(), before);
        // Either no logo was copied in, or the one there is not the file just picked.
        QVERIFY(!QFile::exists(o.home.home().file(QStringLiteral("image/logo.jpg"))) ||
                QFile(o.home.home().file(QStringLiteral("image/logo.jpg"))).size() != logo.size());
    }

    // The test mail goes out on a worker thread with the boxes as typed; the window keeps answering meanwhile.
    void testMailUsesTheTypedAccount()
    {
        // A local SMTP peer that insists on logging in with this account and password.
        SmtpPeer peer(SmtpPeer::Login::Required, QStringLiteral("office@kg.example"), QStringLiteral("pw 1"));
        // A non-empty error means the peer could not start, so the test stops with that text.
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        Office o;
        o.open();
        o.get<QLineEdit>("emailUserEdit")->setText(QStringLiteral("office@kg.example"));
        o.get<QLineEdit>("emailPasswordEdit")->setText(QStringLiteral("pw 1"));
        o.get<QLineEdit>("emailServerEdit")->setText(QStringLiteral("127.0.0.1"));
        // Sends to whatever port the peer is listening on.
        o.get<QLineEdit>("emailPortEdit")->setText(QString::number(peer.port()));
        o.get<QPushButton>("testMail")->click();
        auto *log = o.get<QPlainTextEdit>("mailLog");
        // QTRY keeps the event loop running for up to 20 seconds, so the log can fill while the
        // send runs.
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QStringLiteral("邮件发送成功,邮箱帐户可用。")), 20000);
        QVERIFY(log->toPlainText().startsWith(QStringLiteral("开始测试邮箱帐户...")));
        // The typed password never appears in the log.
        QVERIFY(!log->toPlainText().contains(QStringLiteral("pw 1")));
        QCOMPARE(peer.messages().size(), 1);
        // The button is disabled while the send runs and comes back once it ends.
        QTRY_VERIFY(o.get<QPushButton>("testMail")->isEnabled());
        QVERIFY(o.messages.messages().isEmpty()); // nothing stored, nothing asked
    }

    void printerListsKeepTheStoredNames()
    {
        Office o;
        o.printers.clear();
        // Stores a report printer name that the empty printer list does not contain.
        o.settings.ini().writeString(QStringLiteral("print"), QStringLiteral("print_qt"), QStringLiteral("旧打印机"));
        o.open();
        // With no printers the receipt list is empty and shows a placeholder.
        QCOMPARE(o.get<QComboBox>("receiptPrinterCombo")->placeholderText(), QStringLiteral("未找到打印机"));
        QCOMPARE(o.get<QComboBox>("receiptPrinterCombo")->count(), 0);
        // The stored report printer name is still shown, and form() keeps it, although no such
        // printer is installed.
        QCOMPARE(o.get<QComboBox>("reportPrinterCombo")->currentText(), QStringLiteral("旧打印机"));
        QCOMPARE(o.window->form().reportPrinter, QStringLiteral("旧打印机"));
        QCOMPARE(o.window->form().receiptPrinter, QString());
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
