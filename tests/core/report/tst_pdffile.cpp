#include "TestHome.h"
#include "core/children/ChildStore.h"
#include "core/children/RegisterReport.h"
#include "core/report/GridReport.h"
#include "core/report/PdfFile.h"

#include <QProcess>
#include <QTest>

namespace {

// pdftotext exactly as a PDF reader copies the text: no mapping of ours on the way.
QString rawText(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString radicalsIn(const QString &text)
{
    QString found;
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            found += c;
    return found;
}

// Names whose characters share their glyph with a radical in the report font.
const QStringList names{QStringLiteral("王小明"), QStringLiteral("李大月"), QStringLiteral("张日儿"),
                        QStringLiteral("食堂"), QStringLiteral("角页"),
                        // Digits after Latin letters, which the font would draw with glyphs of no character.
                        QStringLiteral("YJ20260002"), QStringLiteral("京A·12345"), QStringLiteral("CZ0A1C9")};

} // namespace

// The text copied out of our PDFs is the printed text, not CJK radicals that share the glyphs.
class TestPdfFile : public QObject
{
    Q_OBJECT

private slots:
    void listAndRegisterReadBackAsPrinted()
    {
        TestHome home;
        GridPrintData grid;
        grid.titleLines = {QStringLiteral("大班 幼儿名单")};
        grid.headings = {QStringLiteral("序号"), QStringLiteral("姓名")};
        for (int i = 0; i < names.size(); ++i)
            grid.rows.append({QString::number(i + 1), names.at(i)});
        QList<QStringList> rows;
        for (int i = 0; i < names.size(); ++i) {
            QStringList row(ChildStore::listFields().size());
            row[0] = QStringLiteral("2026000%1").arg(i + 1);
            row[1] = names.at(i);
            rows.append(row);
        }
        const PreparedReport list = GridReport::prepare(grid);
        const PreparedReport registerReport =
            RegisterReport::prepare(home.home().file(QStringLiteral("prt/yetable.fr3")), ChildStore::listFields(), rows,
                                    QStringLiteral("阳光幼儿园幼儿名册"));
        for (const PreparedReport &report : {list, registerReport}) {
            const QString pdf = home.folder() + QStringLiteral("/report.pdf");
            QVERIFY(PdfFile::write({report}, pdf));
            const QString text = rawText(pdf);
            QCOMPARE(radicalsIn(text), QString());
            for (const QString &name : names)
                QVERIFY2(text.contains(name), qPrintable(text));
        }
    }

    void unreadableFileIsAFailure()
    {
        QVERIFY(!PdfFile::mendTextLayer(QStringLiteral("/nonexistent/x.pdf")));
        QVERIFY(!PdfFile::write({}, QStringLiteral("/nonexistent/folder/x.pdf")));
    }
};

QTEST_MAIN(TestPdfFile)
#include "tst_pdffile.moc"
