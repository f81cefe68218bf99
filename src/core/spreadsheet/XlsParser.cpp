#include "core/spreadsheet/XlsParser.h"

#include "core/spreadsheet/SheetCells.h"

#include <QHash>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace XlsParser {

namespace {

// Thrown inside the parser; readFirstSheet turns it into its error text.
struct Refusal
{
    QString reason;
};

[[noreturn]] void refuse(const QString &reason)
{
    throw Refusal{reason};
}

[[noreturn]] void damaged(const char *where)
{
    refuse(QStringLiteral("文件已损坏（%1）。").arg(QLatin1String(where)));
}

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

const QString notAWorkbook = QStringLiteral("不是有效的Excel 97-2003工作簿（.xls）。");
const QString excel95 =
    QStringLiteral("这是Excel 95或更早版本的工作簿，请在Excel或WPS中另存为“Excel 97-2003工作簿（*.xls）”后再导入。");

// ---------------------------------------------------------------------------------------------------------
// The Compound File: header, DIFAT, FAT, directory, mini stream.

constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 noStream = 0xFFFFFFFF;

class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray &file)
        : m_file(file)
    {
        const char *header = file.constData();
        if (file.size() < 512 || std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            refuse(notAWorkbook);
        const quint16 major = u16(header + 26);
        const quint16 shift = u16(header + 30);
        if (u16(header + 28) != 0xFFFE || u16(header + 32) != 6 ||
            !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            damaged("compound file header");
        m_version = major;
        m_sectorSize = qint64(1) << shift;
        if (file.size() < 2 * m_sectorSize)
            damaged("compound file size");
        // Only whole sectors exist; a chain that reaches into a partial last sector leaves the file.
        m_sectorCount = quint32((file.size() - m_sectorSize) / m_sectorSize);
        if (u32(header + 56) != 4096)
            damaged("mini stream cutoff");

        readFat(header);
        readDirectory(u32(header + 48));
        m_firstMiniFat = u32(header + 60);
    }

    // The stream named `name` directly under the root storage, or nothing when there is none.
    std::optional<QByteArray> topLevelStream(const QString &name)
    {
        // The root's children form a tree; walk it with a stack and a visited set (a loop is damage).
        std::vector<bool> seen(m_entries.size(), false);
        std::vector<quint32> stack;
        if (m_entries.at(0).child != noStream)
            stack.push_back(m_entries.at(0).child);
        while (!stack.empty()) {
            const quint32 index = stack.back();
            stack.pop_back();
            if (index >= m_entries.size() || seen[index])
                damaged("directory tree");
            seen[index] = true;
            const Entry &entry = m_entries[index];
            if (entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0)
                return read(entry);
            for (const quint32 next : {entry.left, entry.right}) {
                if (next != noStream)
                    stack.push_back(next);
            }
        }
        return std::nullopt;
    }

private:
    struct Entry
    {
        QString name;
        int type = 0; // 0 unused, 1 storage, 2 stream, 5 root
        quint32 left = noStream, right = noStream, child = noStream, start = endOfChain;
        quint64 size = 0;
    };

    const char *sector(quint32 index) const { return m_file.constData() + (qint64(index) + 1) * m_sectorSize; }

    void readFat(const char *header)
    {
        const quint32 fatSectors = u32(header + 44);
        const quint32 difatSectors = u32(header + 72);
        if (fatSectors == 0 || fatSectors > m_sectorCount)
            damaged("FAT size");
        // The first 109 FAT sector numbers are in the header, the rest in a chain of DIFAT sectors.
        std::vector<quint32> fat;
        const quint32 inHeader = qMin<quint32>(109, fatSectors);
        for (quint32 i = 0; i < inHeader; ++i)
            fat.push_back(u32(header + 76 + 4 * i));
        std::vector<bool> seen(m_sectorCount, false);
        quint32 next = u32(header + 68);
        quint32 difatRead = 0;
        const quint32 perSector = quint32(m_sectorSize / 4) - 1;
        while (fat.size() < fatSectors) {
            if (next >= m_sectorCount || seen[next] || ++difatRead > difatSectors)
                damaged("DIFAT chain");
            seen[next] = true;
            const char *p = sector(next);
            for (quint32 k = 0; k < perSector && fat.size() < fatSectors; ++k)
                fat.push_back(u32(p + 4 * k));
            next = u32(p + 4 * perSector);
        }
        std::vector<bool> used(m_sectorCount, false);
        m_fat.reserve(std::size_t(fatSectors) * std::size_t(m_sectorSize / 4));
        for (const quint32 s : fat) {
            if (s >= m_sectorCount || used[s])
                damaged("FAT sector list");
            used[s] = true;
            const char *p = sector(s);
            for (qint64 k = 0; k < m_sectorSize / 4; ++k)
                m_fat.push_back(u32(p + 4 * k));
        }
    }

    // The sector numbers of a chain; a number outside `units` or met twice is damage.
    static std::vector<quint32> chain(quint32 start, const std::vector<quint32> &table, quint64 units, const char *what)
    {
        std::vector<quint32> result;
        std::vector<bool> seen(std::size_t(qMin<quint64>(units, table.size())), false);
        for (quint32 current = start; current != endOfChain; current = table[current]) {
            if (current >= seen.size() || seen[current])
                damaged(what);
            seen[current] = true;
            result.push_back(current);
        }
        return result;
    }

    void readDirectory(quint32 first)
    {
        const std::vector<quint32> sectors = chain(first, m_fat, m_sectorCount, "directory chain");
        for (const quint32 s : sectors) {
            for (qint64 offset = 0; offset + 128 <= m_sectorSize; offset += 128) {
                const char *p = sector(s) + offset;
                Entry entry;
                const quint16 nameBytes = u16(p + 64);
                entry.type = quint8(p[66]);
                if (entry.type != 0 && (nameBytes > 64 || nameBytes % 2 != 0))
                    damaged("directory entry");
                // An unused entry's name length means nothing and must not be used to read.
                if (entry.type != 0 && nameBytes >= 2) {
                    QString name;
                    for (int i = 0; i < nameBytes / 2 - 1; ++i)
                        name.append(QChar(u16(p + 2 * i)));
                    entry.name = name;
                }
                entry.left = u32(p + 68);
                entry.right = u32(p + 72);
                entry.child = u32(p + 76);
                entry.start = u32(p + 116);
                // Version 3 files keep only 32 bits of the size; writers leave garbage in the upper half.
                entry.size = m_version == 3 ? u32(p + 120) : qFromLittleEndian<quint64>(p + 120);
                m_entries.push_back(entry);
            }
        }
        if (m_entries.empty() || m_entries[0].type != 5)
            damaged("root entry");
    }

    QByteArray read(const Entry &entry)
    {
        if (entry.size > quint64(m_file.size()))
            damaged("stream size");
        const qint64 size = qint64(entry.size);
        if (size == 0)
            return {};
        if (size < 4096)
            return readMini(entry.start, size);
        const std::vector<quint32> sectors = chain(entry.start, m_fat, m_sectorCount, "stream chain");
        if (qint64(sectors.size()) * m_sectorSize < size)
            damaged("stream shorter than its size");
        // Writers lay a stream out in consecutive sectors as a rule: then it is read in place, not copied (the
        // file outlives the parsing).
        const qint64 needed = (size + m_sectorSize - 1) / m_sectorSize;
        bool consecutive = true;
        for (qint64 i = 1; i < needed && consecutive; ++i)
            consecutive = sectors[size_t(i)] == sectors[size_t(i - 1)] + 1;
        if (consecutive)
            return QByteArray::fromRawData(sector(sectors.front()), size);
        QByteArray data;
        data.reserve(size);
        for (const quint32 s : sectors) {
            if (data.size() >= size)
                break;
            data.append(sector(s), qMin(m_sectorSize, size - data.size()));
        }
        return data;
    }

    QByteArray readMini(quint32 start, qint64 size)
    {
        if (m_miniStream.isNull()) {
            const Entry &root = m_entries[0];
            const std::vector<quint32> sectors = chain(root.start, m_fat, m_sectorCount, "mini stream chain");
            if (root.size > quint64(sectors.size()) * quint64(m_sectorSize))
                damaged("mini stream size");
            m_miniStream = QByteArray(""); // not null: read once
            m_miniStream.reserve(qint64(root.size));
            for (const quint32 s : sectors) {
                if (m_miniStream.size() >= qint64(root.size))
                    break;
                m_miniStream.append(sector(s), qMin(m_sectorSize, qint64(root.size) - m_miniStream.size()));
            }
            for (const quint32 s : chain(m_firstMiniFat, m_fat, m_sectorCount, "mini FAT chain")) {
                const char *p = sector(s);
                for (qint64 k = 0; k < m_sectorSize / 4; ++k)
                    m_miniFat.push_back(u32(p + 4 * k));
            }
        }
        const std::vector<quint32> blocks = chain(start, m_miniFat, quint64(m_miniStream.size() / 64), "mini chain");
        if (qint64(blocks.size()) * 64 < size)
            damaged("stream shorter than its size");
        QByteArray data;
        data.reserve(size);
        for (const quint32 b : blocks) {
            if (data.size() >= size)
                break;
            data.append(m_miniStream.constData() + qint64(b) * 64, qMin<qint64>(64, size - data.size()));
        }
        return data;
    }

    const QByteArray &m_file;
    int m_version = 3;
    qint64 m_sectorSize = 512;
    quint32 m_sectorCount = 0;
    quint32 m_firstMiniFat = endOfChain;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};

// ---------------------------------------------------------------------------------------------------------
// BIFF8 records.

enum RecordType : quint16 {
    Formula = 0x0006,
    Eof = 0x000A,
    FilePass = 0x002F,
    DateMode = 0x0022,
    Continue = 0x003C,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    ArrayFormula = 0x0221,
    TableFormula = 0x0236,
    Rk = 0x027E,
    Format = 0x041E,
    SharedFormula = 0x04BC,
    Bof = 0x0809,
    Dimensions = 0x0200,
    Row = 0x0208,
    MergeCells = 0x00E5,
};

struct Record
{
    quint16 type = 0;
    QByteArrayView data;
};

class Records
{
public:
    explicit Records(QByteArrayView stream, qint64 position = 0)
        : m_stream(stream)
        , m_position(position)
    {}

    bool atEnd() const { return m_position >= m_stream.size(); }

    Record next()
    {
        if (m_position + 4 > m_stream.size())
            damaged("record header past the end of the workbook");
        const char *p = m_stream.data() + m_position;
        const quint16 type = u16(p);
        const quint16 length = u16(p + 2);
        if (length > 8224 || m_position + 4 + length > m_stream.size())
            damaged("record past the end of the workbook");
        // Workbook and worksheet records are numbered below 0x0900 (chart records, 0x10xx, only occur inside
        // the substreams of charts); anything else is a damaged record header.
        if (type == 0 || (type >= 0x0900 && (type < 0x1000 || type > 0x10FF)))
            damaged("unknown record");
        m_position += 4 + length;
        return {type, QByteArrayView(p + 4, length)};
    }

    qint64 position() const { return m_position; }
    qint64 remaining() const { return m_stream.size() - m_position; }

    bool restIsZero() const
    {
        for (qint64 i = m_position; i < m_stream.size(); ++i) {
            if (m_stream[i] != 0)
                return false;
        }
        return true;
    }

    // The type of the next record, or 0 at the end.
    quint16 peekType() const { return m_position + 4 <= m_stream.size() ? u16(m_stream.data() + m_position) : 0; }

private:
    QByteArrayView m_stream;
    qint64 m_position;
};

// Reads across a record and the CONTINUE records after it, as texts split over records require.
class Pieces
{
public:
    explicit Pieces(QList<QByteArrayView> parts)
        : m_parts(std::move(parts))
    {}

    bool atEnd()
    {
        skipEmpty();
        return m_part >= m_parts.size();
    }

    // Bytes in all parts together.
    qint64 size() const
    {
        qint64 total = 0;
        for (const QByteArrayView part : m_parts)
            total += part.size();
        return total;
    }

    quint8 byte()
    {
        skipEmpty();
        if (m_part >= m_parts.size())
            damaged("text past the end of its record");
        return quint8(m_parts[m_part][m_offset++]);
    }
    quint16 word() { return quint16(byte() | (byte() << 8)); }
    quint32 dword() { return quint32(word()) | (quint32(word()) << 16); }

    void skip(quint32 count)
    {
        while (count > 0) {
            skipEmpty();
            if (m_part >= m_parts.size())
                damaged("text past the end of its record");
            const qint64 step = qMin<qint64>(count, m_parts[m_part].size() - m_offset);
            m_offset += step;
            count -= quint32(step);
        }
    }

    // An XLUnicodeRichExtendedString / XLUnicodeString body: `count` characters after the flags byte.
    // Where the characters continue in the next record, that record starts with a flags byte of its own.
    QString text(quint16 count, bool withOptions)
    {
        quint8 flags = byte();
        const quint16 runs = withOptions && (flags & 0x08) ? word() : 0;
        const quint32 extra = withOptions && (flags & 0x04) ? dword() : 0;
        QString result;
        // The characters are taken a record at a time: 8-bit ones (Latin-1) or 16-bit ones (UTF-16LE).
        for (qint64 read = 0; read < count;) {
            if (atPartEnd()) {
                ++m_part;
                m_offset = 0;
                flags = byte();
            }
            if (m_part >= m_parts.size())
                damaged("text past the end of its record");
            const bool wide = flags & 0x01;
            const char *p = m_parts[m_part].data() + m_offset;
            const qint64 taken = qMin<qint64>(count - read, (m_parts[m_part].size() - m_offset) / (wide ? 2 : 1));
            if (taken == 0) { // an empty record, or half a 16-bit character ending one: read as it comes
                result.append(QChar(wide ? word() : byte()));
                ++read;
                continue;
            }
            if (wide) {
                const qsizetype at = result.size();
                result.resize(at + taken);
                qFromLittleEndian<quint16>(p, taken, result.data() + at);
            } else {
                result.append(QLatin1String(p, taken));
            }
            m_offset += wide ? 2 * taken : taken;
            read += taken;
        }
        skip(4u * runs);
        skip(extra);
        return result;
    }

private:
    bool atPartEnd() const { return m_part < m_parts.size() && m_offset >= m_parts[m_part].size(); }
    void skipEmpty()
    {
        while (m_part < m_parts.size() && m_offset >= m_parts[m_part].size()) {
            ++m_part;
            m_offset = 0;
        }
    }

    QList<QByteArrayView> m_parts;
    qsizetype m_part = 0;
    qint64 m_offset = 0;
};

// A record and the CONTINUE records that follow it.
QList<QByteArrayView> withContinues(Records &records, QByteArrayView first)
{
    QList<QByteArrayView> parts{first};
    while (records.peekType() == Continue)
        parts.append(records.next().data);
    return parts;
}

// ---------------------------------------------------------------------------------------------------------
// Numbers and dates.

using SheetCells::builtInFormat;
using SheetCells::customFormat;
using SheetCells::dateText;
using SheetCells::Shown;

double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100.0 : value;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#ERROR");
    }
}

// ---------------------------------------------------------------------------------------------------------
// The workbook.

struct Globals
{
    bool mode1904 = false;
    QHash<int, QString> formats; // FORMAT records by index
    QList<int> xfFormats;        // the format index of each XF record, in order
    QStringList sst;
    qint64 firstSheet = -1;       // stream position of the first sheet's BOF
    QList<qint64> sheetPositions; // where every sheet's BOF lies
};

void checkBof(const Record &record, quint16 substream)
{
    if (record.type != Bof || record.data.size() < 4)
        damaged("substream without its start record");
    const quint16 version = u16(record.data.data());
    if (version == 0x0500)
        refuse(excel95);
    if (version != 0x0600 || u16(record.data.data() + 2) != substream)
        damaged("start record");
}

void readSst(Records &records, QByteArrayView first, Globals &globals)
{
    Pieces pieces(withContinues(records, first));
    pieces.dword(); // total references, not used
    const quint32 unique = pieces.dword();
    // Reserved by the declared count only as far as the bytes there could hold it (a text takes at least three): a
    // short table runs out of bytes and is refused.
    globals.sst.reserve(qMin<qint64>(unique, pieces.size() / 3));
    for (quint32 i = 0; i < unique; ++i) {
        const quint16 count = pieces.word();
        globals.sst.append(pieces.text(count, true));
    }
}

Globals readGlobals(Records &records)
{
    Globals globals;
    checkBof(records.next(), 0x0005);
    for (;;) {
        if (records.atEnd())
            damaged("workbook without its end record");
        const Record record = records.next();
        const char *p = record.data.data();
        const qsizetype size = record.data.size();
        switch (record.type) {
        case FilePass:
            refuse(QStringLiteral("工作簿有密码保护。"));
        case DateMode:
            globals.mode1904 = size >= 2 && u16(p) != 0;
            break;
        case Format: {
            if (size < 5)
                damaged("number format");
            Pieces pieces({record.data.sliced(2)});
            const quint16 count = pieces.word();
            globals.formats.insert(u16(p), pieces.text(count, false));
            break;
        }
        case Xf:
            if (size < 4)
                damaged("cell format");
            globals.xfFormats.append(u16(p + 2));
            break;
        case BoundSheet:
            if (size < 8)
                damaged("sheet list");
            // The first sheet is the one read; a chart or macro sheet (or a damaged type) there is refused
            // rather than reading some other sheet in its place.
            globals.sheetPositions.append(u32(p));
            if (globals.firstSheet < 0) {
                if (quint8(p[5]) != 0)
                    refuse(QStringLiteral("工作簿的第一个工作表不是普通工作表（可能是图表或宏表），无法读取。"));
                globals.firstSheet = u32(p);
            }
            break;
        case Sst:
            readSst(records, record.data, globals);
            break;
        case Eof:
            return globals;
        default:
            break;
        }
    }
}

class SheetReader
{
public:
    SheetReader(const Globals &globals, SheetCells::CellSink &cells)
        : m_globals(globals)
        , m_cells(cells)
    {
        // Room for every row a sheet can have (rows are numbered in 16 bits), so that the map never moves as it
        // grows; only the part that rows reach is touched.
        m_taken.reserve(65536 * 4);
    }

    void read(Records &records)
    {
        m_start = records.position();
        checkBof(records.next(), 0x0010);
        int depth = 0; // embedded charts and objects have substreams of their own
        for (;;) {
            if (records.atEnd())
                damaged("sheet without its end record");
            const Record record = records.next();
            // A sheet ends where the next one listed begins; a record reaching across that point has a damaged
            // length and would make the next sheet's records pass for this one's.
            for (const qint64 start : m_globals.sheetPositions) {
                if (start > m_start && records.position() > start &&
                    records.position() - 4 - record.data.size() < start)
                    damaged("record across the start of the next sheet");
            }
            if (record.type == Bof) {
                ++depth;
                continue;
            }
            if (record.type == Eof) {
                if (record.data.size() != 0)
                    damaged("end record");
                if (depth == 0)
                    break;
                --depth;
                continue;
            }
            if (depth == 0)
                cellRecord(records, record);
        }
        // A damaged record that reads as an end record would cut the sheet short: after the real end comes
        // the end of the workbook, its zero padding or the start of a sheet the workbook lists, nothing else.
        if (!records.atEnd() && !m_globals.sheetPositions.contains(records.position()) && !records.restIsZero())
            damaged("records after the end of the sheet");
        if (m_pendingString)
            damaged("formula without its text result");
        m_cells.finish(m_rows, m_columns);
    }

private:
    void cellRecord(Records &records, const Record &record)
    {
        const char *p = record.data.data();
        const qsizetype size = record.data.size();
        const auto need = [size](qsizetype bytes) {
            if (size < bytes)
                damaged("cell record too short");
        };
        // Records of a fixed size: a damaged length would swallow the records after it unnoticed.
        const auto exact = [size](qsizetype bytes) {
            if (size != bytes)
                damaged("record of the wrong size");
        };
        switch (record.type) {
        case LabelSst:
            exact(10);
            break;
        case Number:
            exact(14);
            break;
        case Rk:
            exact(10);
            break;
        case Blank:
            exact(6);
            break;
        case BoolErr:
            exact(8);
            break;
        case Row:
            exact(16);
            break;
        case Dimensions:
            exact(14);
            break;
        case Eof:
            exact(0);
            break;
        case MergeCells:
            need(2);
            exact(2 + 8 * qsizetype(u16(p)));
            break;
        case Formula:
            need(22);
            if (size < 22 + qsizetype(u16(p + 20)))
                damaged("formula record too short");
            break;
        default:
            break;
        }
        if (m_pendingString && record.type != String && record.type != SharedFormula && record.type != ArrayFormula &&
            record.type != TableFormula)
            damaged("formula without its text result");
        switch (record.type) {
        case LabelSst: {
            need(10);
            const quint32 index = u32(p + 6);
            if (index >= quint32(m_globals.sst.size()))
                damaged("text cell beyond the shared texts");
            put(u16(p), u16(p + 2), m_globals.sst.at(index), index);
            break;
        }
        case Label:
        case RString: {
            need(9);
            Pieces pieces({record.data.sliced(6)});
            const quint16 count = pieces.word();
            const QString text = pieces.text(count, false);
            if (record.type == Label && !pieces.atEnd())
                damaged("text cell of the wrong size");
            put(u16(p), u16(p + 2), text);
            break;
        }
        case Number: {
            need(14);
            double value;
            std::memcpy(&value, p + 6, sizeof value);
            value = qFromLittleEndian(value);
            put(u16(p), u16(p + 2), numberCell(value, u16(p + 4)));
            break;
        }
        case Rk:
            need(10);
            put(u16(p), u16(p + 2), numberCell(rkValue(u32(p + 6)), u16(p + 4)));
            break;
        case MulRk: {
            need(12);
            if ((size - 6) % 6 != 0)
                damaged("multiple number record");
            const int count = int((size - 6) / 6);
            const int first = u16(p + 2);
            if (u16(p + size - 2) != first + count - 1)
                damaged("multiple number record");
            for (int i = 0; i < count; ++i)
                put(u16(p), first + i, numberCell(rkValue(u32(p + 6 + 6 * i)), u16(p + 4 + 6 * i)));
            break;
        }
        case BoolErr:
            need(8);
            put(u16(p), u16(p + 2),
                p[7] ? errorText(quint8(p[6])) : (p[6] ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
            break;
        case Formula: {
            need(20);
            const int row = u16(p), column = u16(p + 2);
            if (u16(p + 12) != 0xFFFF) {
                double value;
                std::memcpy(&value, p + 6, sizeof value);
                put(row, column, numberCell(qFromLittleEndian(value), u16(p + 4)));
                break;
            }
            switch (quint8(p[6])) {
            case 0: // the text follows in a STRING record
                checkColumn(column);
                m_pendingString = true;
                m_pendingRow = row;
                m_pendingColumn = column;
                break;
            case 1:
                put(row, column, p[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            case 2:
                put(row, column, errorText(quint8(p[8])));
                break;
            default: // an empty text
                checkColumn(column);
                break;
            }
            break;
        }
        case String: {
            if (!m_pendingString)
                break;
            m_pendingString = false;
            Pieces pieces(withContinues(records, record.data));
            const quint16 count = pieces.word();
            put(m_pendingRow, m_pendingColumn, pieces.text(count, false));
            break;
        }
        case Blank:
            need(6);
            checkColumn(u16(p + 2));
            break;
        case MulBlank:
            need(6);
            if (size % 2 != 0 || u16(p + size - 2) != u16(p + 2) + (size - 6) / 2 - 1)
                damaged("multiple blank record");
            checkColumn(u16(p + size - 2));
            break;
        default:
            break;
        }
    }

    static void checkColumn(int column)
    {
        if (column > 255)
            damaged("column beyond IV");
    }

    QString numberCell(double value, quint16 xf) const
    {
        if (!std::isfinite(value))
            return QStringLiteral("#NUM!");
        if (xf < m_globals.xfFormats.size()) {
            const int format = m_globals.xfFormats.at(xf);
            const auto custom = m_globals.formats.constFind(format);
            const Shown shown = custom != m_globals.formats.cend() ? customFormat(*custom) : builtInFormat(format);
            if (shown != Shown::Number)
                return dateText(value, m_globals.mode1904, shown);
        }
        return numberText(value);
    }

    void put(int row, int column, const QString &text, qsizetype shared = -1)
    {
        checkColumn(column);
        // Two values for one cell never come from a spreadsheet program: a damaged row or column number.
        const size_t word = size_t(row) * 4 + size_t(column) / 64;
        const quint64 bit = quint64(1) << (column % 64);
        if (word >= m_taken.size())
            m_taken.resize(word + 1);
        if (m_taken[word] & bit)
            damaged("two values for one cell");
        m_taken[word] |= bit;
        if (text.isEmpty())
            return;
        m_characters += text.size();
        if (m_characters > maxTextCharacters)
            refuse(QStringLiteral("工作表内容过多，无法读取。"));
        if (row >= m_rows || column >= m_columns) {
            m_rows = qMax(m_rows, row + 1);
            m_columns = qMax(m_columns, column + 1);
            if (qint64(m_rows) * m_columns > maxGridCells)
                refuse(QStringLiteral("工作表过大（超过%1个单元格），无法读取。").arg(maxGridCells));
        }
        m_cells.cell(row, column, text, shared);
    }

    const Globals &m_globals;
    SheetCells::CellSink &m_cells;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<quint64> m_taken; // the cells that have had a value: four words of 64 columns a row
    qint64 m_start = 0;
    qint64 m_characters = 0;
    bool m_pendingString = false;
    int m_pendingRow = 0;
    int m_pendingColumn = 0;
};

} // namespace

bool readFirstSheet(const QByteArray &file, Sheet &sheet, QString &error)
{
    return SheetCells::collectSheet(sheet,
                                    [&](SheetCells::CellSink &cells) { return readFirstSheet(file, cells, error); });
}

bool readFirstSheet(const QByteArray &file, SheetCells::CellSink &cells, QString &error)
{
    try {
        if (file.size() > maxFileBytes)
            refuse(QStringLiteral("文件过大，无法读取。"));
        CompoundFile compound(file);
        const std::optional<QByteArray> workbook = compound.topLevelStream(QStringLiteral("Workbook"));
        if (!workbook) {
            if (compound.topLevelStream(QStringLiteral("Book")))
                refuse(excel95);
            // A workbook (.xlsx) saved with a password is an encrypted package inside a compound file.
            if (compound.topLevelStream(QStringLiteral("EncryptedPackage")))
                refuse(QStringLiteral("工作簿有密码保护。"));
            refuse(notAWorkbook);
        }
        Records records(*workbook);
        const Globals globals = readGlobals(records);
        if (globals.firstSheet < 0)
            refuse(QStringLiteral("工作簿中没有工作表。"));
        if (globals.firstSheet >= workbook->size())
            damaged("sheet position");
        // The sheets follow the workbook's own records in the order they are listed: the first one starts
        // where those end (after zero padding at most). Otherwise the first entry of the list was lost.
        const qint64 globalsEnd = records.position();
        if (globals.firstSheet < globalsEnd)
            damaged("sheet position");
        for (qint64 i = globalsEnd; i < globals.firstSheet; ++i) {
            if (workbook->at(i) != 0)
                damaged("first sheet not after the workbook records");
        }
        Records sheetRecords(*workbook, globals.firstSheet);
        SheetReader(globals, cells).read(sheetRecords);
        return true;
    } catch (const Refusal &refusal) {
        error = refusal.reason;
        return false;
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("文件过大，无法读取。");
        return false;
    }
}

} // namespace XlsParser
