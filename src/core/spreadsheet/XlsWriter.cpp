/*
 * Builds an Excel 97-2003 workbook from rows of cell texts and saves it. XlsWriter collects rows;
 * workbookStream splits them into sheets of at most maxDataRowsPerSheet data rows and builds each
 * sheet with sheetStream while all sheets share one StringTable. Only then does writeGlobals write
 * fonts, formats, styles, one BOUNDSHEET per sheet and the shared-string table, because that table
 * is complete only after every sheet has indexed its texts. The BOUNDSHEET positions are patched
 * once the sheet sizes are known, and compoundFile wraps the whole stream as "Workbook" in a
 * compound file that save writes through QSaveFile.
 */
#include "core/spreadsheet/XlsWriter.h"

#include <QDir>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>

namespace {

// BIFF8 record types.
enum : quint16 {
    recEof = 0x000A,
    recCodepage = 0x0042,
    recWindow1 = 0x003D,
    recDatemode = 0x0022,
    recPrecision = 0x000E,
    recFont = 0x0031,
    recXf = 0x00E0,
    recStyle = 0x0293,
    recBoundsheet = 0x0085,
    recSst = 0x00FC,
    recContinue = 0x003C,
    recExtsst = 0x00FF,
    recBof = 0x0809,
    recDefcolwidth = 0x0055,
    recColinfo = 0x007D,
    recDimensions = 0x0200,
    recRow = 0x0208,
    recLabelsst = 0x00FD,
    recNumber = 0x0203,
    recWindow2 = 0x023E,
};

// The largest data part of one record: the shared-string writer starts a CONTINUE record rather
// than pass it.
constexpr int maxRecordData = 8224;
constexpr quint16 cellXf = 15;    // the default cell format
constexpr quint16 headingXf = 21; // our one extra cell format: bold
// sheetStream writes the ROW records of up to this many rows, then their cells, and sizes its cell
// buffer to one such block.
constexpr int rowsPerBlock = 32;

// Little-endian record builder over one growing byte array.
class Biff
{
public:
    // Offsets returned by begin and passed to end and patchU32 index into this array; sheetStream
    // moves it out when done.
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        bytes.append(b, 8);
    }
    void zeros(int n) { bytes.append(n, '\0'); }
    qsizetype size() const { return bytes.size(); }

    // A whole fixed-size record at once; the values' types give their widths.
    template <typename... V> void record(quint16 type, V... values)
    {
        // The length is fixed at compile time from the argument types, so callers cast every
        // value: a ROW record of six quint16 and one quint32 gets 16 data bytes; an int argument
        // would add 4.
        constexpr auto size = quint16((sizeof(V) + ... + 0));
        const qsizetype at = bytes.size();
        // Grown once, then written in place; nothing appends during the fold, so `p` stays valid.
        bytes.resize(at + 4 + size);
        char *p = bytes.data() + at;
        qToLittleEndian(type, p);
        qToLittleEndian(size, p + 2);
        p += 4;
        ((qToLittleEndian(values, p), p += sizeof(V)), ...);
    }

    // Writes the type and a zero length and returns the record's start; end(start) later fills in
    // the real length.
    qsizetype begin(quint16 type)
    {
        const qsizetype start = bytes.size();
        u16(type);
        u16(0);
        return start;
    }
    // The length counts the bytes after the 4-byte header: a record begun at offset 100 with the
    // array now 124 bytes long gets 20.
    void end(qsizetype start) { qToLittleEndian(quint16(bytes.size() - start - 4), bytes.data() + start + 2); }
    // Data bytes written so far in the record begun at `start`; the shared-string writer compares
    // it with maxRecordData.
    qsizetype used(qsizetype start) const { return bytes.size() - start - 4; }

    void patchU32(qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); }

    // UTF-16 code units, or their low bytes when `compressed`.
    void chars(const QChar *text, qsizetype count, bool compressed)
    {
        // Callers pass `compressed` only when fitsLatin1 holds, so keeping the low byte loses
        // nothing.
        if (compressed) {
            const qsizetype at = bytes.size();
            bytes.resize(at + count);
            char *out = bytes.data() + at;
            for (qsizetype i = 0; i < count; ++i)
                out[i] = char(text[i].unicode());
        } else {
            const qsizetype at = bytes.size();
            bytes.resize(at + count * 2);
            char *out = bytes.data() + at;
            for (qsizetype i = 0; i < count; ++i)
                qToLittleEndian(text[i].unicode(), out + 2 * i);
        }
    }
    // ShortXLUnicodeString: 8-bit length, flags, characters.
    void shortString(const QString &text)
    {
        // The length byte holds at most 255; callers pass sheet names cut to 31 characters and the
        // font name.
        const bool compressed = fitsLatin1(text);
        u8(quint8(text.size()));
        u8(compressed ? 0 : 1);
        chars(text.constData(), text.size(), compressed);
    }

    static bool fitsLatin1(const QString &text)
    {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    }
};

// Collects the shared strings of all sheets in first-use order.
class StringTable
{
public:
    // Every call counts toward the table's total; a repeated text gets its first index back, so
    // "A", "B", "A" give 0, 1, 0 with a total of 3 and 2 strings.
    quint32 indexOf(const QString &text)
    {
        ++m_total;
        const auto found = m_index.constFind(text);
        if (found != m_index.cend())
            return found.value();
        const auto index = quint32(m_strings.size());
        m_index.insert(text, index);
        m_strings.append(text);
        return index;
    }

    // SST with CONTINUE records, then EXTSST pointing at every bucket's first string.
    void write(Biff &b) const
    {
        // At least 8 strings per EXTSST bucket, and more once that keeps the buckets within 128:
        // 100 strings give 8 per bucket and 13 buckets, 2000 give 16 per bucket and 125 buckets.
        const int perBucket = std::max<int>(8, int((m_strings.size() + 127) / 128));
        QList<std::pair<quint32, quint16>> buckets;

        // The first 8 data bytes are the total use count and the number of distinct strings.
        qsizetype rec = b.begin(recSst);
        b.u32(m_total);
        b.u32(quint32(m_strings.size()));
        for (qsizetype i = 0; i < m_strings.size(); ++i) {
            const QString &s = m_strings.at(i);
            const bool compressed = Biff::fitsLatin1(s);
            const int charSize = compressed ? 1 : 2;
            // A string that fits into one record starts a new one rather than being split: some readers
            // (FreeXL among them) mishandle strings continued across records. Longer strings must be split,
            // but never between their 3-byte header and first character.
            const qsizetype whole = 3 + s.size() * charSize;
            // A UTF-16 string of 5000 characters needs 10003 bytes, more than a record holds, so
            // only its header and one character (5 bytes) must fit before it starts.
            const qsizetype needed = whole <= maxRecordData ? whole : 3 + charSize;
            if (b.used(rec) + needed > maxRecordData) {
                b.end(rec);
                rec = b.begin(recContinue);
            }
            // The bucket notes the string's offset in the stream (the globals start at 0, so the
            // array offset is the stream position) and its offset from the current record's start.
            if (i % perBucket == 0)
                buckets.append({quint32(b.size()), quint16(b.size() - rec)});
            b.u16(quint16(s.size()));
            b.u8(compressed ? 0 : 1);
            qsizetype pos = 0;
            while (pos < s.size()) {
                // Room in whole characters; for UTF-16 an odd byte left over counts as none, which
                // closes the record.
                const qsizetype room = (maxRecordData - b.used(rec)) / charSize;
                if (room == 0) {
                    // The rest continues in a new record that repeats the flags byte.
                    b.end(rec);
                    rec = b.begin(recContinue);
                    b.u8(compressed ? 0 : 1);
                    continue;
                }
                const qsizetype n = std::min(room, s.size() - pos);
                b.chars(s.constData() + pos, n, compressed);
                pos += n;
            }
        }
        // Closes whichever record, SST or CONTINUE, the last string ended in.
        b.end(rec);

        rec = b.begin(recExtsst);
        // Bucket size, then 8 bytes per bucket: stream position, offset within its record, and a
        // zero word.
        b.u16(quint16(perBucket));
        for (const auto &[streamPos, offset] : buckets) {
            b.u32(streamPos);
            b.u16(offset);
            b.u16(0);
        }
        b.end(rec);
    }

private:
    // Text to its index in m_strings, so duplicates share one entry.
    QHash<QString, quint32> m_index;
    QStringList m_strings;
    // Number of indexOf calls, one per text cell written, distinct or not.
    quint32 m_total = 0;
};

void writeBof(Biff &b, quint16 kind)
{
    const qsizetype rec = b.begin(recBof);
    b.u16(0x0600); // BIFF8
    b.u16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);
    b.u32(0x06);
    b.end(rec);
}

void writeEof(Biff &b)
{
    // EOF carries no data, so its length stays 0.
    b.end(b.begin(recEof));
}

// A record whose data is one 16-bit value, such as CODEPAGE 1200 or DEFCOLWIDTH 8.
void writeSimple(Biff &b, quint16 type, quint16 value)
{
    const qsizetype rec = b.begin(type);
    b.u16(value);
    b.end(rec);
}

void writeFont(Biff &b, bool bold)
{
    const qsizetype rec = b.begin(recFont);
    b.u16(200);               // 10 pt in twips
    b.u16(bold ? 0x0001 : 0); // the old bold flag, still read by some programs
    b.u16(0x7FFF);            // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0); // no super/subscript
    b.u8(0);  // no underline
    b.u8(0);  // family
    b.u8(0);  // character set
    b.u8(0);
    // "Arial" fits Latin-1, so it is stored as length 5, flag 0 and five single bytes.
    b.shortString(QStringLiteral("Arial"));
    b.end(rec);
}

void writeXf(Biff &b, quint16 font, quint16 format, bool style, quint8 usedAttributes)
{
    const qsizetype rec = b.begin(recXf);
    b.u16(font);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001); // style XF with no parent, or locked cell XF whose parent is style 0
    b.u8(0x20);                     // bottom aligned
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.zeros(8);    // no borders
    b.u16(0x20C0); // automatic pattern colours
    b.end(rec);
}

// The 21 formats every workbook carries (15 style XFs, the default cell XF, 5 built-in style XFs), then ours.
void writeXfs(Biff &b)
{
    // XF 0, then 14 style XFs using font 1 for the first two, font 2 for the next two and font 0
    // for the rest: indices 0 to 14.
    writeXf(b, 0, 0, true, 0x00);
    for (int i = 1; i <= 14; ++i)
        writeXf(b, i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4);
    // Index 15, the cell format named by cellXf.
    writeXf(b, 0, 0, false, 0x00);
    // Indices 16 to 20, which writeStyles points the STYLE records at (0x10 to 0x14).
    for (const quint16 format : {43, 41, 44, 42, 9})
        writeXf(b, 1, format, true, 0xF8);
    // Index 21, matching headingXf; font 5 is the bold font written last in writeGlobals.
    writeXf(b, 5, 0, false, 0x08); // heading: bold font
}

void writeStyles(Biff &b)
{
    const struct
    {
        quint16 xf;
        quint8 builtIn;
    } styles[] = {{0x10, 3}, {0x11, 6}, {0x12, 4}, {0x13, 7}, {0x00, 0}, {0x14, 5}};
    for (const auto &style : styles) {
        const qsizetype rec = b.begin(recStyle);
        // The high bit marks a built-in style; the low bits name the XF it uses.
        b.u16(0x8000 | style.xf);
        b.u8(style.builtIn);
        b.u8(0xFF);
        b.end(rec);
    }
}

// One cell to be written: a shared string, a number, or nothing.
struct Cell
{
    // None cells are skipped when the cells are written; `sst` is used only for Text, `number`
    // only for Number.
    enum Kind : quint8 { None, Text, Number } kind = None;
    quint32 sst = 0;
    double number = 0;
};

// The workbook globals; returns where each BOUNDSHEET holds its sheet's stream position, to be patched.
QList<qsizetype> writeGlobals(Biff &g, const QStringList &sheetNames, const StringTable &strings)
{
    writeBof(g, 0x0005);
    writeSimple(g, recCodepage, 1200); // UTF-16
    qsizetype rec = g.begin(recWindow1);
    g.u16(0x01E0);
    g.u16(0x005A);
    g.u16(0x3FCF);
    g.u16(0x2A4E);
    g.u16(0x0038); // scroll bars and sheet tabs shown
    g.u16(0);      // active sheet
    g.u16(0);      // first visible tab
    g.u16(1);      // selected tabs
    g.u16(0x0258); // tab bar width ratio
    g.end(rec);
    writeSimple(g, recDatemode, 0);
    writeSimple(g, recPrecision, 1);
    for (int i = 0; i < 4; ++i)
        writeFont(g, false);
    writeFont(g, true); // index 5: font index 4 does not exist in BIFF
    writeXfs(g);
    writeStyles(g);
    QList<qsizetype> positionFields;
    // Each BOUNDSHEET's position word is written as 0 and its offset kept, since the sheet's place
    // in the stream is known only after the globals and earlier sheets are sized.
    for (const QString &name : sheetNames) {
        rec = g.begin(recBoundsheet);
        positionFields.append(g.size());
        g.u32(0); // stream position of the sheet's BOF
        g.u16(0); // visible worksheet
        g.shortString(name);
        g.end(rec);
    }
    // The table must already hold every sheet's strings, so workbookStream builds the sheets
    // before calling this.
    strings.write(g);
    writeEof(g);
    return positionFields;
}

// Decides each cell of one row: headings and text columns keep their text, numeric columns hold numbers where
// the text is one. Returns false when the row has no cell at all.
bool prepareRow(const QList<XlsColumn> &columns, const QStringList *texts, Cell *cells, StringTable &strings,
                int &firstCol, int &lastCol)
{
    // Every slot is reset to None before any `continue`, so a slot left from an earlier block
    // never gets written again.
    firstCol = lastCol = -1;
    for (int c = 0; c < columns.size(); ++c) {
        Cell &cell = cells[c];
        cell = {};
        // A null `texts` means the heading row: each column's heading, written as text even in
        // numeric columns; a short data row reads as empty past its end.
        const QString text = !texts ? columns.at(c).heading : c < texts->size() ? texts->at(c) : QString();
        // In a numeric column, blank or all-space text gives no cell, " 12.5 " becomes the number
        // 12.5, and "n/a" stays text; in other columns only empty text is skipped, so "  " is kept
        // as text.
        if (texts && columns.at(c).numeric) {
            if (QStringView(text).trimmed().isEmpty())
                continue;
            if (const auto number = XlsWriter::numberIn(text)) {
                cell.kind = Cell::Number;
                cell.number = *number;
            }
        } else if (text.isEmpty()) {
            continue;
        }
        if (cell.kind == Cell::None) {
            cell.kind = Cell::Text;
            // Texts are cut before indexing, so two long texts that agree up to the cut share one
            // string.
            cell.sst = strings.indexOf(XlsWriter::fittedText(text));
        }
        if (firstCol < 0)
            firstCol = c;
        lastCol = c;
    }
    return firstCol >= 0;
}

// One worksheet: the heading row, then `rows`.
QByteArray sheetStream(const QList<XlsColumn> &columns, std::span<const QStringList> rows, bool firstSheet,
                       StringTable &strings)
{
    // workbookStream has already cut the columns to maxColumns.
    const auto columnCount = quint16(columns.size());
    // The heading row plus the data rows.
    const auto sheetRows = qsizetype(1 + rows.size());
    Biff b;
    // Only an estimate of the bytes needed; the array still grows if it is short.
    b.bytes.reserve(64 + sheetRows * (20 + columnCount * 14));
    writeBof(b, 0x0010);
    writeSimple(b, recDefcolwidth, 8);
    for (quint16 c = 0; c < columnCount; ++c) {
        if (columns.at(c).width <= 0)
            continue;
        // One COLINFO per column with a positive width, covering just that column and giving it
        // the default cell format.
        b.record(recColinfo, c, c, quint16(XlsWriter::widthUnits(columns.at(c).width)), cellXf, quint16(0), quint16(0));
    }
    // First row, row past the last, first column, column past the last: 10 data rows and 3 columns
    // give rows 0 to 11 and columns 0 to 3; with no columns the rows are 0 too.
    b.record(recDimensions, quint32(0), quint32(columnCount ? sheetRows : 0), quint16(0), columnCount, quint16(0));

    // Rows go in blocks: the block's ROW records, then its cells.
    QList<Cell> cells(columnCount * rowsPerBlock);
    // With no columns nothing is written, not even the heading row.
    for (qsizetype blockStart = 0; columnCount && blockStart < sheetRows; blockStart += rowsPerBlock) {
        const qsizetype blockEnd = std::min(sheetRows, blockStart + rowsPerBlock);
        for (qsizetype r = blockStart; r < blockEnd; ++r) {
            int firstCol, lastCol;
            // Sheet row 0 is the heading and sheet row r holds rows[r - 1]; a row with no cell
            // gets no ROW record, and its slots, all None, write no cells.
            if (!prepareRow(columns, r == 0 ? nullptr : &rows[r - 1], cells.data() + (r - blockStart) * columnCount,
                            strings, firstCol, lastCol))
                continue;
            // Default height (255 twips) and default cell format.
            b.record(recRow, quint16(r), quint16(firstCol), quint16(lastCol + 1), quint16(0x00FF), quint16(0),
                     quint16(0), quint32(0x000F0100));
        }
        // Second pass over the same block, writing each prepared cell; the heading row uses the
        // bold format.
        for (qsizetype r = blockStart; r < blockEnd; ++r) {
            const Cell *rowCells = cells.constData() + (r - blockStart) * columnCount;
            const quint16 xf = r == 0 ? headingXf : cellXf;
            for (quint16 c = 0; c < columnCount; ++c) {
                const Cell &cell = rowCells[c];
                if (cell.kind == Cell::Text) {
                    b.record(recLabelsst, quint16(r), c, xf, cell.sst);
                } else if (cell.kind == Cell::Number) {
                    b.record(recNumber, quint16(r), c, xf, cell.number);
                }
            }
        }
    }

    // Grid, headers, zeros and outline shown, the first sheet selected and active; automatic grid colour.
    b.record(recWindow2, quint16(firstSheet ? 0x06B6 : 0x00B6), quint16(0), quint16(0), quint16(0x40), quint16(0),
             quint16(0), quint16(0), quint32(0));
    writeEof(b);
    // The builder is a local, so its array is moved out rather than copied.
    return std::move(b.bytes);
}

QByteArray compoundFile(QByteArray stream)
{
    constexpr quint32 sectorSize = 512;
    constexpr quint32 endOfChain = 0xFFFFFFFE, freeSector = 0xFFFFFFFF, fatSector = 0xFFFFFFFD,
                      difatSector = 0xFFFFFFFC, noStream = 0xFFFFFFFF;
    constexpr quint32 headerDifat = 109, perSector = sectorSize / 4;

    // Streams below 4096 bytes would belong in the mini stream; padding keeps them in regular sectors.
    if (stream.size() < 4096)
        stream.append(4096 - stream.size(), '\0');
    // The recorded size includes the padding to 4096 but not the padding to whole sectors: 5000
    // bytes fill 10 sectors, with 120 zero bytes after them.
    const auto streamSize = quint32(stream.size());
    const quint32 streamSectors = (streamSize + sectorSize - 1) / sectorSize;
    stream.append(streamSectors * sectorSize - streamSize, '\0');

    // The FAT must describe every sector, its own and the DIFAT's included, so the counts grow
    // until they cover themselves: 10 stream sectors make 12 sectors in all, one FAT sector and no
    // DIFAT.
    quint32 fatCount = 1, difatCount = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fatCount + difatCount;
        const quint32 needFat = (total + perSector - 1) / perSector;
        // Past the 109 FAT sector numbers the header holds, each DIFAT sector holds 127 more and a
        // link to the next.
        const quint32 needDifat = needFat > headerDifat ? (needFat - headerDifat + perSector - 2) / (perSector - 1) : 0;
        if (needFat <= fatCount && needDifat <= difatCount)
            break;
        fatCount = std::max(fatCount, needFat);
        difatCount = std::max(difatCount, needDifat);
    }
    // Layout after the header: the stream's sectors from 0, one directory sector, the FAT sectors,
    // then the DIFAT sectors.
    const quint32 dirSector = streamSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatCount;

    // The stream is one straight chain ending in endOfChain, the directory a chain of one sector;
    // FAT and DIFAT sectors are marked as such, the rest free.
    QList<quint32> fat(fatCount * perSector, freeSector);
    for (quint32 i = 0; i < streamSectors; ++i)
        fat[i] = i + 1 < streamSectors ? i + 1 : endOfChain;
    fat[dirSector] = endOfChain;
    for (quint32 i = 0; i < fatCount; ++i)
        fat[firstFat + i] = fatSector;
    for (quint32 i = 0; i < difatCount; ++i)
        fat[firstDifat + i] = difatSector;

    Biff out;
    out.bytes.reserve(sectorSize * (1 + streamSectors + 1 + fatCount + difatCount));
    // Header.
    out.bytes.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.zeros(16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9); // 512-byte sectors
    out.u16(6); // 64-byte mini sectors
    out.zeros(6);
    out.u32(0); // directory sectors (always 0 in version 3)
    out.u32(fatCount);
    out.u32(dirSector);
    out.u32(0);
    out.u32(4096);
    out.u32(endOfChain); // no mini FAT
    out.u32(0);
    out.u32(difatCount ? firstDifat : endOfChain);
    out.u32(difatCount);
    // The header's list of FAT sector numbers ends here, making the header exactly 512 bytes, so
    // sector 0 begins right after it.
    for (quint32 i = 0; i < headerDifat; ++i)
        out.u32(i < fatCount ? firstFat + i : freeSector);

    out.bytes.append(stream);

    // Directory: the root storage and the "Workbook" stream, two unused entries.
    const auto entry = [&out](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        const qsizetype at = out.size();
        out.chars(name.constData(), name.size(), false);
        out.zeros(int(64 - (out.size() - at)));
        out.u16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        out.u8(type);
        out.u8(1); // black
        out.u32(noStream);
        out.u32(noStream);
        out.u32(child);
        out.zeros(16 + 4 + 8 + 8);
        out.u32(start);
        out.u32(size);
        out.u32(0);
    };
    // The root's child is entry 1, the Workbook stream; it has no mini stream, hence no start
    // sector.
    entry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0);
    entry(QStringLiteral("Workbook"), 2, noStream, 0, streamSize);
    // Four entries fill the one 512-byte directory sector.
    entry({}, 0, noStream, 0, 0);
    entry({}, 0, noStream, 0, 0);

    // The FAT sectors follow the directory, 128 entries each.
    for (const quint32 next : fat)
        out.u32(next);
    // Each DIFAT sector lists the FAT sectors after the 109 in the header, 127 at a time, and ends
    // with the next DIFAT sector or endOfChain.
    for (quint32 d = 0; d < difatCount; ++d) {
        for (quint32 i = 0; i < perSector - 1; ++i) {
            const quint32 fatIndex = headerDifat + d * (perSector - 1) + i;
            out.u32(fatIndex < fatCount ? firstFat + fatIndex : freeSector);
        }
        out.u32(d + 1 < difatCount ? firstDifat + d + 1 : endOfChain);
    }
    return out.bytes;
}

} // namespace

QString XlsWriter::sheetNameFor(QString name)
{
    // Each of these characters becomes '_', then the name is trimmed, defaults to "Sheet1" and is
    // cut to 31 characters: "Q1/Q2 " becomes "Q1_Q2".
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar &c : name)
        if (forbidden.contains(c))
            c = u'_';
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Sheet1");
    return name.left(31);
}

std::optional<double> XlsWriter::numberIn(const QString &text)
{
    QStringView digits = QStringView(text).trimmed();
    // std::from_chars refuses a leading '+', so it is dropped here; only text shorter than the
    // buffer is parsed.
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    char buffer[64];
    if (digits.isEmpty() || digits.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        // Only ASCII digits, '.', '-', 'e' and 'E' are let through, so "1,000", "inf" and "nan"
        // are refused before parsing.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E'))
            return std::nullopt;
        buffer[i] = char(c);
    }
    double value = 0;
    const char *end = buffer + digits.size();
    const auto [stop, failure] = std::from_chars(buffer, end, value);
    // The whole text must be consumed and finite: "12-3" stops early and "1e400" is out of range,
    // so both give no number.
    if (failure != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString XlsWriter::fittedText(const QString &text)
{
    if (text.size() <= XlsWriter::maxCellChars)
        return text;
    qsizetype n = XlsWriter::maxCellChars;
    // A cut that would leave a high surrogate without its low one drops it too, keeping the text
    // one unit shorter.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

XlsWriter::XlsWriter(QList<XlsColumn> columns, QString sheetName)
    : m_columns(std::move(columns))
    , m_sheetName(sheetNameFor(sheetName))
{}

void XlsWriter::addRow(const QStringList &cells)
{
    m_rows.append(cells);
}

void XlsWriter::addRows(const QList<QStringList> &rows)
{
    // Grows once for all the rows rather than row by row.
    m_rows.reserve(m_rows.size() + rows.size());
    for (const QStringList &row : rows)
        addRow(row);
}

QStringList XlsWriter::sheetNames() const
{
    // One sheet per maxDataRowsPerSheet data rows, and one sheet even when there are no rows.
    const qsizetype count = std::max<qsizetype>(1, (m_rows.size() + maxDataRowsPerSheet - 1) / maxDataRowsPerSheet);
    QStringList names{m_sheetName};
    for (qsizetype i = 2; i <= count; ++i) {
        const QString suffix = u" (" % QString::number(i) % u')';
        // Later sheets get " (2)", " (3)" and so on, the base cut so the whole stays within 31: a
        // 31-character name keeps 27 characters before " (2)".
        names.append(m_sheetName.left(31 - suffix.size()) % suffix);
    }
    return names;
}

int XlsWriter::widthUnits(int pixels)
{
    // Widths count characters of the default font, whose digits are 7 pixels wide.
    return std::clamp(int(std::lround(pixels * 256.0 / 7.0)), 0, 255 * 256);
}

QByteArray XlsWriter::workbookStream() const
{
    const QStringList names = sheetNames();
    // Columns past maxColumns are dropped here; save refuses such a writer before it gets this
    // far.
    const QList<XlsColumn> columns = m_columns.first(std::min<qsizetype>(m_columns.size(), maxColumns));
    StringTable strings;
    QList<QByteArray> sheets;
    // The sheets are built first and share `strings`, so the table written into the globals holds
    // every sheet's texts.
    for (qsizetype sheet = 0; sheet < names.size(); ++sheet) {
        const qsizetype first = sheet * maxDataRowsPerSheet;
        const qsizetype count = std::min<qsizetype>(maxDataRowsPerSheet, m_rows.size() - first);
        sheets.append(sheetStream(columns, std::span(m_rows.constData() + first, size_t(count)), sheet == 0, strings));
    }

    Biff g;
    const QList<qsizetype> positionFields = writeGlobals(g, names, strings);
    // The first sheet starts right after the globals, and each later one right after the one
    // before it.
    auto position = quint32(g.size());
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        g.patchU32(positionFields.at(i), position);
        position += quint32(sheets.at(i).size());
    }
    QByteArray stream = std::move(g.bytes);
    stream.reserve(position);
    for (const QByteArray &sheet : std::as_const(sheets))
        stream.append(sheet);
    return stream;
}

QByteArray XlsWriter::toCompoundFile() const
{
    return compoundFile(workbookStream());
}

bool XlsWriter::save(const QString &fileName, QString *error) const
{
    // Sets `error` only when the caller passed one, and always returns false.
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason);
        return false;
    };
    if (m_columns.size() > maxColumns)
        return fail(QStringLiteral("表格超过%1列，Excel 97-2003工作簿容纳不下。").arg(maxColumns));
    const QByteArray data = toCompoundFile();
    QSaveFile file(fileName);
    // Always through a temporary file, even where the folder would not allow it otherwise.
    file.setDirectWriteFallback(false);
    // QSaveFile writes a temporary file and puts it in place only on commit, so a failed write
    // leaves any file already there as it was.
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        // Drops the temporary file after a short write, keeping the reason before it is discarded.
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool XlsWriter::exportGrid(const QString &fileName, const QList<XlsColumn> &columns, const QList<QStringList> &rows,
                           QString *error, const QString &sheetName)
{
    // A one-shot writer for callers that have all rows at once.
    XlsWriter writer(columns, sheetName);
    writer.addRows(rows);
    return writer.save(fileName, error);
}
