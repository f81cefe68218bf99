#include "core/ZipBuilder.h"
#include "core/spreadsheet/WorkbookParser.h"
#include "core/spreadsheet/XlsParser.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsxParser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

// Mutants of committed workbooks of both kinds (a fixed seed, so a failure can be replayed): each must be refused as
// a whole or read without losing most of its text, in bounded time and memory. TEVANU_FUZZ_MUTANTS and
// TEVANU_FUZZ_SEED make a longer run (for example under the address sanitizer).
namespace {

QByteArray readSeed(const char *name)
{
    QFile file(QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing seed workbook %s", name);
    return file.readAll();
}

qint64 characters(const XlsParser::Sheet &sheet)
{
    qint64 total = 0;
    for (const XlsParser::Cell &cell : sheet.cells)
        total += cell.text.size();
    return total;
}

QByteArray mutate(const QByteArray &seed, QRandomGenerator &random)
{
    QByteArray m = seed;
    const auto offset = [&](qint64 size) {
        return qint64(random.bounded(quint32(qMax<qint64>(1, m.size() - size))));
    };
    const quint32 fatSector = qFromLittleEndian<quint32>(seed.constData() + 76);
    switch (random.bounded(7)) {
    case 0: // a few bytes anywhere
        for (int i = 1 + int(random.bounded(4)); i > 0; --i)
            m[offset(1)] = char(m[offset(1)] ^ char(1 + random.bounded(255)));
        break;
    case 1: { // a sector number, size or count made special
        const quint32 specials[] = {0,
                                    1,
                                    2,
                                    0xFFFFFFFF,
                                    0xFFFFFFFE,
                                    0xFFFFFFFD,
                                    0x7FFFFFFF,
                                    0x00010000,
                                    quint32(m.size() / 512),
                                    random.generate()};
        const qint64 at = random.bounded(2) ? (offset(4) & ~3) : 44 + 4 * random.bounded(30);
        qToLittleEndian<quint32>(specials[random.bounded(10)], m.data() + at);
        break;
    }
    case 2: // cut short
        m.truncate(random.bounded(quint32(m.size())));
        break;
    case 3: // a record length or count
        qToLittleEndian<quint16>(quint16(random.generate()), m.data() + offset(2));
        break;
    case 4: { // a block copied over another place
        const qint64 length = 1 + random.bounded(600);
        const qint64 from = offset(length), to = offset(length);
        const QByteArray block = m.mid(from, length);
        m.replace(to, block.size(), block);
        break;
    }
    case 5: { // one FAT entry turned into a self-loop or pointed elsewhere
        const quint32 entry = random.bounded(128);
        const qint64 at = 512 + qint64(fatSector) * 512 + 4 * entry;
        if (at + 4 <= m.size())
            qToLittleEndian<quint32>(random.bounded(2) ? entry : random.bounded(quint32(m.size() / 512)),
                                     m.data() + at);
        break;
    }
    default: { // a directory entry's start sector or size
        const quint32 directory = qFromLittleEndian<quint32>(seed.constData() + 48);
        const qint64 at = 512 + qint64(directory) * 512 + 128 * random.bounded(4) + (random.bounded(2) ? 116 : 120);
        if (at + 4 <= m.size())
            qToLittleEndian<quint32>(random.bounded(2) ? random.generate() : random.bounded(20000), m.data() + at);
        break;
    }
    }
    return m;
}

// An .xlsx mutant: the zip container damaged (bytes, a cut, a header field), or one of its parts changed (bytes, a
// cut, a block moved, crafted XML) and the package built again.
QByteArray mutateXlsx(const QByteArray &seed, QRandomGenerator &random)
{
    QByteArray m = seed;
    const auto offset = [&random](const QByteArray &bytes, qint64 size) {
        return qint64(random.bounded(quint32(qMax<qint64>(1, bytes.size() - size))));
    };
    const int kind = int(random.bounded(8));
    if (kind == 0) { // a few bytes of the container
        for (int i = 1 + int(random.bounded(4)); i > 0; --i)
            m[offset(m, 1)] = char(m[offset(m, 1)] ^ char(1 + random.bounded(255)));
        return m;
    }
    if (kind == 1) { // cut short
        m.truncate(random.bounded(quint32(m.size())));
        return m;
    }
    if (kind == 2) { // a size, offset, count or name length in a local, central or end record
        static const QByteArray signatures[] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06"};
        const QByteArray &signature = signatures[random.bounded(3)];
        QList<qint64> at;
        for (qint64 i = m.indexOf(signature); i >= 0; i = m.indexOf(signature, i + 4))
            at << i;
        if (at.isEmpty())
            return m;
        const qint64 field = at.at(random.bounded(quint32(at.size()))) + 4 + 2 * random.bounded(20);
        const quint32 specials[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0xFFFF, quint32(m.size()), random.generate()};
        const quint32 value = specials[random.bounded(7)];
        if (field + 4 <= m.size()) {
            if (random.bounded(2))
                qToLittleEndian<quint32>(value, m.data() + field);
            else
                qToLittleEndian<quint16>(quint16(value), m.data() + field);
        }
        return m;
    }
    ZipBuilder zip = ZipBuilder::of(seed);
    const QStringList names = zip.names();
    const QString name = names.at(random.bounded(quint32(names.size())));
    QByteArray part = zip.entry(name);
    switch (kind) {
    case 3: // a few bytes of a part
        for (int i = 1 + int(random.bounded(3)); i > 0 && !part.isEmpty(); --i)
            part[offset(part, 1)] = char(part[offset(part, 1)] ^ char(1 + random.bounded(255)));
        break;
    case 4: // a part cut short
        part.truncate(random.bounded(quint32(part.size() + 1)));
        break;
    case 5: { // a block of a part copied over another place
        const qint64 length = 1 + random.bounded(200);
        const qint64 from = offset(part, length), to = offset(part, length);
        part.replace(to, length, part.mid(from, length));
        break;
    }
    case 6: { // a number in the XML made large, negative or no number
        static const QByteArray numbers[] = {"99999999", "-1", "4294967296", "1e308", "1e999", "NaN", "", "0x10"};
        qint64 digit = part.indexOf(QByteArray::number(random.bounded(10)), offset(part, 1));
        if (digit >= 0)
            part.replace(digit, 1, numbers[random.bounded(8)]);
        break;
    }
    default: { // crafted XML: an entity declaration, or deep nesting where an element opens
        const qint64 open = part.indexOf("><", offset(part, 2));
        if (random.bounded(2))
            part.insert(qMax<qint64>(0, part.indexOf("?>") + 2),
                        "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>");
        else if (open >= 0)
            part.insert(open + 1, QByteArray("<d>").repeated(int(random.bounded(200))));
        break;
    }
    }
    zip.add(name, part);
    return zip.bytes();
}

// One fuzzing run: mutants of the seeds, each refused with a reason or read without losing most of its text.
struct MutantRun
{
    QString kind;      // how the summary names them
    QString extension; // of the files a loss is kept in
    QList<QByteArray> seeds;
    QByteArray (*mutate)(const QByteArray &, QRandomGenerator &);
    bool (*read)(const QByteArray &, XlsParser::Sheet &, QString &);
    bool textBounded; // the reader also bounds the text it returns
};

void runMutants(const MutantRun &run)
{
    QList<qint64> seedCharacters;
    for (const QByteArray &seed : run.seeds) {
        XlsParser::Sheet sheet;
        QString error;
        QVERIFY2(run.read(seed, sheet, error), qPrintable(error));
        seedCharacters << characters(sheet);
    }
    const int mutants =
        qEnvironmentVariableIsSet("TEVANU_FUZZ_MUTANTS") ? qEnvironmentVariableIntValue("TEVANU_FUZZ_MUTANTS") : 400;
    const quint32 seedValue = qEnvironmentVariableIsSet("TEVANU_FUZZ_SEED")
                                  ? quint32(qEnvironmentVariableIntValue("TEVANU_FUZZ_SEED"))
                                  : 20261213u;
    QRandomGenerator random(seedValue);
    int refused = 0, accepted = 0, mostTextLost = 0, someTextLost = 0;
    qint64 slowest = 0;
    for (int i = 0; i < mutants; ++i) {
        const int which = int(random.bounded(quint32(run.seeds.size())));
        const QByteArray mutant = run.mutate(run.seeds.at(which), random);
        XlsParser::Sheet sheet;
        QString error;
        QElapsedTimer timer;
        timer.start();
        const bool read = run.read(mutant, sheet, error);
        slowest = qMax(slowest, timer.elapsed());
        if (!read) {
            ++refused;
            QVERIFY2(!error.isEmpty(), "a refusal without a reason");
            continue;
        }
        ++accepted;
        QVERIFY(qint64(sheet.rows) * sheet.columns <= XlsParser::maxGridCells);
        if (run.textBounded)
            QVERIFY(characters(sheet) <= XlsParser::maxTextCharacters);
        if (characters(sheet) * 2 < seedCharacters.at(which)) {
            ++mostTextLost;
            const QString name =
                QDir::temp().filePath(QStringLiteral("tevanu-fuzz-loss-%1.%2").arg(i).arg(run.extension));
            QFile out(name);
            if (out.open(QIODevice::WriteOnly))
                out.write(mutant);
            qWarning("mutant %d lost most of its text; kept as %s", i, qPrintable(name));
        } else if (characters(sheet) < seedCharacters.at(which)) {
            ++someTextLost;
            // TEVANU_FUZZ_KEEP=DIR keeps these for study (a changed record type can drop a cell unnoticed).
            const QString keep = qEnvironmentVariable("TEVANU_FUZZ_KEEP");
            QFile out(QDir(keep).filePath(QStringLiteral("less-text-%1.%2").arg(i).arg(run.extension)));
            if (!keep.isEmpty() && out.open(QIODevice::WriteOnly))
                out.write(mutant);
        }
    }
    qInfo("%d %s (seed %u): %d refused, %d read (%d of them with less text, %d with less than half); "
          "slowest %lld ms",
          mutants, qPrintable(run.kind), seedValue, refused, accepted, someTextLost, mostTextLost, slowest);
    QCOMPARE(mostTextLost, 0);
}

// A frame as the helper writes it (see XlsReader.cpp): 32-bit words in this machine's order, then UTF-16 units.
QByteArray frame(std::initializer_list<quint32> words, const QString &characters = {})
{
    QByteArray bytes;
    for (const quint32 word : words)
        bytes.append(reinterpret_cast<const char *>(&word), sizeof word);
    bytes.append(reinterpret_cast<const char *>(characters.utf16()), characters.size() * 2);
    return bytes;
}

constexpr quint32 magic = 0x32525854; // "TXR2"

} // namespace

class TestXlsFuzz : public QObject
{
    Q_OBJECT

private slots:
    void seedsAreReadWhole_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<int>("rows");
        // calc-sample.xls was saved by LibreOffice Calc; children-300.xls is the import layout written by XlsWriter.
        QTest::newRow("LibreOffice workbook") << readSeed("calc-sample.xls") << 4;
        QTest::newRow("import template with 300 children") << readSeed("children-300.xls") << 301;
    }
    void seedsAreReadWhole()
    {
        QFETCH(QByteArray, seed);
        XlsParser::Sheet sheet;
        QString error;
        QVERIFY2(XlsParser::readFirstSheet(seed, sheet, error), qPrintable(error));
        QTEST(sheet.rows, "rows");
    }

    void mutantsAreRefusedOrReadWhole()
    {
        runMutants({QStringLiteral("mutants"),
                    QStringLiteral("xls"),
                    {readSeed("calc-sample.xls"), readSeed("children-300.xls")},
                    mutate,
                    XlsParser::readFirstSheet,
                    true});
    }

    void xlsxMutantsAreRefusedOrReadWhole()
    {
        runMutants({QStringLiteral(".xlsx mutants"),
                    QStringLiteral("xlsx"),
                    {readSeed("children-import-libreoffice.xlsx"), readSeed("children-import-sheetjs.xlsx"),
                     readSeed("children-import-openpyxl-1904.xlsx"), readSeed("calc-sample.xlsx")},
                    mutateXlsx,
                    WorkbookParser::readFirstSheet,
                    false});
    }

    // Found by the long run under the address sanitizer: the name length of an unused directory entry was
    // used to read its name. Such an entry means nothing; the workbook reads as before.
    void unusedDirectoryEntryIsIgnored()
    {
        QByteArray bytes = readSeed("children-300.xls");
        const qint64 unused = 512 + 512 * qint64(qFromLittleEndian<quint32>(bytes.constData() + 48)) + 3 * 128;
        QCOMPARE(int(bytes.at(unused + 66)), 0);
        qToLittleEndian<quint16>(0xFFFF, bytes.data() + unused + 64);
        XlsParser::Sheet sheet;
        QString error;
        QVERIFY2(XlsParser::readFirstSheet(bytes, sheet, error), qPrintable(error));
        QCOMPARE(sheet.rows, 301);
    }

    // Whatever the helper writes is checked before a cell is trusted: a frame that does not hold together is an error
    // for the file, never a crash or a sheet with fewer cells.
    void helperFrameIsCheckedWhole_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("error"); // empty: read as `sheet`
        QTest::addColumn<QList<QStringList>>("sheet");
        // 2 rows, 2 columns, texts "甲" (ends at 1) and "12.5" (ends at 5); "甲" shown by two cells. The cells come
        // in runs: row, first column, number of cells, text numbers.
        const auto sheetFrame = [](quint32 rows, quint32 columns, quint32 texts, quint32 cellWords, quint32 characters,
                                   std::initializer_list<quint32> rest,
                                   const QString &tail = QStringLiteral("甲12.5")) -> QByteArray {
            return frame({magic, 0, rows, columns, texts, cellWords, characters}) + frame(rest, tail);
        };
        const QString broken = QStringLiteral("文件已损坏或不是Excel工作簿");
        const QList<QStringList> none;
        QTest::newRow("a sheet") << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 1, 0, 1, 0, 2, 1, 0}) << QString()
                                 << QList<QStringList>{{"甲", ""}, {"12.5", "甲"}};
        QTest::newRow("a refusal and its reason") << frame({magic, 1, 9}, QStringLiteral("工作簿有密码保护。"))
                                                  << QStringLiteral("工作簿有密码保护。") << none;
        QTest::newRow("nothing") << QByteArray() << broken << none;
        QTest::newRow("another frame") << frame({0x31525854, 0, 0, 0, 0, 0, 0}) << broken << none;
        QTest::newRow("a refusal without its reason") << frame({magic, 1, 9}) << broken << none;
        QTest::newRow("run beyond the rows")
            << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 1, 0, 2, 0, 2, 1, 0}) << broken << none;
        QTest::newRow("run beyond the columns")
            << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 1, 0, 1, 1, 2, 1, 0}) << broken << none;
        QTest::newRow("run of no cells") << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 0, 0, 1, 0, 2, 1, 0}) << broken
                                         << none;
        QTest::newRow("run longer than the cells sent")
            << sheetFrame(2, 4, 2, 9, 5, {1, 5, 0, 0, 1, 0, 1, 0, 3, 1, 0}) << broken << none;
        QTest::newRow("text beyond the texts")
            << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 1, 0, 1, 0, 2, 1, 2}) << broken << none;
        QTest::newRow("texts ending out of order")
            << sheetFrame(2, 2, 2, 9, 5, {5, 1, 0, 0, 1, 0, 1, 0, 2, 1, 0}) << broken << none;
        QTest::newRow("texts ending short of the characters")
            << sheetFrame(2, 2, 2, 9, 5, {1, 4, 0, 0, 1, 0, 1, 0, 2, 1, 0}) << broken << none;
        QTest::newRow("characters missing")
            << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 1, 0, 1, 0, 2, 1, 0}, QStringLiteral("甲12.")) << broken << none;
        QTest::newRow("bytes after the frame")
            << sheetFrame(2, 2, 2, 9, 5, {1, 5, 0, 0, 1, 0, 1, 0, 2, 1, 0}, QStringLiteral("甲12.5 ")) << broken
            << none;
        QTest::newRow("a grid past the bound") << sheetFrame(4000, 1001, 0, 0, 0, {}, {}) << broken << none;
    }
    void helperFrameIsCheckedWhole()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString workbook = dir.filePath(QStringLiteral("名单.xls"));
        const QString written = dir.filePath(QStringLiteral("frame.bin"));
        const QString helper = dir.filePath(QStringLiteral("helper.sh"));
        for (const auto &[name, bytes] : {std::pair{workbook, readSeed("children-300.xls")},
                                          {written, output},
                                          {helper, "#!/bin/sh\ncat '" + QFile::encodeName(written) + "'\n"}}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray previous = qgetenv("TEVANU_XLSREAD");
        qputenv("TEVANU_XLSREAD", QFile::encodeName(helper));
        QString thrown;
        QList<QStringList> sheet;
        try {
            sheet = XlsReader::readFirstSheet(workbook);
        } catch (const XlsError &e) {
            thrown = e.text();
        }
        qputenv("TEVANU_XLSREAD", previous);
        if (error.isEmpty()) {
            QCOMPARE(thrown, QString());
            QTEST(sheet, "sheet");
        } else {
            QVERIFY2(thrown.contains(error), qPrintable(thrown));
            QVERIFY2(thrown.contains(QDir::toNativeSeparators(workbook)), qPrintable(thrown));
        }
    }

    // Through the helper process: refusals arrive as XlsError naming the file, and a helper that dies becomes one.
    void helperProcessTurnsEveryEndIntoAnError()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("幼儿名单.xls"));
        QByteArray bytes = readSeed("children-300.xls");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() - 700));
        out.close();
        try {
            XlsReader::readFirstSheet(file);
            QFAIL("a cut file was read");
        } catch (const XlsError &e) {
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(file)), qPrintable(e.text()));
        }

        const QString crashing = dir.filePath(QStringLiteral("crash.sh"));
        QFile script(crashing);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nkill -SEGV $$\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray previous = qgetenv("TEVANU_XLSREAD");
        qputenv("TEVANU_XLSREAD", QFile::encodeName(crashing));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        QVERIFY_THROWS_EXCEPTION(XlsError, XlsReader::readFirstSheet(file));
        qputenv("TEVANU_XLSREAD", previous);
        QCOMPARE(XlsReader::readFirstSheet(file).size(), 301);
    }
};

QTEST_GUILESS_MAIN(TestXlsFuzz)
#include "tst_xlsfuzz.moc"
