/*
 * Checks BackupRetention, which picks backups to delete by their file names and can prune a
 * folder. A name counts only as yyyyMMddhhmmss, an optional two-digit _NN suffix, then a
 * lower-case .bak. stampOf parses that moment. toRemove applies the week, month and year rules
 * against a given now. prune also keeps our names with other contents and symbolic links, and
 * returns a Summary with counts and the newest name.
 */
#include "core/database/BackupRetention.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed now, a Thursday, so each row's ages fall in known weeks and months.
const QDateTime now(QDate(2024, 12, 12), QTime(17, 30, 0));

QString nameAt(const QDateTime &moment, const QString &suffix = {})
{
    // Builds the name prune and toRemove look for; the suffix goes before the extension, as in
    // 20241212173000_01.bak.
    return moment.toString(QStringLiteral("yyyyMMddhhmmss")) + suffix + QStringLiteral(".bak");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The SQLite header text with its NUL, then filler; the literal keeps the embedded NUL.
const QByteArray sqliteHead = QByteArrayLiteral("SQLite format 3\0 and pages");

} // namespace

// Which backups stay in the backup folder: every one of the last week, one a week for eight weeks, one a month for
// a year, always the newest; never a file the program did not write.
class BackupRetentionTest : public QObject
{
    Q_OBJECT

private slots:
    void stampsKept_data();
    void stampsKept();
    void onlyOurNamesHaveStamps_data();
    void onlyOurNamesHaveStamps();
    void pruneRemovesOnlyOurOwnFiles();
};

void BackupRetentionTest::stampsKept_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("removed");
    // Days and hours back from now: at(0, 2) is 15:30 on 12 December.
    const auto at = [](int days, int hours = 0) {
        return nameAt(now.addDays(-days).addSecs(-3600 * hours));
    };
    QTest::newRow("nothing") << QStringList{} << QStringList{};
    // All lie within seven days, even 6 days 23 hours back, so none is removed.
    QTest::newRow("every backup of the last seven days")
        << QStringList{at(0), at(0, 2), at(1), at(3), at(6, 23)} << QStringList{};
    // 2024-12-12 is a Thursday: days 8 to 10 back lie in one week (Mon 2 – Sun 8 December), day 11 in the one before.
    QTest::newRow("one a week after the first seven days")
        << QStringList{at(0), at(8), at(9), at(10), at(11)} << QStringList{at(9), at(10)};
    // Days 70 and 72 back: 3 and 1 October; 100: 3 September; 300 and 310: 16 and 6 February.
    QTest::newRow("one a month after eight weeks")
        << QStringList{at(0), at(70), at(72), at(100), at(300), at(310)} << QStringList{at(72), at(310)};
    // 370 and 800 days are past the year, and at(0) is the newest, so both go.
    QTest::newRow("nothing older than a year") << QStringList{at(0), at(370), at(800)} << QStringList{at(370), at(800)};
    // Both are past a year; the one 800 days back stays only because it is the newest.
    QTest::newRow("the newest stays however old") << QStringList{at(800), at(900)} << QStringList{at(900)};
    // Same second: the _01 name counts as newer, so it stays as the newest and the plain one goes.
    QTest::newRow("a second backup of one second is the newer")
        << QStringList{at(400), nameAt(now.addDays(-400), QStringLiteral("_01"))} << QStringList{at(400)};
    // A stamp after now has a negative age and must not be removed.
    QTest::newRow("a stamp after now (a clock set wrong) is kept")
        << QStringList{nameAt(now.addDays(30)), at(0)} << QStringList{};
    // A .txt tail, no stamp, month 13 and a 13-digit stamp all fail to parse, so toRemove ignores
    // them rather than deleting them.
    QTest::newRow("other names are never in the list")
        << QStringList{at(0), QStringLiteral("20200101000000.bak.txt"), QStringLiteral("old.bak"),
                       QStringLiteral("20201301000000.bak"), QStringLiteral("2020010100000.bak")}
        << QStringList{};
}

void BackupRetentionTest::stampsKept()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, removed);
    QStringList got = BackupRetention::toRemove(names, now);
    // Both sides are sorted because the order toRemove returns is not under test.
    got.sort();
    removed.sort();
    QCOMPARE(got, removed);
}

void BackupRetentionTest::onlyOurNamesHaveStamps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("plain") << QStringLiteral("20241212173000.bak") << true;
    QTest::newRow("second of a second") << QStringLiteral("20241212173000_07.bak") << true;
    QTest::newRow("month 13") << QStringLiteral("20241312173000.bak") << false;
    QTest::newRow("upper-case extension") << QStringLiteral("20241212173000.BAK") << false;
    QTest::newRow("prefix") << QStringLiteral("x20241212173000.bak") << false;
    // Only a two-digit suffix is accepted, so _100 is rejected.
    QTest::newRow("three-digit suffix") << QStringLiteral("20241212173000_100.bak") << false;
    // A name that merely starts with a valid name, such as a partial write, is not ours.
    QTest::newRow("partial") << QStringLiteral("20241212173000.bak.Ab12Cd.part") << false;
}

void BackupRetentionTest::onlyOurNamesHaveStamps()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(BackupRetention::stampOf(name).has_value(), ours);
}

void BackupRetentionTest::pruneRemovesOnlyOurOwnFiles()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString newest = nameAt(now);
    const QString old = nameAt(now.addDays(-500));
    const QString oldServer = nameAt(now.addDays(-501));
    const QString foreignContent = nameAt(now.addDays(-502)); // our name, not our contents
    // Our name, but made below as a symbolic link to a database file.
    const QString link = nameAt(now.addDays(-503));
    const QString otherName = QStringLiteral("20200101000000 copy.bak");
    QVERIFY(write(folder.filePath(newest), sqliteHead));
    QVERIFY(write(folder.filePath(old), sqliteHead));
    // Old, our name, a dump header rather than SQLite: the test expects it removed like a database
    // backup.
    QVERIFY(write(folder.filePath(oldServer), QByteArrayLiteral("PGDMP\x01\x0e")));
    QVERIFY(write(folder.filePath(foreignContent), QByteArrayLiteral("my holiday photos")));
    QVERIFY(write(folder.filePath(otherName), sqliteHead));
    QVERIFY(write(folder.filePath(QStringLiteral("target")), sqliteHead));
    // The link points at a real database, so only its being a link can keep it.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(link)));

    const BackupRetention::Summary summary = BackupRetention::prune(dir.path(), now);
    // Only old and oldServer go, although all four old names are past a year.
    QCOMPARE(summary.removed, 2);
    QVERIFY(!folder.exists(old));
    QVERIFY(!folder.exists(oldServer));
    for (const QString &kept : {newest, foreignContent, otherName, QStringLiteral("target")})
        QVERIFY2(folder.exists(kept), qPrintable(kept));
    QVERIFY(QFileInfo(folder.filePath(link)).isSymLink());
    QCOMPARE(summary.newest, newest);
    QCOMPARE(summary.kept, 3); // the newest, and the two with our names that were left alone
    // describe names the newest backup's moment as yyyy-MM-dd hh:mm:ss.
    QVERIFY(BackupRetention::describe(summary).contains(QStringLiteral("2024-12-12 17:30:00")));
}

QTEST_GUILESS_MAIN(BackupRetentionTest)
#include "tst_backupretention.moc"
