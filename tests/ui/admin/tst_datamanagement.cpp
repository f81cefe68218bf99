/*
 * Tests the data management window: clearing chosen tables, backing up to a folder or a removable
 * volume, restoring a backup after a confirmation, restarting, and keeping backup settings. Office
 * seeds a test home with two children, one with isly 1, a payment of that child and a temporary
 * receipt row. It also holds scripted dialogs, a clock fixed at a known moment, a restart counter
 * and a volume answer. open builds the window only after a test has adjusted these. One test
 * instead uses real Startup objects to follow the instance claim across a restore's restart.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/shell/Settings.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/admin/DataManagementWindow.h"
#include "ui/shell/Startup.h"

#include "core/database/DatabaseFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Office
{
    TestHome home;
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    // The fixed moment makes the backup's name and the date quoted in the restore question
    // predictable.
    FixedClock clock{QDateTime(QDate(2024, 6, 5), QTime(9, 3, 7))};
    int restarts = 0;
    // The path the volume picker returns; it stays empty until a test sets it.
    QString volume;
    std::unique_ptr<DataManagementWindow> window;

    Office()
    {
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh,xm,isly) VALUES ('20240001','在园',0),"
                                         "('20240002','离园',1)"));
        home.db().execute(QStringLiteral("INSERT INTO jfjl (xh,lsh) VALUES ('20240002','2024060001')"));
        home.db().execute(QStringLiteral("INSERT INTO lssjb (lsh,xm) VALUES ('L1','临时')"));
    }
    void open()
    {
        // The restart hook only counts calls, and the volume picker answers with volume; the
        // window gets every other service from Office.
        window = std::make_unique<DataManagementWindow>(DataManagementWindow::Services{settings,
                                                                                       home.db(),
                                                                                       messages,
                                                                                       files,
                                                                                       clock,
                                                                                       {},
                                                                                       [this] { ++restarts; },
                                                                                       [this](QWidget *) {
                                                                                           // volume is read through this when the picker is
                                                                                           // called, so a test may set it after open.
                                                                                           return volume;
                                                                                       }});
        window->show();
    }
    template <typename T> T *get(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    void click(const char *name) { get<QPushButton>(name)->click(); }
    int count(const char *table)
    {
        // Counts the rows of one table through the same database the window uses.
        return home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    }
};

} // namespace

class TestDataManagement : public QObject
{
    Q_OBJECT

private slots:
    void leaversClearingKeepsReceiptsNamesTheBackupAndRestarts()
    {
        Office o;
        o.open();
        QCOMPARE(o.get<QLineEdit>("backupFolderEdit")->text(), QString()); // empty when absent
        o.get<QCheckBox>("clear_leavers")->setChecked(true);
        // Clearing leavers removes only the child with isly 1 (yeda 2 to 1). The payment in jfjl
        // and the row in lssjb stay, and the restart hook runs once.
        o.click("clearButton");
        QCOMPARE(o.count("yeda"), 1);
        QCOMPARE(o.count("jfjl"), 1);
        QCOMPARE(o.count("lssjb"), 1);
        QCOMPARE(o.restarts, 1);
        const RecordedMessage message = o.messages.last();
        QCOMPARE(message.caption, QStringLiteral("信息提示"));
        QVERIFY(message.text.startsWith(QStringLiteral("数据清空成功,即将重启软件。")));
        // The backup path is the text after the marker. With no backup folder set, the file must
        // exist under a path containing bakpath.
        const QString backup = message.text.section(QStringLiteral("备份到："), 1);
        QVERIFY2(QFileInfo::exists(QDir::fromNativeSeparators(backup)), qPrintable(backup));
        QVERIFY(backup.contains(QStringLiteral("bakpath")));
    }

    void paymentsClearingEmptiesTemporaryReceiptsAndNothingTickedClearsNothing()
    {
        Office o;
        o.open();
        // With nothing ticked the window only prompts, and nothing restarts.
        o.click("clearButton");
        QCOMPARE(o.messages.last().text, QStringLiteral("请选择要清空的数据。"));
        QCOMPARE(o.restarts, 0);
        o.get<QCheckBox>("clear_payments")->setChecked(true);
        o.click("clearButton");
        // Clearing payments empties both jfjl and lssjb and leaves both children.
        QCOMPARE(o.count("jfjl"), 0);
        QCOMPARE(o.count("lssjb"), 0);
        QCOMPARE(o.count("yeda"), 2);
    }

    void backupAndRestoreThroughTheWindow()
    {
        Office o;
        o.open();
        // Without a chosen folder, backupButton only prompts.
        o.click("backupButton");
        QCOMPARE(o.messages.last().caption, QStringLiteral("注意"));
        QCOMPARE(o.messages.last().text, QStringLiteral("请选择备份路径。"));

        const QString folder = o.home.folder() + QStringLiteral("/stick");
        // usbButton takes its folder from the volume picker, and exactly one .bak file must appear
        // there.
        o.volume = folder;
        o.click("usbButton");
        QCOMPARE(o.messages.last().text.section(u'\n', 0, 0), QStringLiteral("数据库备份成功"));
        const QStringList made = QDir(folder).entryList({QStringLiteral("*.bak")});
        QCOMPARE(made.size(), 1);

        // Since the backup: the children are gone, two receipts and a deposit were stored.
        o.home.db().execute(QStringLiteral("DELETE FROM yeda"));
        // Together with the payment already there, jfjl now holds 3 rows against 1 in the backup.
        o.home.db().execute(QStringLiteral("INSERT INTO jfjl (xh,lsh) VALUES ('20240001','20240600002'),"
                                           "('20240001','20240600003')"));
        o.home.db().execute(QStringLiteral("INSERT INTO yjgl (xh,lsh,je) VALUES ('20240001','20240001',10000000)"));
        // Restoring with no file chosen only prompts.
        o.click("restoreButton");
        QCOMPARE(o.messages.last().text, QStringLiteral("请先选择要恢复的数据文件。"));
        // restoreBrowse opens an open-file dialog, which is answered with the backup's path.
        o.files.scriptPath(folder + u'/' + made.constFirst());
        o.click("restoreBrowse");
        QCOMPARE(o.files.dialogs().constLast().caption, QStringLiteral("打开备份文件"));

        // The clerk is asked first, with the backup's date and what would be lost; "否" (the default) keeps all.
        o.click("restoreButton");
        // No answer is scripted, so ask returns the default No and nothing is restored: yeda stays
        // at 0, jfjl at 3, and nothing restarts.
        const RecordedMessage question = o.messages.last();
        QCOMPARE(question.caption, QStringLiteral("询问"));
        QCOMPARE(question.defaultButton, MessageService::Button::No);
        // The date is the fixed clock's moment at backup time, with the seconds dropped. The
        // losses are the 3 minus 1 receipts and the one deposit row.
        QVERIFY2(question.text.contains(QStringLiteral("2024年6月5日 09:03")), qPrintable(question.text));
        QVERIFY2(question.text.contains(QStringLiteral("2 张收据、1 笔押金将不复存在")), qPrintable(question.text));
        QCOMPARE(o.restarts, 0);
        QCOMPARE(o.count("yeda"), 0);
        QCOMPARE(o.count("jfjl"), 3);

        // With Yes scripted, the restore keeps a copy of the current data, restarts once and
        // brings back the backup's 2 children and 1 receipt.
        o.messages.scriptAnswer(MessageService::Button::Yes);
        o.click("restoreButton");
        const QString done = o.messages.last().text;
        QVERIFY2(done.startsWith(QStringLiteral("数据恢复成功，即将重新登录。\n恢复前的数据已另存为：")),
                 qPrintable(done));
        QVERIFY(QFileInfo::exists(QDir::fromNativeSeparators(done.section(QStringLiteral("另存为："), 1))));
        QCOMPARE(o.restarts, 1);
        QCOMPARE(o.count("yeda"), 2);
        QCOMPARE(o.count("jfjl"), 1);
        // The receipt and deposit numbers issued since the backup stay issued.
        QCOMPARE(o.home.db().scalar(QStringLiteral("SELECT highest FROM issued_numbers WHERE series='lsh'")).toString(),
                 QStringLiteral("20240600003"));
        QCOMPARE(
            o.home.db().scalar(QStringLiteral("SELECT highest FROM issued_numbers WHERE series='yjlsh'")).toString(),
            QStringLiteral("20240001"));

        // Something that is not a backup is refused and changes nothing.
        QFile junk(o.home.folder() + QStringLiteral("/junk.bak"));
        // A file named .bak that holds plain text.
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
        junk.close();
        // The path is set straight into the edit, skipping the browse dialog; the restore must
        // fail with no restart and the children left as they were.
        o.get<QLineEdit>("restoreFile")->setText(junk.fileName());
        o.click("restoreButton");
        QVERIFY(o.messages.last().text.startsWith(QStringLiteral("数据恢复失败！")));
        QCOMPARE(o.restarts, 1);
        QCOMPARE(o.count("yeda"), 2);
    }

    // The restart gives up the home before the new instance claims it, and the new instance opens the restored data.
    void restartAfterRestoreOpensTheRestoredData()
    {
        QTemporaryDir dir;
        const AppHome home(dir.path());
        RecordingMessageService messages;
        RecordingFileDialogService files;
        FixedClock clock{QDateTime(QDate(2024, 6, 5), QTime(9, 3, 7))};
        // running claims the home and opens its database as a real start would.
        Startup running(home, messages);
        QVERIFY(running.claimInstance());
        QVERIFY(running.openDatabase());
        running.restoreSettings();
        running.db().execute(QStringLiteral("INSERT INTO yeda (xh,xm) VALUES ('20240001','备份前')"));
        // writeBackup returns the backup file's path; the row is deleted afterwards, so only a
        // restore can bring it back.
        const QString backup =
            DatabaseFiles::writeBackup(running.db(), dir.path() + QStringLiteral("/bak"), clock.now());
        running.db().execute(QStringLiteral("DELETE FROM yeda"));

        std::unique_ptr<Startup> next;
        // The restart hook releases running's claim before the next Startup claims the home; as
        // third shows, a claim fails while another instance holds it.
        DataManagementWindow window({running.settings(), running.db(), messages, files, clock, {}, [&] {
                                         running.releaseInstance();
                                         next = std::make_unique<Startup>(home, messages);
                                         QVERIFY(next->claimInstance());
                                         QVERIFY(next->openDatabase());
                                     }});
        window.findChild<QLineEdit *>(QStringLiteral("restoreFile"))->setText(backup);
        // Yes answers the restore question, so the restore and the hook run within the click.
        messages.scriptAnswer(MessageService::Button::Yes);
        window.findChild<QPushButton *>(QStringLiteral("restoreButton"))->click();
        // next exists only if the hook ran, and its database must show the row from before the
        // backup.
        QVERIFY(next);
        QCOMPARE(next->db().scalar(QStringLiteral("SELECT xm FROM yeda")).toString(), QStringLiteral("备份前"));
        // The old instance no longer holds the home; a third start is turned away by the new one.
        Startup third(home, messages);
        // next still holds the home, so a further claim fails.
        QVERIFY(!third.claimInstance());
    }

    void folderAndAutomaticBackupAreKeptInTheDatabaseCopy()
    {
        Office o;
        o.open();
        // The scripted folder has no trailing slash; the edit then shows it with one added.
        o.files.scriptPath(o.home.folder() + QStringLiteral("/backups"));
        o.click("backupFolderBrowse");
        QCOMPARE(o.get<QLineEdit>("backupFolderEdit")->text(), o.home.folder() + QStringLiteral("/backups/"));
        // The click turns automatic backup on.
        o.get<QCheckBox>("autoBackupCheck")->click();
        o.window->close();

        // With the config file deleted, the database copy is the only source left, so
        // restoreFromDatabase must bring back both the folder with its slash and the automatic
        // backup flag.
        QFile::remove(o.home.home().configFile());
        Settings restarted(o.home.home());
        QVERIFY(restarted.restoreFromDatabase(o.home.db()));
        QCOMPARE(restarted.autoBackup(), true);
        QCOMPARE(restarted.backupFolder(), o.home.folder() + QStringLiteral("/backups/"));
    }
};

QTEST_MAIN(TestDataManagement)
#include "tst_datamanagement.moc"
