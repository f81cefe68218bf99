/*
 * Drives the upgrade window end to end against a local HTTP peer that serves one temporary folder,
 * while a second temporary folder is the program's home. Each test writes the server's version ini
 * and the upgrade entries with publishUpgrade and the fixture's key pair, builds the window
 * through window(), clicks the start button, and then reads the log view, progress bar, recorded
 * messages and restart counter. The restart callback only counts calls, so a restart shows up as
 * m_restarts reaching one. Each test ends once the window is destroyed, which its QPointer reports
 * by turning null.
 */
#include "HttpPeer.h"
#include "UpgradeFiles.h"
#include "ui/RecordingMessageService.h"
#include "ui/shell/UpgradeWindow.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestUpgradeWindow : public QObject
{
    Q_OBJECT

private slots:
    void upgradesAndRestarts();
    void aFailedModuleKeepsTheProgram();
    void unreachableServerShowsTheOnlyMessage();
    void exitCancelsARunningDownload();

private:
    UpgradeWindow *window(const QString &url, const QString &home, const QString &program);

    // One key pair for all tests: publishUpgrade gets the pair and every window gets its public
    // half in Base64.
    UpgradeKeyPair m_key;
    // Collects the message boxes the window would show; tests clear it before they count messages.
    RecordingMessageService m_messages;
    // Incremented by the restart callback that window() installs; reset by each test that checks
    // it.
    int m_restarts = 0;
};

UpgradeWindow *TestUpgradeWindow::window(const QString &url, const QString &home, const QString &program)
{
    auto *w = new UpgradeWindow({url,
                                 m_key.publicBase64(),
                                 {AppHome(home), program, QStringLiteral("1.1.0.0")},
                                 m_messages,
                                 [this] { ++m_restarts; },
                                 5,
                                 10});
    w->show();
    return w;
}

void TestUpgradeWindow::upgradesAndRestarts()
{
    QTemporaryDir server;
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("bin/tevanu"));
    // The installed program starts as a small script whose contents the test compares against
    // after the upgrade.
    writeTestFile(program, "#!/bin/sh\necho old\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    writeTestFile(server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), "[ver]\nvernumber=1.2.0.0\n");
    const QByteArray newProgram = "#!/bin/sh\necho tevanu 1.2.0.0\n";
    // Two entries: a 300000-byte picture under a backslash path and the program itself, published
    // in this order.
    publishUpgrade(server.path(),
                   {{"2", "1.2.0.0", "x\\logo.jpg", QByteArray(300000, 'j')}, {"4", "1.2.0.0", "tevanu", newProgram}},
                   m_key);
    HttpPeer peer(server.path());
    // A peer that failed to start would make every later wait time out, so its error is reported
    // at once.
    QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));

    m_restarts = 0;
    m_messages.clear();
    // QPointer lets the test see the window destroy itself after close() without holding a
    // dangling pointer.
    QPointer<UpgradeWindow> w = window(peer.url(), home.path(), program);
    auto *start = w->findChild<QPushButton *>(QStringLiteral("startButton"));
    auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("logView"));
    QTest::mouseClick(start, Qt::LeftButton);
    // The start button is disabled as soon as the upgrade runs.
    QVERIFY(!start->isEnabled());
    // Waits up to 20 s for the restart callback to fire exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(m_restarts, 1, 20000);

    // The log has one line per step in order: connecting, connected, one download line per
    // published entry, then the program's replacement and the restart notice.
    QCOMPARE(memo->toPlainText().split(u'\n'),
             QStringList({"正在连接服务器，请稍后...", "已成功连接服务器，开始升级处理。",
                          "检测到服务端存在新版本，开始下载文件 x\\logo.jpg...",
                          "检测到服务端存在新版本，开始下载文件 tevanu...", "主程序下载成功！开始覆盖自身处理...",
                          "即将重启本程序..."}));
    QCOMPARE(w->windowTitle(), QStringLiteral("软件升级"));
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("downloadProgress"));
    // A finished run leaves the progress bar full.
    QCOMPARE(bar->value(), bar->maximum());
    // The picture published as x\logo.jpg lands in the home's image folder with all 300000 bytes.
    QCOMPARE(QFile(home.filePath(QStringLiteral("image/logo.jpg"))).size(), 300000);
    QFile installed(program);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), newProgram);
    // A successful run shows no message box at all.
    QVERIFY(m_messages.messages().isEmpty());
    w->close();
    QTRY_VERIFY(w.isNull());
}

// A module the server cannot serve: the other files are upgraded, the program stays as it was, no restart, and the
// log names what failed.
void TestUpgradeWindow::aFailedModuleKeepsTheProgram()
{
    QTemporaryDir server;
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("bin/tevanu"));
    writeTestFile(program, "#!/bin/sh\necho old\n");
    writeTestFile(server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), "[ver]\nvernumber=1.2.0.0\n");
    publishUpgrade(server.path(),
                   {{"2", "1.2.0.0", "x\\logo.jpg", QByteArray(300000, 'j')},
                    {"1", "1.2.0.0", "missing.fr3", QByteArray(), "never served"},
                    {"4", "1.2.0.0", "tevanu", "#!/bin/sh\necho tevanu 1.2.0.0\n"}},
                   m_key);
    HttpPeer peer(server.path());
    QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));

    m_restarts = 0;
    QPointer<UpgradeWindow> w = window(peer.url(), home.path(), program);
    auto *start = w->findChild<QPushButton *>(QStringLiteral("startButton"));
    auto *memo = w->findChild<QPlainTextEdit *>(QStringLiteral("logView"));
    QTest::mouseClick(start, Qt::LeftButton);
    // With no restart, the start button being enabled again is the sign that the run has ended.
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 20000);

    const QStringList lines = memo->toPlainText().split(u'\n');
    QVERIFY(lines.at(4).startsWith(QStringLiteral("missing.fr3下载文件失败！")));
    // The run ends with two lines: the program was not replaced, and the reason, naming the failed
    // file.
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({"其他文件没有升级成功，本程序未替换。", "升级处理失败！失败原因：以下文件没有升级成功：missing.fr3"}));
    QCOMPARE(m_restarts, 0);
    QCOMPARE(QFile(home.filePath(QStringLiteral("image/logo.jpg"))).size(), 300000);
    QFile kept(program);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("#!/bin/sh\necho old\n"));
    // Listing hidden files too proves that no downloaded or temporary copy of the program was left
    // beside it.
    QCOMPARE(QDir(home.filePath(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tevanu")});
    w->close();
    QTRY_VERIFY(w.isNull());
}

void TestUpgradeWindow::unreachableServerShowsTheOnlyMessage()
{
    QTemporaryDir server;
    QTemporaryDir home;
    // The peer is started only to get a URL and is destroyed at the end of this scope, so the
    // window connects to an address where nothing answers.
    QString url;
    {
        HttpPeer peer(server.path());
        url = peer.url();
    } // nobody listens there any more
    m_messages.clear();
    QPointer<UpgradeWindow> w = window(url, home.path(), home.filePath(QStringLiteral("tevanu")));
    auto *start = w->findChild<QPushButton *>(QStringLiteral("startButton"));
    QTest::mouseClick(start, Qt::LeftButton);
    // Waits until exactly one message box is recorded; the log view is not read here.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.messages().size(), 1, 20000);
    QCOMPARE(m_messages.captions(), QStringList{QStringLiteral("错误提示")});
    QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("连接服务器失败，请稍后再试。")});
    // After the failure the start button is usable again.
    QVERIFY(start->isEnabled());
    w->close();
    QTRY_VERIFY(w.isNull());
}

void TestUpgradeWindow::exitCancelsARunningDownload()
{
    QTemporaryDir server;
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("image/slow-logo.jpg"));
    writeTestFile(picture, "old picture");
    writeTestFile(server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), "[ver]\nvernumber=1.2.0.0\n");
    // 4 << 20 is 4194304 bytes, large enough that the download is still running when exit is
    // clicked.
    publishUpgrade(server.path(), {{"2", "1.2.0.0", "slow-logo.jpg", QByteArray(4 << 20, 's')}}, m_key); // ~50 s
    HttpPeer peer(server.path());
    QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));

    QPointer<UpgradeWindow> w = window(peer.url(), home.path(), home.filePath(QStringLiteral("tevanu")));
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("startButton")), Qt::LeftButton);
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("downloadProgress"));
    // Exit is clicked only once the bar shows progress, so it hits a transfer already under way.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 20000);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    // The window must close within 5 s, far below the time the full download would take.
    QVERIFY(clock.elapsed() < 5000);
    QFile kept(picture);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The cancelled download leaves the old picture untouched.
    QCOMPARE(kept.readAll(), QByteArray("old picture"));
    // Listing hidden files too shows that no partial download remains in the image folder.
    QCOMPARE(QDir(home.filePath(QStringLiteral("image"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("slow-logo.jpg")});
}

QTEST_MAIN(TestUpgradeWindow)
#include "tst_upgradewindow.moc"
