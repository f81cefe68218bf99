/*
 * Checks that the children register prints end to end. ChildStore reads the rows, and
 * RegisterReport::prepare lays them out with a template from the test home. ReportRenderer then
 * draws the prepared pages into a PDF, whose extracted text is searched. A template path that does
 * not exist must throw ReportError.
 */
#include "PdfText.h"
#include "TestHome.h"
#include "core/children/ChildStore.h"
#include "core/children/RegisterReport.h"
#include "core/report/ReportRenderer.h"
#include "core/report/ReportTemplate.h"

#include <QPdfWriter>
#include <QTest>

class TestRegisterReport : public QObject
{
    Q_OBJECT

private slots:
    void printsTheListedChildrenToPdf()
    {
        TestHome home;
        Database &db = home.db();
        // Forty children in one class, numbered 20260001 to 20260040. Child 7's name holds a quote
        // and a percent sign, and child 40 has isly set to 1.
        for (int i = 1; i <= 40; ++i) {
            db.execute(
                QStringLiteral(
                    "INSERT INTO yeda (xh, xm, xb, bj, mq, sj, isly) VALUES (?, ?, '女', '中一班', '家长', ?, ?)"),
                {QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0')),
                 i == 7 ? QStringLiteral("O'Neil 100%") : QStringLiteral("孩子%1号").arg(i),
                 QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')), i == 40 ? 1 : 0});
        }
        ChildStore store(db);
        const QList<QStringList> rows = store.list(ChildStore::Filter::All);
        // The child with isly = 1 is not in the All list, so 40 inserted rows give 39.
        QCOMPARE(rows.size(), 39);

        const PreparedReport report =
            RegisterReport::prepare(home.home().file(QStringLiteral("prt/yetable.fr3")), ChildStore::listFields(), rows,
                                    QStringLiteral("阳光幼儿园幼儿名册"));
        // 39 rows need more than one page, so the title must repeat on each.
        QVERIFY(report.pages.size() >= 2);
        // Title and headings head every page.
        QCOMPARE(report.plainText().count(QStringLiteral("阳光幼儿园幼儿名册")), report.pages.size());
        const QString pdf = home.folder() + QStringLiteral("/register.pdf");
        {
            // The enclosing block ends the writer, closing the file before pdfText reads it.
            QPdfWriter writer(pdf);
            QVERIFY(ReportRenderer::render(report, writer));
        }
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("阳光幼儿园幼儿名册")), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("联系电话")));
        // Child 7's name is checked in the prepared text, where the quote and percent sign must
        // survive as typed.
        QVERIFY(report.plainText().contains(QStringLiteral("O'Neil 100%")));
        QVERIFY(text.contains(QStringLiteral("孩子39号")));
        QVERIFY(text.contains(QStringLiteral("20260039")));
        // Child 40 was left out of the rows, so no page may name it.
        QVERIFY(!text.contains(QStringLiteral("孩子40号")));
    }

    void aMissingTemplateIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(ReportError, RegisterReport::prepare(QStringLiteral("/nonexistent/yetable.fr3"),
                                                                      ChildStore::listFields(), {}, QString()));
    }
};

QTEST_MAIN(TestRegisterReport)
#include "tst_registerreport.moc"
