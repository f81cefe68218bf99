/*
 * Runs the administration command line against a fresh TestHome and checks its exit codes and JSON
 * output for importing children and listing birthdays. importChildrenAllOrNothing imports the
 * sample workbook, then imports it again while skipping duplicates. It then feeds a sheet with an
 * impossible date and checks that nothing, not even a grade, is stored. birthdaysAsJson checks the
 * keys written for each child, and the exit code when a span is not recognised.
 */
#include "TestHome.h"
#include "core/children/ChildImport.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestChildCommands : public QObject
{
    Q_OBJECT

private slots:
    void importChildrenAllOrNothing()
    {
        TestHome home;
        const QString workbook = QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/children-import.xls");
        const QStringList today{QStringLiteral("--today"), QStringLiteral("2026-09-01")};
        QByteArray out, err;
        // admin runs the command with these arguments and returns its exit code. The leading
        // --today fixes the date the command works with.
        QCOMPARE(home.admin(today + QStringList{"import-children", workbook, "--json"}, &out, &err), 0);
        QJsonObject result = QJsonDocument::fromJson(out).object();
        QCOMPARE(result[u"imported"].toInt(), 5);
        QCOMPARE(result[u"first"].toString(), QStringLiteral("20260001"));
        QCOMPARE(result[u"last"].toString(), QStringLiteral("20260005"));
        QCOMPARE(result[u"gradesCreated"].toArray(), (QJsonArray{"大班", "小班"}));
        QCOMPARE(result[u"classesCreated"].toArray(),
                 (QJsonArray{QJsonArray{"大班", "一班"}, QJsonArray{"小班", "一班"}}));

        // Again with the duplicates skipped: the rows whose identity numbers are now registered.
        QCOMPARE(home.admin(today + QStringList{"import-children", workbook, "--skip-duplicates", "--json"}, &out), 0);
        result = QJsonDocument::fromJson(out).object();
        QCOMPARE(result[u"skipped"].toArray(), (QJsonArray{2, 5}));
        // Numbering carries on after the five children stored by the first run, so the next free
        // number is 20260006.
        QCOMPARE(result[u"first"].toString(), QStringLiteral("20260006"));

        // A sheet with an unreadable date is refused with its row and column; nothing is stored.
        QList<XlsColumn> columns;
        // The heading row is taken from ChildImport::headings, so the sheet has the template's
        // layout and its data begins at sheet row 2.
        for (const QString &heading : ChildImport::headings())
            columns.append({heading});
        const QString bad = home.folder() + QStringLiteral("/bad.xls");
        // The first data row is readable. The second row's 2020-02-30 is no such day, which makes
        // it sheet row 3, column C, in the expected message.
        QVERIFY(XlsWriter::exportGrid(bad, columns,
                                      {{"甲", "", "2020-1-1", "", "", "", "", "", "", "", "中班", "一班"},
                                       {"乙", "", "2020-02-30", "", "", "", "", "", "", "", "中班", "一班"}}));
        const int before = home.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt();
        // A refused import exits with 1 and writes nothing to out. The reason goes to err.
        QCOMPARE(home.admin(today + QStringList{"import-children", bad, "--json"}, &out, &err), 1);
        QVERIFY(out.isEmpty());
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("第3行C列（出生日期）")), err.constData());
        QCOMPARE(home.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), before);
        // Both rows name grade 中班, and it must not be created either, so grades and classes are
        // undone together with the children.
        QCOMPARE(home.db().scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc='中班'")).toInt(), 0);
    }

    void birthdaysAsJson()
    {
        TestHome home;
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, bj, csny, isly) VALUES "
                                         "('20260001', '甲', '一班', '2020-01-01', 0), "
                                         "('20260002', '乙', '一班', '2020-01-01', 1)"));
        QByteArray out;
        // Tomorrow from 2026-12-31 is 1 January. Both children were born then, but 20260002 has
        // isly 1, so only 20260001 comes out, with keys xh, xm, bj and csny.
        QCOMPARE(home.admin({"--today", "2026-12-31", "birthdays", "tomorrow", "--json"}, &out), 0);
        QCOMPARE(QJsonDocument::fromJson(out).array(),
                 (QJsonArray{QJsonObject{{"xh", "20260001"}, {"xm", "甲"}, {"bj", "一班"}, {"csny", "2020-01-01"}}}));
        // A span the command does not know ends it with exit code 2.
        QCOMPARE(home.admin({"birthdays", "someday"}), 2);
    }
};

QTEST_GUILESS_MAIN(TestChildCommands)
#include "tst_childcommands.moc"
