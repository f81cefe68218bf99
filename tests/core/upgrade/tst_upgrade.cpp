/*
 * Drives the upgrade flow end to end against a local HTTP server rooted in a temporary folder.
 * Tests publish a signed module list with publish(), then upgrade() builds an Upgrader over a
 * fresh home folder, runs it, and records log lines and byte progress in RecordingEvents. Pure
 * rules such as version parsing, local names and list parsing are checked directly through
 * UpgradeRules. The command-line tests run the admin executable and read its JSON summary. init()
 * empties both folders before every test and keeps one server across tests unless a test resets
 * it, and filesUnder() is the shared check that only the expected files arrived.
 */
#include "HttpPeer.h"
#include "TestHome.h"
#include "UpgradeFiles.h"
#include "core/shell/IniFile.h"
#include "core/shell/ServerEndpoint.h"
#include "core/shell/Settings.h"
#include "core/upgrade/UpgradeCheck.h"
#include "core/upgrade/UpgradeClient.h"
#include "core/upgrade/Upgrader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

using KeyPair = UpgradeKeyPair;
using Offered = OfferedModule;

// Collects what an upgrade run reports so tests can assert on log text and on the final progress
// values. When cancelAfterFirstBytes points at a flag, the first progress report with done above
// zero sets it. upgrade() hands the same pointer to run(), which is how cancelStopsAndKeepsOldFile
// stops a download partway through.
struct RecordingEvents : UpgradeEvents
{
    QStringList lines;
    // Both start at -1, so a run that never reported progress is told apart from one that reported
    // zero.
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    std::atomic_bool *cancelAfterFirstBytes = nullptr;
    void log(const QString &line) override { lines << line; }
    void byteProgress(qint64 total, qint64 done) override
    {
        // Only the latest pair is kept; downloadsNewerModulesIntoPlace compares them to show that
        // the last report reached the total.
        lastTotal = total, lastDone = done;
        if (cancelAfterFirstBytes && done > 0)
            *cancelAfterFirstBytes = true;
    }
};

void writeFile(const QString &file, const QByteArray &bytes)
{
    writeTestFile(file, bytes);
}

QByteArray readFile(const QString &file)
{
    QFile in(file);
    // A file that cannot be opened reads as a fixed marker rather than as empty bytes, so a
    // missing file never matches expected empty or real content by accident.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// Every file under a folder, relative, sorted: shows both what arrived and that no temporary file stayed.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot still
    // shows up and fails the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorted so the comparison does not depend on the order in which the directory iterator
    // returns files.
    files.sort();
    return files;
}

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void versions_data();
    void versions();
    void localNames_data();
    void localNames();
    void moduleListParsing_data();
    void moduleListParsing();
    void downloadsNewerModulesIntoPlace();
    void badDownloadKeepsOldFile_data();
    void badDownloadKeepsOldFile();
    void refusedListWritesNothing_data();
    void refusedListWritesNothing();
    void unsafeNamesAreRefused();
    void announcedVersion();
    void unreachableServerFails();
    void programFileIsCheckedBeforeReplacing_data();
    void programFileIsCheckedBeforeReplacing();
    void commandLine();
    void failedModuleKeepsTheProgram();
    void installedProgramIsUpgradedWithThePackage();
    void settingsFileKeepsTheDesksOwnSections();
    void cancelStopsAndKeepsOldFile();
    void signingToolMakesAcceptedFiles();
    void configuredServer();
    void startUpCheck_data();
    void startUpCheck();

private:
    // Writes the files, the module list and its signature (by `signer`) under the server's folder.
    void publish(const QList<Offered> &modules, const KeyPair &signer);
    // Runs one upgrade against the test server into m_home. A null publicKey means m_key's public
    // half. An empty but non-null string is passed on unchanged, which refusedListWritesNothing
    // uses to stand for no configured key.
    UpgradeRun upgrade(const QString &programVersion, RecordingEvents &events, const QString &publicKey = {});

    // Server root; publish() writes under its upgradefiles folder, which init() recreates before
    // every test.
    QTemporaryDir m_server;
    // Home folder the upgrade writes into; bin/tevanu inside it is the program path given to every
    // Upgrader built by upgrade().
    QTemporaryDir m_home;
    KeyPair m_key;
    // Created once and reused by later tests; unreachableServerFails resets it after stopping it,
    // so the next init() starts a new server.
    std::unique_ptr<HttpPeer> m_peer;
};

void TestUpgrade::init()
{
    // Both folders are emptied here because each QTemporaryDir keeps the same path for the whole
    // test object.
    QDir(m_server.path()).removeRecursively();
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_server.filePath(QStringLiteral("upgradefiles")));
    QDir().mkpath(m_home.path());
    if (!m_peer) {
        m_peer = std::make_unique<HttpPeer>(m_server.path());
        QVERIFY2(m_peer->error().isEmpty(), qPrintable(m_peer->error()));
    }
}

void TestUpgrade::publish(const QList<Offered> &modules, const KeyPair &signer)
{
    publishUpgrade(m_server.path(), modules, signer);
}

UpgradeRun TestUpgrade::upgrade(const QString &programVersion, RecordingEvents &events, const QString &publicKey)
{
    UpgradeClient client(5);
    // The program path lies inside the home, so a program module has a current file to stage
    // beside and to keep when staging is withheld.
    Upgrader upgrader(m_peer->url(), publicKey.isNull() ? m_key.publicBase64() : publicKey,
                      {AppHome(m_home.path()), m_home.filePath(QStringLiteral("bin/tevanu")), programVersion}, client);
    // The cancel pointer is null unless the test set one; the run reads the flag that
    // RecordingEvents sets from inside its progress callback.
    return upgrader.run(events, events.cancelAfterFirstBytes);
}

void TestUpgrade::versions_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("newer");
    QTest::newRow("build number") << "2.4.0.1"
                                  << "2.4.0.0" << true;
    QTest::newRow("same") << "2.4.0.0"
                          << "2.4.0.0" << false;
    // Parts compare as numbers, so 10 beats 9 even though "10" sorts before "9" as text.
    QTest::newRow("numbers, not text") << "10.0.0.0"
                                       << "9.0.0.0" << true;
    QTest::newRow("older by numbers") << "9.0.0.0"
                                      << "10.0.0.0" << false;
    QTest::newRow("minor beats build") << "1.2.0.0"
                                       << "1.1.9.9" << true;
    QTest::newRow("short form") << "1.2"
                                << "1.1.0.0" << true;
    QTest::newRow("short equal") << "1.1"
                                 << "1.1.0.0" << false;
    // A part may reach the 32-bit unsigned maximum; 4294967296, one more, is in the rejected list
    // below.
    QTest::newRow("largest number") << "4294967295.0.0.0"
                                    << "1.0.0.0" << true;
}

void TestUpgrade::versions()
{
    QFETCH(QString, announced);
    QFETCH(QString, local);
    QFETCH(bool, newer);
    const auto a = UpgradeRules::parseVersion(announced);
    const auto l = UpgradeRules::parseVersion(local);
    QVERIFY(a && l);
    QCOMPARE(UpgradeRules::isNewer(*a, *l), newer);
    // Every one of these must fail to parse: an empty string, an empty part, five parts, a letter,
    // a sign, a leading or trailing space, an out-of-range part and a comma separator.
    for (const char *bad : {"", "1..2", "1.2.3.4.5", "v1.2", "1.-2", " 1.2", "1.2 ", "4294967296", "1,2"})
        QVERIFY2(!UpgradeRules::parseVersion(QString::fromLatin1(bad)), bad);
}

void TestUpgrade::localNames_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("local");
    // Only the last path part is kept, whether folders are written with backslashes or slashes.
    // Where the file lands comes from the module type, as downloadsNewerModulesIntoPlace shows
    // when x\logo.jpg arrives under image/.
    QTest::newRow("backslash folder") << "x\\logo.jpg"
                                      << "logo.jpg";
    QTest::newRow("slash folders") << "a/b/sfpj.fr3"
                                   << "sfpj.fr3";
    QTest::newRow("plain") << "Config.ini"
                           << "Config.ini";
    QTest::newRow("chinese") << "模板\\收据.fr3"
                             << "收据.fr3";
    // Names that climb out, consist only of dots, are empty, end in a separator or hold a control
    // character all map to an empty name. unsafeNamesAreRefused shows such modules are refused.
    QTest::newRow("climbing") << "../../x"
                              << "";
    QTest::newRow("climbing backslash") << "..\\..\\x"
                                        << "";
    QTest::newRow("dot dot") << ".."
                             << "";
    QTest::newRow("ends in dot dot") << "a/.."
                                     << "";
    QTest::newRow("dot") << "x\\."
                         << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("folder only") << "image/"
                                 << "";
    QTest::newRow("control character") << "a\nb"
                                       << "";
}

void TestUpgrade::localNames()
{
    QFETCH(QString, announced);
    QFETCH(QString, local);
    QCOMPARE(UpgradeRules::localName(announced), local);
}

void TestUpgrade::moduleListParsing_data()
{
    // A valid hash is 64 lowercase hex characters; each row below breaks one field against it.
    const QByteArray hash(64, 'a');
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("modules");
    // Each line carries five tab-separated fields: type, version, name, size and hash. CRLF
    // endings and a blank line are accepted, so this row yields 2 modules.
    QTest::newRow("two lines, CRLF and blank")
        << "1\t1.2.0.0\ta.fr3\t10\t" + hash + "\r\n\r\n2\t1.2.0.0\tx\\b.jpg\t0\t" + hash + "\n"
        << 2;
    QTest::newRow("empty list") << QByteArray() << 0;
    // -1 means the whole list is rejected, not only the bad line.
    QTest::newRow("four fields") << QByteArray("1\t1.2.0.0\ta.fr3\t10\n") << -1;
    QTest::newRow("three-part version") << "1\t1.2.0\ta.fr3\t10\t" + hash << -1;
    QTest::newRow("negative size") << "1\t1.2.0.0\ta.fr3\t-1\t" + hash << -1;
    QTest::newRow("uppercase hash") << "1\t1.2.0.0\ta.fr3\t1\t" + QByteArray(64, 'A') << -1;
    QTest::newRow("short hash") << "1\t1.2.0.0\ta.fr3\t1\t" + QByteArray(63, 'a') << -1;
    QTest::newRow("not UTF-8") << QByteArray("1\t1.2.0.0\t\xc4\xe3.fr3\t1\t") + hash << -1;
}

void TestUpgrade::moduleListParsing()
{
    QFETCH(QByteArray, list);
    QFETCH(int, modules);
    QString error;
    const auto parsed = UpgradeRules::parseModuleList(list, &error);
    // A rejected list must come with an error text and an accepted one without it, so -1 and a
    // non-empty error always go together.
    QCOMPARE(parsed ? int(parsed->size()) : -1, modules);
    QCOMPARE(error.isEmpty(), modules >= 0);
}

void TestUpgrade::downloadsNewerModulesIntoPlace()
{
    // Large enough to need several network reads, which exercises progress reports and writing a
    // file in pieces.
    const QByteArray logo = "JPEG" + QByteArray(100000, 'l'); // more than one network read
    writeFile(m_home.filePath(QStringLiteral("prt/sfpj.fr3")), "old template");
    writeFile(m_home.filePath(QStringLiteral("config/same.ini")), "same bytes");
    publish({{"2", "2.4.0.1", "x\\logo.jpg", logo, {}},
             {"1", "2.4.0.0", "sfpj.fr3", "not newer", {}},
             {"7", "2.4.0.1", "odd.bin", "unknown type", {}},
             {"1", "2.4.0.1", "gone.fr3", QByteArray(), "never served"},
             {"3", "2.4.0.1", "same.ini", "same bytes", {}},
             {"1", "2.4.0.2", "sfpj.fr3", "new template", {}}},
            m_key);
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("2.4.0.0"), events);

    // The other modules are done; the run names the ones that failed.
    QCOMPARE(run.failure, QStringLiteral("以下文件没有升级成功：odd.bin、gone.fr3"));
    QStringList actions;
    for (const ModuleOutcome &m : run.modules)
        actions << m.name + u'=' + m.action;
    // Each entry keeps its own outcome: the first sfpj.fr3 entry is current, and the second
    // replaces the file.
    QCOMPARE(actions, QStringList({"x\\logo.jpg=downloaded", "sfpj.fr3=current", "odd.bin=failed", "gone.fr3=failed",
                                   "same.ini=current", "sfpj.fr3=downloaded"}));
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("image/logo.jpg"))), logo);
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("prt/sfpj.fr3"))), QByteArray("new template"));
    // The unknown type and the failed download leave no file, and no temporary copy remains beside
    // the written ones.
    QCOMPARE(filesUnder(m_home.path()), QStringList({"config/same.ini", "image/logo.jpg", "prt/sfpj.fr3"}));
    QCOMPARE(events.lines.first(), QStringLiteral("检测到服务端存在新版本，开始下载文件 x\\logo.jpg..."));
    QVERIFY(events.lines.contains(QStringLiteral("sfpj.fr3已是最新文件，无需升级.")));
    QVERIFY(events.lines.contains(QStringLiteral("odd.bin下载文件失败！未知的文件类型“7”")));
    // The final progress report must reach the total.
    QCOMPARE(events.lastDone, events.lastTotal);
}

void TestUpgrade::badDownloadKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QByteArray>("announced");
    const QByteArray good = QByteArray(200000, 'n');
    // Each row makes the served bytes disagree with what the list announces: other content of the
    // same size, extra bytes, or too few bytes.
    QTest::newRow("tampered, same size") << "sfpj.fr3" << QByteArray(good).replace(1000, 1, "X") << good;
    QTest::newRow("longer than announced") << "sfpj.fr3" << good + "tail" << good;
    QTest::newRow("shorter than announced") << "sfpj.fr3" << good.left(100) << good;
    // This row changes only the name and announces nothing separately; it must end in the same
    // failed outcome.
    QTest::newRow("server stops mid-file") << "cut-sfpj.fr3" << good << QByteArray();
}

void TestUpgrade::badDownloadKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, announced);
    const QByteArray old = "old template \x01\x02";
    const QString file = m_home.filePath(QStringLiteral("prt/") + name);
    writeFile(file, old);
    publish({{"1", "1.2.0.0", name, served, announced}, {"2", "1.2.0.0", "logo.jpg", "fine", {}}}, m_key);
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events);

    QCOMPARE(run.modules.size(), 2);
    QCOMPARE(run.modules.at(0).action, QStringLiteral("failed"));
    QVERIFY(!run.modules.at(0).reason.isEmpty());
    // The old file must be byte-for-byte unchanged after the failed download.
    QCOMPARE(readFile(file), old);
    // A failed module does not stop the run, so the picture listed after it is still downloaded.
    QCOMPARE(run.modules.at(1).action, QStringLiteral("downloaded")); // the next module is still done
    // Only the good picture and the untouched old file exist, so no partial download was left
    // beside it.
    QCOMPARE(filesUnder(m_home.path()), QStringList({"image/logo.jpg", "prt/" + name}));
}

void TestUpgrade::refusedListWritesNothing_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("signed by another key") << 0;
    QTest::newRow("list changed after signing") << 1;
    QTest::newRow("signature missing") << 2;
    QTest::newRow("no trusted key configured") << 3;
}

void TestUpgrade::refusedListWritesNothing()
{
    QFETCH(int, damage);
    // Case 0 signs with a separately constructed KeyPair that the test expects not to match m_key.
    // The other cases sign with m_key and then damage something.
    publish({{"2", "9.0.0.0", "logo.jpg", "evil", {}}}, damage == 0 ? KeyPair() : m_key);
    const QString list = m_server.filePath(QStringLiteral("upgradefiles/tvyesfdj2.mcf"));
    if (damage == 1)
        writeFile(list, readFile(list).replace("9.0.0.0", "9.0.0.1"));
    if (damage == 2)
        QFile::remove(list + QStringLiteral(".sig"));
    RecordingEvents events;
    // An empty, non-null key stands for no configured key; a null QString makes upgrade() use
    // m_key.
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events, damage == 3 ? QStringLiteral("") : QString());

    QVERIFY(!run.listAccepted);
    QVERIFY(!run.failure.isEmpty());
    QVERIFY(run.modules.isEmpty());
    // A refused list writes nothing at all into the home.
    QCOMPARE(filesUnder(m_home.path()), QStringList());
    if (damage == 3)
        QCOMPARE(events.lines, QStringList{QStringLiteral("未配置升级签名公钥，已停止升级。")});
}

void TestUpgrade::unsafeNamesAreRefused()
{
    // Both climbing names are refused before any download, and the plain name after them still
    // goes in. Type 3 lands under config/.
    publish({{"3", "9.0.0.0", "../../x", QByteArray(), "outside"},
             {"3", "9.0.0.0", "..", QByteArray(), "outside"},
             {"3", "9.0.0.0", "ok.ini", "inside", {}}},
            m_key);
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events);
    QCOMPARE(run.modules.at(0).action, QStringLiteral("refused"));
    QCOMPARE(run.modules.at(1).action, QStringLiteral("refused"));
    QCOMPARE(run.modules.at(2).action, QStringLiteral("downloaded"));
    QCOMPARE(filesUnder(m_home.path()), QStringList{QStringLiteral("config/ok.ini")});
}

void TestUpgrade::announcedVersion()
{
    UpgradeClient client(5);
    // No public key or program path is needed just to read the announced version.
    Upgrader upgrader(m_peer->url(), {}, {AppHome(m_home.path()), {}, QStringLiteral("1.1.0.0")}, client);
    const QString ini = m_server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini"));
    writeFile(ini, "[ver]\r\nvernumber=1.2.0.0\r\n");
    // The version comes from vernumber in the [ver] section, and CRLF line endings are accepted.
    QCOMPARE(upgrader.announcedVersion(), std::optional<QString>(QStringLiteral("1.2.0.0")));
    writeFile(ini, "[other]\nx=1\n");
    // A readable file without that key gives the string "0" rather than a failure.
    QCOMPARE(upgrader.announcedVersion(), std::optional<QString>(QStringLiteral("0")));
    QFile::remove(ini);
    QString error;
    // Only a file that cannot be fetched is an error, reported through the optional out-parameter.
    QVERIFY(!upgrader.announcedVersion(&error));
    QVERIFY(!error.isEmpty());
}

void TestUpgrade::unreachableServerFails()
{
    publish({{"2", "9.0.0.0", "logo.jpg", "fine", {}}}, m_key);
    // Everything is published first, so the failure comes only from the stopped server.
    m_peer->stop();
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events);
    // The reset comes straight after the run, so even if a check below fails, the next init()
    // starts a fresh server.
    m_peer.reset(); // the next test starts a fresh server
    QVERIFY(!run.listAccepted);
    QVERIFY(!run.failure.isEmpty());
    QCOMPARE(filesUnder(m_home.path()), QStringList());
}

void TestUpgrade::programFileIsCheckedBeforeReplacing_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("installed");
    // The staged program is run and must print exactly the announced version and exit with zero. A
    // longer number that only begins with that version does not count.
    QTest::newRow("prints the announced version") << QByteArray("echo tevanu 1.2.0.0") << true;
    QTest::newRow("prints another version") << QByteArray("echo tevanu 1.1.0.0") << false;
    QTest::newRow("fails") << QByteArray("echo tevanu 1.2.0.0; exit 3") << false;
    QTest::newRow("prefix of the version") << QByteArray("echo tevanu 1.2.0.01") << false;
}

void TestUpgrade::programFileIsCheckedBeforeReplacing()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, installed);
    const QString program = m_home.filePath(QStringLiteral("bin/tevanu"));
    const QByteArray oldProgram = "#!/bin/sh\n# the running one\necho tevanu 1.1.0.0\n";
    writeFile(program, oldProgram);
    const QByteArray newProgram = "#!/bin/sh\n" + script + "\n";
    // Type 4 named bin\tevanu is the program itself. The run downloads it to a staged file beside
    // the program and does not install it.
    publish({{"4", "1.2.0.0", "bin\\tevanu", newProgram, {}}}, m_key);
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events);
    QCOMPARE(run.modules.at(0).action, QStringLiteral("downloaded"));
    QCOMPARE(run.stagedProgram, Upgrader::stagedProgramFile(program));
    QCOMPARE(readFile(program), oldProgram); // nothing replaced by the download itself
    QVERIFY(events.lines.contains(QStringLiteral("主程序下载成功！开始覆盖自身处理...")));

    // Installing is a separate step that checks the staged file's output against stagedVersion
    // before replacing anything.
    const QString error = Upgrader::installProgram(run.stagedProgram, program, run.stagedVersion);
    QCOMPARE(error.isEmpty(), installed);
    QCOMPARE(readFile(program), installed ? newProgram : oldProgram);
    // The staged file is gone afterwards, whether or not it was installed.
    QVERIFY(!QFileInfo::exists(run.stagedProgram));
    if (installed)
        QCOMPARE(readFile(Upgrader::oldProgramFile(program)), oldProgram);
}

// The program goes in only with everything else: one module failing keeps the running program, removes the staged
// one and ends the command with a non-zero status naming the module.
void TestUpgrade::failedModuleKeepsTheProgram()
{
    const QString program = m_home.filePath(QStringLiteral("bin/tevanu"));
    const QByteArray oldProgram = "#!/bin/sh\necho tevanu 1.1.0.0\n";
    writeFile(program, oldProgram);
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    publish({{"4", "1.2.0.0", "bin\\tevanu", "#!/bin/sh\necho tevanu 1.2.0.0\n", {}},
             {"1", "1.2.0.0", "sfpj.fr3", QByteArray(), "never served"},
             {"2", "1.2.0.0", "logo.jpg", "new logo", {}}},
            m_key);
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events);
    QStringList actions;
    for (const ModuleOutcome &m : run.modules)
        actions << m.name + u'=' + m.action;
    // withheld means the program was not staged because another module failed. The picture after
    // the failed template still goes in.
    QCOMPARE(actions, QStringList({"bin\\tevanu=withheld", "sfpj.fr3=failed", "logo.jpg=downloaded"}));
    QVERIFY(run.stagedProgram.isEmpty());
    QVERIFY2(run.failure.contains(QStringLiteral("sfpj.fr3")), qPrintable(run.failure));
    QCOMPARE(readFile(program), oldProgram);
    QCOMPARE(filesUnder(m_home.path()), QStringList({"bin/tevanu", "image/logo.jpg"}));

    // The command-line run needs the announced version on the server and the public key in the
    // home's settings.
    writeFile(m_server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), "[ver]\nvernumber=1.2.0.0\n");
    writeFile(m_home.filePath(QStringLiteral("config/Config.ini")),
              ("[upgrade]\npublickey=" + m_key.publicBase64() + u'\n').toUtf8());
    QByteArray out, err;
    // The same failure through the admin command must end with a non-zero status.
    QVERIFY(TestHome::runAdmin(m_home.path(), {"upgrade", "--url", m_peer->url(), "--program", program, "--json"}, &out,
                               &err) != 0);
    QVERIFY2(err.contains("sfpj.fr3"), err.constData());
    const QJsonArray modules = QJsonDocument::fromJson(out).object().value("modules").toArray();
    QCOMPARE(modules.at(0).toObject().value("action").toString(), QStringLiteral("withheld"));
    QCOMPARE(readFile(program), oldProgram);
    // The command also leaves no staged program behind.
    QVERIFY(!QFileInfo::exists(Upgrader::stagedProgramFile(program)));
}

// Installed from the package, the program lives where the clerk cannot write: it is upgraded with the package, and
// the templates and pictures of the home still are. (Run as an ordinary user; as root the test runs the command as
// "nobody".)
void TestUpgrade::installedProgramIsUpgradedWithThePackage()
{
    QTemporaryDir system;
    const QString program = system.filePath(QStringLiteral("bin/tevanu"));
    const QByteArray oldProgram = "#!/bin/sh\necho tevanu 1.1.0.0\n";
    writeFile(program, oldProgram);
    // Read and execute for everyone but write for no one, on the file and both folders, so the
    // upgrading user cannot change the program or create files beside it.
    const auto readable =
        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(program, readable);
    QFile::setPermissions(system.path(), readable);
    QFile::setPermissions(system.filePath(QStringLiteral("bin")), readable);
    writeFile(m_home.filePath(QStringLiteral("prt/sfpj.fr3")), "old template");
    writeFile(m_server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), "[ver]\nvernumber=1.2.0.0\n");
    writeFile(m_home.filePath(QStringLiteral("config/Config.ini")),
              ("[upgrade]\npublickey=" + m_key.publicBase64() + u'\n').toUtf8());
    publish({{"4", "1.2.0.0", "bin\\tevanu", "#!/bin/sh\necho tevanu 1.2.0.0\n", {}},
             {"1", "1.2.0.0", "sfpj.fr3", "new template", {}}},
            m_key);

    QStringList command{adminExecutable(), "--home",    m_home.path(), "upgrade", "--url",
                        m_peer->url(),     "--program", program,       "--json"};
    // Root is not held back by these permissions, so under root the home is handed to nobody and
    // the command runs as that user through runuser.
    if (::geteuid() == 0) {
        QVERIFY(QProcess::execute(QStringLiteral("chown"), {"-R", "nobody", m_home.path()}) == 0);
        command = QStringList{"-u", "nobody", "--"} + command;
        command.prepend(QStringLiteral("runuser"));
    }
    QProcess admin;
    // takeFirst() separates the executable from its arguments, covering both the runuser form and
    // the plain form.
    admin.start(command.takeFirst(), command);
    QVERIFY(admin.waitForFinished(60000));
    const QByteArray out = admin.readAllStandardOutput();
    QVERIFY2(admin.exitCode() == 0, admin.readAllStandardError().constData());
    const QJsonObject summary = QJsonDocument::fromJson(out).object();
    const QJsonArray modules = summary.value("modules").toArray();
    // The program is reported as package rather than downloaded, and the summary has no program
    // entry.
    QCOMPARE(modules.at(0).toObject().value("action").toString(), QStringLiteral("package"));
    QCOMPARE(modules.at(1).toObject().value("action").toString(), QStringLiteral("downloaded"));
    QVERIFY(!summary.contains("program"));
    QCOMPARE(readFile(program), oldProgram);
    // Nothing staged or backed up appears beside the read-only program.
    QCOMPARE(QDir(system.filePath(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tevanu")});
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("prt/sfpj.fr3"))), QByteArray("new template"));
    // The home holds no bin folder, since the program was never fetched into it.
    QCOMPARE(filesUnder(m_home.path()), QStringList({"config/Config.ini", "prt/sfpj.fr3"}));
}

// A signed settings file replaces the desk's settings, except where the data lives and where upgrades come from.
void TestUpgrade::settingsFileKeepsTheDesksOwnSections()
{
    const QString config = m_home.filePath(QStringLiteral("config/Config.ini"));
    writeFile(config, "[database]\nengine=postgresql\nhost=office\nname=tevanu\n[upgrade]\nurl=http://own/\n"
                      "publickey=OWNKEY\n[print]\nprint_zs=1\n");
    // The published settings change every section. Afterwards database and upgrade keep the desk's
    // values, while print takes the published value.
    publish({{"3",
              "1.2.0.0",
              "Config.ini",
              "[database]\nengine=sqlite\n[upgrade]\nurl=http://elsewhere/\npublickey=OTHERKEY\n[print]\nprint_zs=3\n",
              {}}},
            m_key);
    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("1.1.0.0"), events);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QCOMPARE(run.modules.at(0).action, QStringLiteral("downloaded"));
    IniFile ini(config);
    QVERIFY(ini.load());
    QCOMPARE(ini.readString("database", "engine"), QStringLiteral("postgresql"));
    QCOMPARE(ini.readString("database", "host"), QStringLiteral("office"));
    QCOMPARE(ini.readString("upgrade", "url"), QStringLiteral("http://own/"));
    QCOMPARE(ini.readString("upgrade", "publickey"), QStringLiteral("OWNKEY"));
    QCOMPARE(ini.readInteger("print", "print_zs", 0), 3);
    QCOMPARE(filesUnder(m_home.path()), QStringList{QStringLiteral("config/Config.ini")});
}

void TestUpgrade::cancelStopsAndKeepsOldFile()
{
    writeFile(m_home.filePath(QStringLiteral("image/big.jpg")), "old picture");
    // The 8 MiB picture is large enough for progress to be reported before it ends, so the flag is
    // set mid-file. These entries give only four fields.
    publish({{"2", "2.0.0.0", "big.jpg", QByteArray(8 << 20, 'b')}, {"2", "2.0.0.0", "next.jpg", "next"}}, m_key);
    // Shared by the events, which set it, and the run, which reads it between reads.
    std::atomic_bool cancel = false;
    RecordingEvents events;
    events.cancelAfterFirstBytes = &cancel;
    const UpgradeRun run = upgrade(QStringLiteral("1.0.0.0"), events);
    QCOMPARE(run.failure, QStringLiteral("已取消"));
    // After cancelling, the next module is not started at all.
    QCOMPARE(run.modules.size(), 1); // the next module is not started
    QCOMPARE(run.modules.at(0).action, QStringLiteral("failed"));
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("image/big.jpg"))), QByteArray("old picture"));
    // No partial copy of the cancelled download remains.
    QCOMPARE(filesUnder(m_home.path()), QStringList{QStringLiteral("image/big.jpg")});
}

void TestUpgrade::commandLine()
{
    writeFile(m_server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), "[ver]\nvernumber=99.0.0.0\n");
    writeFile(m_home.filePath(QStringLiteral("config/Config.ini")),
              ("[upgrade]\npublickey=" + m_key.publicBase64() + u'\n').toUtf8());
    publish({{"2", "99.0.0.0", "x\\logo.jpg", "new logo", {}}, {"3", "99.0.0.0", "../../x", QByteArray(), "no"}},
            m_key);
    QByteArray out;
    QByteArray err;
    // A refused module is a failure: the command says which and ends with a non-zero status.
    QVERIFY(TestHome::runAdmin(m_home.path(), {"upgrade", "--url", m_peer->url(), "--json"}, &out, &err) != 0);
    // The refused name is reported on standard error.
    QVERIFY2(err.contains("../../x"), err.constData());
    const QJsonObject summary = QJsonDocument::fromJson(out).object();
    // The JSON summary carries the version read from the server's version file.
    QCOMPARE(summary.value("announced").toString(), QStringLiteral("99.0.0.0"));
    const QJsonArray modules = summary.value("modules").toArray();
    QCOMPARE(modules.size(), 2);
    QCOMPARE(modules.at(0).toObject().value("action").toString(), QStringLiteral("downloaded"));
    QCOMPARE(modules.at(1).toObject().value("action").toString(), QStringLiteral("refused"));
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("image/logo.jpg"))), QByteArray("new logo"));

    // A list signed by someone else: refused, exit status not zero.
    publish({{"2", "99.0.0.0", "logo.jpg", "evil", {}}}, KeyPair());
    QVERIFY(TestHome::runAdmin(m_home.path(), {"upgrade", "--url", m_peer->url(), "--json"}, &out, &err) != 0);
    QVERIFY2(err.contains("refused"), err.constData());
    // The picture from the first run is unchanged, so the refused list wrote nothing.
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("image/logo.jpg"))), QByteArray("new logo"));
}

// The publishing script (openssl) and the program (libsodium) agree on keys, signatures and the list format.
void TestUpgrade::signingToolMakesAcceptedFiles()
{
    QTemporaryDir work;
    // The script path is built from the source folder given at build time.
    const QString script = QStringLiteral(TEVANU_SOURCE_DIR "/tools/sign_upgrade.sh");
    const QString key = work.filePath(QStringLiteral("upgrade.pem"));
    QProcess keygen;
    keygen.start(script, {"keygen", key});
    QVERIFY(keygen.waitForFinished(30000));
    QCOMPARE(keygen.exitCode(), 0);
    // keygen prints the public key on standard output, and the test passes it straight to
    // upgrade() as the key to check against.
    const QString publicKey = QString::fromLatin1(keygen.readAllStandardOutput()).trimmed();

    writeFile(work.filePath(QStringLiteral("release/image/logo.jpg")), "signed logo");
    writeFile(work.filePath(QStringLiteral("release/prt/收据.fr3")), "signed template");
    QProcess sign;
    sign.start(script, {"sign", key, work.filePath(QStringLiteral("release")), "3.0.0.0"});
    QVERIFY(sign.waitForFinished(30000));
    QVERIFY2(sign.exitCode() == 0, sign.readAllStandardError().constData());
    // The old server root is removed so the release folder can be renamed into its place.
    QDir(m_server.path()).removeRecursively();
    QVERIFY(QDir().rename(work.filePath(QStringLiteral("release")), m_server.path()));

    RecordingEvents events;
    const UpgradeRun run = upgrade(QStringLiteral("2.0.0.0"), events, publicKey);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QCOMPARE(run.modules.size(), 2);
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("image/logo.jpg"))), QByteArray("signed logo"));
    // A non-ASCII file name survives the round trip between the script and the program.
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("prt/收据.fr3"))), QByteArray("signed template"));
    UpgradeClient client(5);
    Upgrader upgrader(m_peer->url(), {}, {AppHome(m_home.path()), {}, {}}, client);
    QCOMPARE(upgrader.announcedVersion(), std::optional<QString>(QStringLiteral("3.0.0.0")));
}

// [upgrade] url wins; else the endpoint file names the server; else there is nothing to check.
void TestUpgrade::configuredServer()
{
    const AppHome home(m_home.path());
    // With an empty home there is no url at all.
    QCOMPARE(Upgrader::configuredUrl(Settings(home)), QString());
    ServerEndpoint endpoint;
    endpoint.host = QStringLiteral("upgrade.example.org");
    endpoint.taskPort = 8080;
    QVERIFY(endpoint.save(home, Settings(home).serverCipherKey()));
    // With only the endpoint file, the url is built from host and taskPort with a trailing slash.
    QCOMPARE(Upgrader::configuredUrl(Settings(home)), QStringLiteral("http://upgrade.example.org:8080/"));
    writeFile(home.configFile(), "[upgrade]\nurl=https://files.example.org/tevanu\npublickey= abc= \n");
    const Settings settings(home);
    // The configured url gains a trailing slash, and the key loses its surrounding spaces.
    QCOMPARE(Upgrader::configuredUrl(settings), QStringLiteral("https://files.example.org/tevanu/"));
    QCOMPARE(Upgrader::configuredPublicKey(settings), QStringLiteral("abc="));
}

void TestUpgrade::startUpCheck_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("newer") << QByteArray("[ver]\nvernumber=1.2\n") << QStringList{"1.2"};
    QTest::newRow("same") << QByteArray("[ver]\nvernumber=1.1\n") << QStringList();
    QTest::newRow("no key") << QByteArray("[ver]\n") << QStringList();
    QTest::newRow("not a version") << QByteArray("[ver]\nvernumber=new\n") << QStringList();
}

// Checks until the server answers once, then never again; a newer version opens the window once.
void TestUpgrade::startUpCheck()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, opened);
    QStringList calls;
    UpgradeCheck check(
        m_peer->url(), QStringLiteral("1.1.0.0"), [&](const QString &v) { calls << v; }, 20);
    check.start();
    QTest::qWait(200);
    // Before the version file exists, the check keeps trying again.
    QVERIFY(check.attempts() >= 2); // no file yet: tried again
    QVERIFY(!check.answered());
    writeFile(m_server.filePath(QStringLiteral("upgradefiles/tvyesfdlupgrade.ini")), ini);
    // QTRY_VERIFY polls until the check has seen an answer.
    QTRY_VERIFY(check.answered());
    const int attempts = check.attempts();
    QTest::qWait(200);
    // No further attempts follow the first answer, whatever it said.
    QCOMPARE(check.attempts(), attempts);
    // Only the newer row calls back, once, with the version exactly as written in the file.
    QCOMPARE(calls, opened);
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
