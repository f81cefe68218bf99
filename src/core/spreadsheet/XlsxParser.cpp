/*
 * Reads the first worksheet of an .xlsx package held in memory and hands each non-empty cell's
 * text to a CellSink, or gives back a message for the user. Package vets every zip entry once when
 * it is built; relationships then lead from the package root to the workbook part, which yields
 * the first sheet's relationship id and the 1904 date mode. The styles and shared-strings parts
 * are read whole, because cells refer to them by index, and only then is the sheet streamed
 * through SheetReader. Each part is inflated piece by piece through PartReader and parsed by Xml,
 * which bounds nesting and rejects document type declarations. Every check throws a Refusal
 * through refuse or damaged, and only readFirstSheet catches it, along with std::bad_alloc.
 */
#include "core/spreadsheet/XlsxParser.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>
#include <zip.h>

namespace XlsxParser {

using SheetCells::Shown;

namespace {

// Thrown inside the parser; readFirstSheet turns it into its error text.
struct Refusal
{
    // The message for the user, ready to show as it is.
    QString reason;
};

// Marked [[noreturn]] so callers can end a switch case or a non-void function with it, as typeOf
// and cellText do.
[[noreturn]] void refuse(const QString &reason)
{
    throw Refusal{reason};
}

// `where` is technical detail, such as a part name followed by the XML reader's error, set inside
// the damaged-file message.
[[noreturn]] void damaged(const QString &where)
{
    refuse(QStringLiteral("文件已损坏（%1）。").arg(where));
}

// The fallback message when a zip holds no workbook and is recognised neither as an OpenDocument
// spreadsheet nor as a Word document.
const QString notAWorkbook = QStringLiteral("不是有效的Excel工作簿（.xlsx）。");

// The largest sheet a workbook can have.
constexpr int maxRows = 1'048'576;
// These bound references: "XFD" is 24·676 + 6·26 + 4 = 16384, so column index 16383 is the last
// one accepted, while three letters can reach "ZZZ" = 18278, which is why the column bound is
// still checked after the letter count.
constexpr int maxColumns = 16'384;

// ---------------------------------------------------------------------------------------------------------
// The zip container.

// A name that could point outside a folder the package were unpacked into, or that no writer produces.
bool unsafeName(const QString &name)
{
    // Refuses empty names, absolute paths with either slash and drive-letter forms such as "C:…".
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || (name.size() > 1 && name.at(1) == u':'))
        return true;
    for (const QChar c : name) {
        // Control characters, DEL included, are refused anywhere in the name.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    // Splits on both slash kinds; running i up to name.size() checks the last segment as well, so
    // "a/.." and "a\\..\\b" are refused, while "..a" is not.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name.at(i) == u'/' || name.at(i) == u'\\') {
            if (QStringView(name).sliced(start, i - start) == u"..")
                return true;
            start = i + 1;
        }
    }
    return false;
}

// One part of the package, read in pieces: the XML reader takes a piece while the next is not yet inflated, and no
// copy of a whole part (the sheet's XML is often ten times the file) is ever held. Exactly as many bytes as the
// container declares for the part, which the data must match.
class PartReader
{
public:
    // Takes ownership of `file`, which the destructor closes; `size` is the uncompressed size the
    // container declares.
    PartReader(zip_file_t *file, qint64 size, const QString &name)
        : m_file(file)
        , m_size(size)
        , m_name(name)
    {}
    ~PartReader() { zip_fclose(m_file); }
    // Copying would close the same zip file twice.
    PartReader(const PartReader &) = delete;
    PartReader &operator=(const PartReader &) = delete;

    const QString &name() const { return m_name; }
    bool atEnd() const { return m_done == m_size; }

    // The next piece; the last one only once the data is seen to end where the container says (libzip checks the
    // CRC when it reaches the end).
    QByteArray next()
    {
        // Pieces small enough for the processor's cache and for the allocator to hand the same room back each time.
        constexpr qint64 pieceBytes = 64 * 1024;
        // Each piece is 64 KiB or whatever remains: a 150 000-byte part comes as 65 536, 65 536
        // and 18 928 bytes.
        QByteArray piece(qMin(pieceBytes, m_size - m_done), Qt::Uninitialized);
        qint64 filled = 0;
        // zip_fread may deliver fewer bytes than asked, so the loop keeps filling; a return of 0
        // or less before the declared size means the data is short or unreadable.
        while (filled < piece.size()) {
            const zip_int64_t got = zip_fread(m_file, piece.data() + filled, zip_uint64_t(piece.size() - filled));
            if (got <= 0)
                damaged(m_name);
            filled += got;
        }
        m_done += filled;
        // A further one-byte read must return 0: a 1 means the data runs past the declared size,
        // and -1 is a read error.
        char extra = 0;
        if (atEnd() && zip_fread(m_file, &extra, 1) != 0)
            damaged(m_name);
        return piece;
    }

private:
    // Owned: closed by the destructor.
    zip_file_t *m_file;
    qint64 m_size = 0;
    qint64 m_done = 0;
    QString m_name;
};

// Opens the caller's bytes as a read-only zip without copying them, so the QByteArray must outlive
// the Package and every PartReader it opens.
class Package
{
public:
    explicit Package(const QByteArray &file)
    {
        zip_error_t error;
        zip_error_init(&error);
        // A freep of 0 leaves the buffer with the caller; a failed creation is treated as out of
        // memory.
        zip_source_t *source = zip_source_buffer_create(file.constData(), zip_uint64_t(file.size()), 0, &error);
        if (!source)
            throw std::bad_alloc();
        // ZIP_CHECKCONS asks libzip to check the archive's directory for consistency while
        // opening.
        m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!m_zip) {
            // When opening fails the source still belongs to this code and is freed here; once
            // opening succeeds the zip_t owns it.
            zip_source_free(source);
            const int code = zip_error_code_zip(&error);
            zip_error_fini(&error);
            // Out of memory becomes std::bad_alloc, so readFirstSheet reports "too large" rather
            // than a damaged file.
            if (code == ZIP_ER_MEMORY)
                throw std::bad_alloc();
            damaged(QStringLiteral("zip: %1").arg(code));
        }
        zip_error_fini(&error);
        // Runs in the constructor so every later lookup sees only entries that passed these
        // checks.
        checkEntries();
    }
    ~Package()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    // Lower-cases the name just as checkEntries stored it, so "XL/Workbook.xml" finds
    // "xl/workbook.xml".
    bool has(const QString &name) const { return m_entries.contains(name.toLower()); }

    // The part, read piece by piece as its XML is read; nothing when it is not there.
    std::unique_ptr<PartReader> open(const QString &name)
    {
        const auto found = m_entries.constFind(name.toLower());
        if (found == m_entries.cend())
            return nullptr;
        const Entry &entry = *found;
        // The declared sizes of all parts opened add up before anything is inflated, so
        // maxReadBytes bounds the whole read, not each part alone.
        m_read += entry.size;
        if (m_read > maxReadBytes)
            refuse(QStringLiteral("工作簿内容过多，无法读取。"));
        zip_file_t *opened = zip_fopen_index(m_zip, entry.index, 0);
        if (!opened)
            damaged(name);
        return std::make_unique<PartReader>(opened, entry.size, name);
    }

    // For parts that a relationship names: a missing one is a damaged file rather than an absent
    // option.
    std::unique_ptr<PartReader> openRequired(const QString &name)
    {
        std::unique_ptr<PartReader> part = open(name);
        if (!part)
            damaged(QStringLiteral("缺少%1").arg(name));
        return part;
    }

private:
    struct Entry
    {
        zip_uint64_t index = 0;
        qint64 size = 0;
    };

    // Checks every entry once before any part is read, whether or not it will ever be opened.
    void checkEntries()
    {
        const zip_int64_t count = zip_get_num_entries(m_zip, 0);
        // A negative count is libzip's error result.
        if (count < 0 || count > maxEntries)
            refuse(QStringLiteral("压缩包中的条目过多，不像是Excel工作簿。"));
        m_entries.reserve(count);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            // Name, size and compressed size must all be known, since the size checks below depend
            // on them.
            if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
                !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
                damaged(QStringLiteral("zip entry"));
            const QString name = QString::fromUtf8(stat.name);
            if (unsafeName(name))
                refuse(QStringLiteral("压缩包中有指向外部或无效的路径（%1），文件不可信，未读取。").arg(name.left(80)));
            if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
                refuse(QStringLiteral("工作簿有密码保护。"));
            // Only stored and deflated entries are accepted; any other method, or an unknown one,
            // counts as damaged.
            if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
                (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE))
                damaged(QStringLiteral("zip compression"));
            if (stat.size > zip_uint64_t(maxPartBytes))
                refuse(QStringLiteral("工作簿中的“%1”解压后过大，文件不可信，未读取。").arg(name.left(80)));
            // The ratio check only applies to parts above expansionAllowance; integer division,
            // and a compressed size of 0 is refused outright instead of being divided by.
            if (stat.size > zip_uint64_t(expansionAllowance) &&
                (stat.comp_size == 0 || stat.size / stat.comp_size > zip_uint64_t(maxExpansion)))
                refuse(QStringLiteral("工作簿中的“%1”压缩比异常（可能是压缩炸弹），文件不可信，未读取。")
                           .arg(name.left(80)));
            // A stored entry is not compressed, so both sizes must be equal.
            if (stat.comp_method == ZIP_CM_STORE && stat.size != stat.comp_size)
                damaged(QStringLiteral("zip sizes"));
            const QString key = name.toLower();
            // Two names that differ only in case would collide in the lower-cased map and leave
            // the choice of part to chance.
            if (m_entries.contains(key))
                refuse(QStringLiteral("压缩包中有重名的条目（%1），文件不可信，未读取。").arg(name.left(80)));
            m_entries.insert(key, {zip_uint64_t(i), qint64(stat.size)});
        }
    }

    zip_t *m_zip = nullptr;
    QHash<QString, Entry> m_entries; // by lower-case name: part names ignore case
    // The running total of declared sizes that open() has admitted.
    qint64 m_read = 0;
};

// ---------------------------------------------------------------------------------------------------------
// XML.

// "c" of "x:c".
QStringView localName(QStringView qualified)
{
    // Uses the last colon, so "a:b:c" gives "c" and a name without a prefix comes back whole.
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// QXmlStreamReader with the checks every part gets: no document type declaration (the only way to declare
// entities), bounded nesting, and any error refuses the file. The part's pieces are handed to the reader as it
// asks for them.
class Xml
{
public:
    // Keeps a reference to `part`, which must outlive this object.
    explicit Xml(PartReader &part)
        : m_part(part)
    {
        // Elements are told apart by their local names, whatever prefix a writer gave them: resolving namespaces
        // would only cost time (a third of it on a large sheet).
        m_reader.setNamespaceProcessing(false);
    }

    // The reader reports Invalid with PrematureEndOfDocumentError when its data runs out
    // mid-document; the loop feeds it the next piece and retries until a token completes or the
    // part ends, after which that error reaches the Invalid case below.
    QXmlStreamReader::TokenType next()
    {
        QXmlStreamReader::TokenType token = m_reader.readNext();
        while (token == QXmlStreamReader::Invalid &&
               m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_part.atEnd()) {
            m_reader.addData(m_part.next());
            token = m_reader.readNext();
        }
        switch (token) {
        case QXmlStreamReader::StartElement:
            // Counted on start and end tags, so at a StartElement depth() is the element's own
            // depth (root = 1) and at an EndElement it is already its parent's.
            if (++m_depth > maxXmlDepth)
                refuse(QStringLiteral("“%1”嵌套过深，文件不可信，未读取。").arg(m_part.name()));
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        // refuse and damaged never return, so these cases need no break.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            refuse(QStringLiteral("“%1”含有文档类型声明或实体，文件不可信，未读取。").arg(m_part.name()));
        case QXmlStreamReader::Invalid:
            damaged(m_part.name() + QStringLiteral(": ") + m_reader.errorString());
        case QXmlStreamReader::EndDocument:
            // The reader ends the document with its root element when no more data has come yet: what follows in
            // the part may only be white space.
            while (!m_part.atEnd()) {
                // Checks raw bytes: anything other than ASCII space, tab, CR or LF after the root
                // element makes the part damaged.
                for (const char c : m_part.next()) {
                    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                        damaged(m_part.name() + QStringLiteral(": Extra content at end of document."));
                }
            }
            break;
        default:
            break;
        }
        return token;
    }

    int depth() const { return m_depth; }
    QStringView name() const { return localName(m_reader.name()); }
    QStringView text() const { return m_reader.text(); }
    QXmlStreamAttributes attributes() const { return m_reader.attributes(); }

private:
    PartReader &m_part;
    QXmlStreamReader m_reader;
    int m_depth = 0;
};

// The attribute `name` without a prefix.
QStringView attribute(const QXmlStreamAttributes &attributes, QStringView name)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == name)
            return a.value();
    }
    return {};
}

// The relationship id ("r:id") of an element, whatever the prefix.
QStringView relationshipId(const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &a : attributes) {
        // Matches any prefix ending in ":id", such as "r:id"; an unprefixed "id" does not match,
        // and the first match wins.
        if (a.qualifiedName().endsWith(u":id"))
            return a.value();
    }
    return {};
}

// Texts in OOXML escape characters XML cannot hold as "_xHHHH_".
QString unescaped(QString text)
{
    // Most texts hold no escape and come back unchanged without building a copy.
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, "_x" plus four hex digits plus "_": "A_x000D_B"
        // becomes "A", CR, "B"; i moves onto the closing "_" and the loop's ++i steps past it.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = QStringView(text).sliced(i + 2, 4).toUShort(&ok, 16);
            // When the four characters are not hex, the "_" is kept and copying goes on character
            // by character.
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Relationships between parts.

struct Relationship
{
    QString type;
    // Already resolved by resolve(), never a URL.
    QString target; // a part name inside the package
};

// "xl/workbook.xml" gives "xl"; a name without a slash, including the empty root name, gives an
// empty folder.
QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// A relationship's target, relative to the folder of the part it belongs to, as a part name.
QString resolve(const QString &folder, QStringView target)
{
    // Percent escapes are decoded first; a target that starts with "/" starts from the package
    // root, any other from `folder`, and empty segments are dropped, so "xl//a" becomes "xl/a".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    QStringList segments;
    if (!decoded.startsWith(u'/'))
        segments = folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString &segment : decoded.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".")
            continue;
        // With folder "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
        // "../docProps/app.xml" gives "docProps/app.xml", whereas a ".." that would climb above
        // the root refuses the package.
        if (segment == u"..") {
            if (segments.isEmpty())
                refuse(QStringLiteral("工作簿中有指向外部的路径（%1），文件不可信，未读取。").arg(decoded.left(80)));
            segments.removeLast();
        } else {
            segments.append(segment);
        }
    }
    return segments.join(u'/');
}

// The relationships of `part` ("xl/workbook.xml" → "xl/_rels/workbook.xml.rels") by id; empty when it has none.
QHash<QString, Relationship> relationshipsOf(Package &package, const QString &part)
{
    // For the package root (empty part) the name becomes "_rels/.rels"; for "xl/workbook.xml" it
    // is "xl/" + "_rels/" + "workbook.xml" + ".rels".
    const QString folder = folderOf(part);
    const QString name = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") +
                         part.mid(folder.isEmpty() ? 0 : folder.size() + 1) + QStringLiteral(".rels");
    QHash<QString, Relationship> relationships;
    const std::unique_ptr<PartReader> reader = package.open(name);
    // A part without a relationships part yields an empty map, not an error.
    if (!reader)
        return relationships;
    Xml xml(*reader);
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // External targets are addresses outside the package, so they are neither resolved nor
        // kept.
        if (attribute(attributes, u"TargetMode") == u"External")
            continue;
        // A repeated Id replaces the earlier entry, as QHash::insert does.
        relationships.insert(
            attribute(attributes, u"Id").toString(),
            {attribute(attributes, u"Type").toString(), resolve(folder, attribute(attributes, u"Target"))});
    }
    return relationships;
}

// The target of the relationship whose type ends with `/kind`; empty when there is none. Two would leave the
// choice to chance: the package is refused.
QString targetOfKind(const QHash<QString, Relationship> &relationships, QStringView kind)
{
    // Stays null until a relationship matches, which is how a second match is recognised.
    QString target;
    for (const Relationship &relationship : relationships) {
        const QStringView type = relationship.type;
        // A "/" must come just before `kind`, so ".../relationships/styles" matches "styles" but a
        // type ending in "/xstyles" does not.
        if (type.endsWith(kind) && type.size() > kind.size() && type.at(type.size() - kind.size() - 1) == u'/') {
            if (!target.isNull())
                damaged(QStringLiteral("two parts of one kind"));
            target = relationship.target;
        }
    }
    return target;
}

// A format number of the styles part.
int formatNumber(QStringView text)
{
    // Anything that is not a non-negative int, including an empty text, makes the styles part
    // damaged.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 0)
        damaged(QStringLiteral("number format"));
    return number;
}

// ---------------------------------------------------------------------------------------------------------
// The workbook's parts.

struct Workbook
{
    bool mode1904 = false;
    // Null until the first <sheet> inside <sheets> has been seen.
    QString firstSheetId; // relationship id of the first sheet in workbook order
};

// Only the first <sheet> within <sheets> counts; later sheets and <sheet> elements outside
// <sheets> are ignored.
Workbook readWorkbook(PartReader &part)
{
    Workbook workbook;
    Xml xml(part);
    bool inSheets = false;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        // Checked before the StartElement filter so that closing </sheets> ends the section.
        if (token == QXmlStreamReader::EndElement && xml.name() == u"sheets")
            inSheets = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"workbookPr") {
            const QStringView mode = attribute(xml.attributes(), u"date1904");
            // Accepts both "1" and "true"; any other value, or none, keeps the 1900 system.
            workbook.mode1904 = mode == u"1" || mode == u"true";
        } else if (name == u"sheets") {
            inSheets = true;
        } else if (name == u"sheet" && inSheets && workbook.firstSheetId.isNull()) {
            workbook.firstSheetId = relationshipId(xml.attributes()).toString();
            if (workbook.firstSheetId.isEmpty())
                damaged(QStringLiteral("sheet without its relationship"));
        }
    }
    // A workbook with no <sheet> at all is refused, not treated as damaged.
    if (workbook.firstSheetId.isNull())
        refuse(QStringLiteral("工作簿中没有工作表。"));
    return workbook;
}

// What each cell format (by its index, the cell's "s") shows.
std::vector<Shown> readStyles(PartReader &part)
{
    // Custom formats are kept by id, and each <xf> directly inside <cellXfs> is appended in
    // document order, so a cell's "s" indexes the vector; a <numFmt> that appears after <cellXfs>
    // cannot affect xfs already appended.
    QHash<int, Shown> custom;
    std::vector<Shown> cellFormats;
    Xml xml(part);
    int cellXfsDepth = 0;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs")
            cellXfsDepth = 0;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"numFmt") {
            const QXmlStreamAttributes attributes = xml.attributes();
            custom.insert(formatNumber(attribute(attributes, u"numFmtId")),
                          SheetCells::customFormat(attribute(attributes, u"formatCode")));
        } else if (name == u"cellXfs") {
            cellXfsDepth = xml.depth();
        } else if (name == u"xf" && cellXfsDepth && xml.depth() == cellXfsDepth + 1) {
            // A cell format without a number format shows numbers as they are.
            const QStringView number = attribute(xml.attributes(), u"numFmtId");
            // Format 0 is the built-in General format.
            const int format = number.isEmpty() ? 0 : formatNumber(number);
            const auto found = custom.constFind(format);
            // A custom format with the same id takes precedence over the built-in one.
            cellFormats.push_back(found != custom.cend() ? *found : SheetCells::builtInFormat(format));
        }
    }
    return cellFormats;
}

// Returns the strings in <si> order, so a shared cell's value indexes the list directly; each <si>
// contributes its direct <t> or the <t> of its <r> runs.
QStringList readSharedStrings(PartReader &part)
{
    QStringList strings;
    Xml xml(part);
    QString current;
    qint64 characters = 0;
    int siDepth = 0;    // depth of the open <si>, 0 outside
    bool inRun = false; // inside <si><r>: its <t> is shown; a phonetic guide's (<si><rPh><t>) is not
    bool collecting = false;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"si") {
                if (siDepth)
                    damaged(QStringLiteral("shared string inside another"));
                // Recorded so the closing </si> can be recognised by depth.
                siDepth = xml.depth();
                current.clear();
            } else if (siDepth && xml.depth() == siDepth + 1) {
                inRun = name == u"r";
                collecting = name == u"t";
            } else if (siDepth && xml.depth() == siDepth + 2) {
                collecting = inRun && name == u"t";
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (collecting)
                current.append(xml.text());
        } else if (token == QXmlStreamReader::EndElement) {
            // Any end tag stops collection, so text after a </t> inside a run is not taken.
            collecting = false;
            // At an end tag depth() is the parent's, so with <sst> at 1 and <si> at 2, </si>
            // leaves depth 1 and 1 + 1 == 2.
            if (siDepth && xml.depth() + 1 == siDepth) {
                // The limit counts every shared string together, before escapes are expanded.
                characters += current.size();
                if (characters > SheetCells::maxTextCharacters)
                    refuse(QStringLiteral("工作簿内容过多，无法读取。"));
                strings.append(unescaped(current));
                siDepth = 0;
            }
        }
    }
    return strings;
}

// Digits only (at most nine, so no overflow): the cell numbers, styles and references that every writer writes,
// read without the general number reader's locale machinery; -1 for anything else, which that reader then takes.
int plainNumber(QStringView text)
{
    // Nine digits reach 999 999 999 at most, which fits in an int; "0012" gives 12, and an empty
    // or longer text gives -1.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A decimal number as writers write it ("12.5", "-3", "1E-3"), read by the standard library; nothing when the
// text holds anything else (a sign "+", spaces, "inf"), which the general number reader then takes. Both round
// correctly, so they agree wherever both read.
std::optional<double> plainDecimal(QStringView text)
{
    // Texts longer than this buffer go to the general reader.
    char ascii[64];
    if (text.isEmpty() || text.size() > qsizetype(sizeof ascii))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // "+" passes this filter, but std::from_chars rejects a leading "+", so "+5" still reaches
        // the general reader.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return std::nullopt;
        ascii[i] = char(c);
    }
    double value = 0;
    // std::from_chars ignores locale and must consume the whole text: "1.2.3" stops at its second
    // ".", and a value out of range sets ec, so both return nothing.
    const std::from_chars_result end = std::from_chars(ascii, ascii + text.size(), value);
    if (end.ec != std::errc() || end.ptr != ascii + text.size())
        return std::nullopt;
    return value;
}

// Whole numbers and decimals, through the plain forms first.
int integerValue(QStringView text, bool &ok)
{
    // Texts with a sign, spaces or more than nine digits fall through to QStringView::toInt.
    const int plain = plainNumber(text);
    if (plain >= 0) {
        ok = true;
        return plain;
    }
    return text.toInt(&ok);
}

double decimalValue(QStringView text, bool &ok)
{
    if (const std::optional<double> plain = plainDecimal(text)) {
        ok = true;
        return *plain;
    }
    return text.toDouble(&ok);
}

// Declared ahead because parseReference falls back to it.
bool parseAnyReference(QStringView reference, int &row, int &column);

// "AB12" as row 11 and column 27 (both from 0); false when it is no cell reference within the sheet's bounds.
bool parseReference(QStringView reference, int &row, int &column)
{
    // Capital letters and digits, as every writer has them.
    qsizetype letters = 0;
    // Takes at most three capital letters: "ABCD1" stops after "ABC", plainNumber("D1") fails, and
    // the general form then refuses the fourth letter.
    column = 0;
    while (letters < reference.size() && letters < 3 && reference[letters] >= u'A' && reference[letters] <= u'Z')
        column = column * 26 + (reference[letters++].unicode() - u'A' + 1);
    const int number = letters > 0 ? plainNumber(reference.sliced(letters)) : -1;
    if (number >= 0) {
        row = number - 1;
        --column;
        // letters > 0 here, so column is never below 0 and needs no lower check; "A0" gives row -1
        // and is refused.
        return row >= 0 && row < maxRows && column < maxColumns;
    }
    return parseAnyReference(reference, row, column);
}

// Any other form the reference may take.
bool parseAnyReference(QStringView reference, int &row, int &column)
{
    // Accepts letters of either case ("ab12" is row 11, column 27), but any letter outside A–Z,
    // such as an accented one, makes it false.
    qsizetype i = 0;
    int letters = 0;
    column = 0;
    for (; i < reference.size() && reference.at(i).isLetter(); ++i) {
        const char16_t c = reference.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z' || ++letters > 3)
            return false;
        column = column * 26 + (c - u'A' + 1);
    }
    bool ok = false;
    row = reference.sliced(i).toInt(&ok) - 1;
    --column;
    // The character after the letters must be a digit, so "A+1" and "A 1" are refused even where
    // toInt would read them.
    return ok && letters > 0 && i < reference.size() && reference.at(i).isDigit() && row >= 0 && row < maxRows &&
           column < maxColumns;
}

// Turns the token stream of a worksheet into cells, keeping its position (current row, cell, open
// elements) across tokens, since each token arrives separately from Xml::next.
class SheetReader
{
public:
    // Keeps references to `formats`, `strings` and `cells`, which must outlive the reader.
    SheetReader(const std::vector<Shown> &formats, const QStringList &strings, bool mode1904,
                SheetCells::CellSink &cells)
        : m_formats(formats)
        , m_strings(strings)
        , m_mode1904(mode1904)
        , m_cells(cells)
    {}

    void read(PartReader &part)
    {
        Xml xml(part);
        // Depths of the elements inside are compared relative to this one.
        int data = 0; // depth of <sheetData>, 0 outside it
        bool seenData = false;
        for (;;) {
            const auto token = xml.next();
            if (token == QXmlStreamReader::EndDocument)
                break;
            const int depth = xml.depth();
            if (token == QXmlStreamReader::StartElement) {
                if (!data) {
                    if (xml.name() == u"sheetData") {
                        if (seenData)
                            damaged(QStringLiteral("two cell tables"));
                        seenData = true;
                        data = depth;
                    }
                    continue;
                }
                const QStringView name = xml.name();
                // Any other child of <sheetData> clears m_inRow, so cells inside it are refused.
                if (depth == data + 1) {
                    m_inRow = name == u"row";
                    if (m_inRow)
                        startRow(xml.attributes());
                } else if (depth == data + 2 && name == u"c") {
                    if (!m_inRow)
                        damaged(QStringLiteral("cell outside a row"));
                    startCell(xml.attributes());
                } else if (m_inCell && depth == data + 3) {
                    m_inInline = name == u"is";
                    m_collect = name == u"v" ? &m_value : nullptr;
                } else if (m_inInline && depth == data + 4) {
                    m_inRun = name == u"r";
                    m_collect = name == u"t" ? &m_inline : nullptr;
                } else if (m_inRun && depth == data + 5) {
                    m_collect = name == u"t" ? &m_inline : nullptr;
                }
            } else if (token == QXmlStreamReader::Characters) {
                if (m_collect)
                    m_collect->append(xml.text());
            } else if (token == QXmlStreamReader::EndElement && data) {
                // `depth` is the depth of the element's parent now.
                m_collect = nullptr;
                // With <sheetData> at depth 2, a cell sits at 4, <is> at 5 and <r> at 6; </r>
                // leaves depth 5, </is> 4, </c> 3, </row> 2 and </sheetData> 1.
                if (depth == data + 3)
                    m_inRun = false;
                else if (depth == data + 2)
                    m_inInline = false;
                else if (depth == data + 1 && m_inCell)
                    finishCell();
                else if (depth == data)
                    m_inRow = false;
                else if (depth == data - 1)
                    data = 0;
            }
        }
        // A sheet without <sheetData> is damaged rather than empty.
        if (!seenData)
            damaged(QStringLiteral("sheet without its cell table"));
        // The extents cover only cells that had text.
        m_cells.finish(m_rows, m_columns);
    }

private:
    enum class Type { Number, Shared, Inline, FormulaText, Boolean, Error, Date };

    // A row without "r" follows the previous one; an explicit "r" must lie beyond it: after r="3"
    // (index 2) a row without "r" becomes index 3, and a later r="3" is refused.
    void startRow(const QXmlStreamAttributes &attributes)
    {
        const QStringView number = attribute(attributes, u"r");
        int row = m_row + 1;
        if (!number.isEmpty()) {
            bool ok = false;
            row = integerValue(number, ok) - 1;
            if (!ok || row < 0 || row >= maxRows)
                damaged(QStringLiteral("row number"));
        }
        if (row <= m_row)
            damaged(QStringLiteral("rows out of order"));
        m_row = row;
        // Cells restart from the first column in each row.
        m_column = -1;
    }

    void startCell(const QXmlStreamAttributes &attributes)
    {
        // A cell without "r" takes the column after the previous cell; each cell starts as a
        // number with style 0 unless its attributes say otherwise.
        int column = m_column + 1;
        m_type = Type::Number;
        m_style = 0;
        for (const QXmlStreamAttribute &a : attributes) {
            const QStringView name = a.qualifiedName(), value = a.value();
            if (name == u"r") {
                int row = 0;
                // A reference must name the current row, so a "B5" inside row 4 counts as damaged.
                if (!parseReference(value, row, column) || row != m_row)
                    damaged(QStringLiteral("cell reference"));
            } else if (name == u"t") {
                m_type = typeOf(value);
            } else if (name == u"s") {
                bool ok = false;
                m_style = integerValue(value, ok);
                if (!ok || m_style < 0)
                    damaged(QStringLiteral("cell format"));
            }
        }
        // Columns must rise strictly within a row, so a repeated or backward reference is refused.
        if (column <= m_column || column >= maxColumns)
            damaged(QStringLiteral("cells out of order"));
        m_column = column;
        m_value.resize(0); // keeps the room for the next cell
        m_inline.resize(0);
        m_inCell = true;
    }

    // Any type letter outside the seven known ones makes the sheet damaged.
    static Type typeOf(QStringView type)
    {
        if (type == u"n")
            return Type::Number;
        if (type == u"s")
            return Type::Shared;
        if (type == u"inlineStr")
            return Type::Inline;
        if (type == u"str")
            return Type::FormulaText;
        if (type == u"b")
            return Type::Boolean;
        if (type == u"e")
            return Type::Error;
        if (type == u"d")
            return Type::Date;
        damaged(QStringLiteral("cell type"));
    }

    void finishCell()
    {
        m_inCell = false;
        qsizetype shared = -1;
        const QString text = cellText(shared);
        // Cells with no text are skipped entirely and do not widen the grid's extents.
        if (text.isEmpty())
            return;
        m_characters += text.size();
        if (m_characters > SheetCells::maxTextCharacters)
            refuse(QStringLiteral("工作表内容过多，无法读取。"));
        m_rows = qMax(m_rows, m_row + 1);
        m_columns = qMax(m_columns, m_column + 1);
        // Multiplied as qint64 because 1 048 576 rows by 16 384 columns is about 1.7·10¹⁰, past
        // the int range.
        if (qint64(m_rows) * m_columns > SheetCells::maxGridCells)
            refuse(QStringLiteral("工作表过大（超过%1个单元格），无法读取。").arg(SheetCells::maxGridCells));
        m_cells.cell(m_row, m_column, text, shared);
    }

    // The cell's text; a shared string's number in `shared`.
    QString cellText(qsizetype &shared) const
    {
        // Numbers, shared indexes, booleans, errors and dates use the trimmed value; formula and
        // inline texts keep their blanks.
        const QStringView value = QStringView(m_value).trimmed();
        switch (m_type) {
        case Type::Number: {
            if (value.isEmpty())
                return {};
            bool ok = false;
            const double number = decimalValue(value, ok);
            if (!ok || !std::isfinite(number))
                damaged(QStringLiteral("number"));
            // A style index past the list, or a workbook without a styles part, shows the number
            // as it is.
            const Shown shown = size_t(m_style) < m_formats.size() ? m_formats[size_t(m_style)] : Shown::Number;
            // A date format turns the serial into text, counting from the 1900 or the 1904 base
            // that the workbook declares.
            return shown == Shown::Number ? SheetCells::numberText(number)
                                          : SheetCells::dateText(number, m_mode1904, shown);
        }
        case Type::Shared: {
            if (value.isEmpty())
                return {};
            bool ok = false;
            // The value is an index into the list that readSharedStrings built, which the bounds
            // check guards.
            const int index = integerValue(value, ok);
            if (!ok || index < 0 || index >= m_strings.size())
                damaged(QStringLiteral("shared string %1").arg(value.left(12)));
            shared = index;
            return m_strings.at(index);
        }
        case Type::Inline:
            return unescaped(m_inline);
        case Type::FormulaText:
            return unescaped(m_value);
        case Type::Boolean:
            if (value.isEmpty())
                return {};
            // Accepts "1"/"0" and "true"/"false" and returns the words a spreadsheet shows.
            if (value == u"1" || value == u"true")
                return QStringLiteral("TRUE");
            if (value == u"0" || value == u"false")
                return QStringLiteral("FALSE");
            damaged(QStringLiteral("boolean"));
        case Type::Error:
            // Error codes such as "#DIV/0!" are kept as they are written.
            return value.toString();
        case Type::Date: {
            if (value.isEmpty())
                return {};
            const QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
            if (!moment.isValid())
                damaged(QStringLiteral("date"));
            const QString date = moment.date().toString(QStringLiteral("yyyy-MM-dd"));
            // A value exactly at midnight gives only the date, anything else the date and
            // "hh:mm:ss".
            return moment.time() == QTime(0, 0) ? date
                                                : date + u' ' + moment.time().toString(QStringLiteral("hh:mm:ss"));
        }
        }
        return {};
    }

    const std::vector<Shown> &m_formats;
    const QStringList &m_strings;
    const bool m_mode1904;
    SheetCells::CellSink &m_cells;
    // Row and column counts of the area holding text, as passed to finish().
    int m_rows = 0;
    int m_columns = 0;
    // Indices of the current row and cell; -1 before the first of each.
    int m_row = -1;
    int m_column = -1;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_inRun = false;
    // Points at m_value or m_inline while inside a <v> or <t> whose text belongs to the cell,
    // otherwise null.
    QString *m_collect = nullptr;
    Type m_type = Type::Number;
    int m_style = 0;
    QString m_value;
    QString m_inline;
    // Running total of cell text across the sheet, checked against maxTextCharacters.
    qint64 m_characters = 0;
};

// What a zip file without a workbook is, for the message.
QString notAWorkbookReason(const Package &package)
{
    // Recognises an OpenDocument package by "mimetype" together with "content.xml", and a Word
    // document by "word/document.xml".
    if (package.has(QStringLiteral("mimetype")) && package.has(QStringLiteral("content.xml")))
        return QStringLiteral(
            "这是OpenDocument表格（.ods），请在WPS或LibreOffice中另存为Excel工作簿（.xlsx）后再导入。");
    if (package.has(QStringLiteral("word/document.xml")))
        return QStringLiteral("这是Word文档，不是Excel工作簿。");
    return notAWorkbook;
}

} // namespace

// collectSheet supplies a sink that fills `sheet` and calls the streaming overload with it.
bool readFirstSheet(const QByteArray &file, Sheet &sheet, QString &error)
{
    return SheetCells::collectSheet(sheet,
                                    [&](SheetCells::CellSink &cells) { return readFirstSheet(file, cells, error); });
}

// Refusals and out-of-memory become `error` and false; any other exception is not caught here.
bool readFirstSheet(const QByteArray &file, SheetCells::CellSink &cells, QString &error)
{
    try {
        // Checked before unzipping, so an oversized file costs no decompression.
        if (file.size() > SheetCells::maxFileBytes)
            refuse(QStringLiteral("文件过大，无法读取。"));
        Package package(file);
        QString workbookPart = targetOfKind(relationshipsOf(package, {}), u"officeDocument");
        // A package without root relationships can still be read through the usual workbook
        // location.
        if (workbookPart.isEmpty() && package.has(QStringLiteral("xl/workbook.xml")))
            workbookPart = QStringLiteral("xl/workbook.xml");
        if (workbookPart.isEmpty())
            refuse(notAWorkbookReason(package));
        // A binary workbook has the same relationships but its parts are not XML, so it is refused
        // with advice instead of failing to parse.
        if (workbookPart.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
            refuse(QStringLiteral(
                "这是Excel二进制工作簿（.xlsb），请在Excel或WPS中另存为“Excel工作簿（*.xlsx）”后再导入。"));
        const Workbook workbook = readWorkbook(*package.openRequired(workbookPart));
        const QHash<QString, Relationship> parts = relationshipsOf(package, workbookPart);
        const auto first = parts.constFind(workbook.firstSheetId);
        if (first == parts.cend())
            damaged(QStringLiteral("first sheet's relationship"));
        // Chart sheets and dialog sheets are refused with their own message instead of being
        // parsed as worksheets.
        if (!first->type.endsWith(QStringLiteral("/worksheet")))
            refuse(QStringLiteral("工作簿的第一个工作表不是普通工作表（可能是图表或对话框表），无法读取。"));

        // Styles and shared strings are optional parts, but they must be read before the sheet
        // because cells refer to them by index.
        std::vector<Shown> formats;
        const QString stylesPart = targetOfKind(parts, u"styles");
        if (!stylesPart.isEmpty())
            formats = readStyles(*package.openRequired(stylesPart));
        QStringList strings;
        const QString stringsPart = targetOfKind(parts, u"sharedStrings");
        if (!stringsPart.isEmpty())
            strings = readSharedStrings(*package.openRequired(stringsPart));
        // Each PartReader that openRequired returns lives until the end of its full expression, so
        // the part stays open while it is being read.
        SheetReader(formats, strings, workbook.mode1904, cells).read(*package.openRequired(first->target));
        return true;
    } catch (const Refusal &refusal) {
        error = refusal.reason;
        return false;
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("文件过大，无法读取。");
        return false;
    }
}

} // namespace XlsxParser
