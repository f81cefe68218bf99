/*
 * Reads report templates written in a line-based, INI-like text format and builds a ReportTemplate
 * of page settings, bands and named objects, which callers then fill through lookups by object and
 * data set name. load checks the file and its UTF-8 encoding, then hands the text to parse. parse
 * walks the lines once, tracking the current section and pointers to the band and object being
 * filled. A Parser carries the file name, the current line number and the template folder, so
 * every value conversion can throw a ReportError that names its place. After the last line, parse
 * checks the rules that need the whole file; objects and data sets are later found by name,
 * ignoring case.
 */
#include "core/report/ReportTemplate.h"

#include "core/base/OutsideFile.h"
#include "core/base/PhotoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

namespace {

// Collects the position of the line being read so every error names the file and line.
class Parser
{
public:
    Parser(const QString &fileName, QString folder)
        : m_fileName(fileName)
        , m_folder(std::move(folder))
    {}

    // Every parse error goes through here, so each message carries the line last given to setLine:
    // the line being read, or after the loop the last line or a band's header line.
    [[noreturn]] void fail(const QString &what) const
    {
        throw ReportError(QStringLiteral("报表模板文件格式错误：%1 第%2行：%3").arg(m_fileName).arg(m_line).arg(what));
    }

    void setLine(int line) { m_line = line; }
    const QString &folder() const { return m_folder; }

    // Splits on commas and drops empty pieces, so "1,,2" counts as two numbers; any count other
    // than `count` fails before a piece is converted, and each piece must then pass number().
    QList<double> numbers(const QString &value, qsizetype count) const
    {
        const QStringList parts = value.split(u',', Qt::SkipEmptyParts);
        if (parts.size() != count)
            fail(QStringLiteral("需要 %1 个数值：%2").arg(count).arg(value));
        QList<double> result;
        for (const QString &part : parts)
            result.append(number(part));
        return result;
    }

    double number(const QString &value) const
    {
        bool ok = false;
        const double result = value.trimmed().toDouble(&ok);
        if (!ok || result < 0)
            fail(QStringLiteral("不是有效的数值：%1").arg(value));
        return result;
    }

    // Case-insensitive; anything other than yes/true/1 or no/false/0 fails.
    bool flag(const QString &value) const
    {
        const QString v = value.trimmed().toLower();
        if (v == u"yes" || v == u"true" || v == u"1")
            return true;
        if (v == u"no" || v == u"false" || v == u"0")
            return false;
        fail(QStringLiteral("应为 yes 或 no：%1").arg(value));
    }

    // Four numbers as x, y, width, height: "10, 5, 20, 8" gives a 20 by 8 box whose top-left
    // corner is at 10, 5.
    QRectF rect(const QString &value) const
    {
        const QList<double> n = numbers(value, 4);
        return {n[0], n[1], n[2], n[3]};
    }

private:
    QString m_fileName;
    QString m_folder;
    int m_line = 0;
};

// "\n" in a value is a line break; "\\" a backslash.
QString unescape(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash before any other character, or at the very end, is kept as written, so
        // "a\tb" keeps both characters.
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(i + 1);
            if (next == u'n') {
                result.append(u'\n');
                ++i;
                continue;
            }
            if (next == u'\\') {
                result.append(u'\\');
                ++i;
                continue;
            }
        }
        result.append(c);
    }
    return result;
}

Qt::Alignment alignment(const Parser &parser, const QString &value)
{
    Qt::Alignment horizontal = Qt::AlignLeft;
    Qt::Alignment vertical = Qt::AlignTop;
    // Words are read left to right and a later word on the same axis wins; an empty value gives
    // left and top, and "right bottom" yields AlignRight | AlignBottom.
    for (const QString &word : value.toLower().split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"left")
            horizontal = Qt::AlignLeft;
        else if (word == u"center" || word == u"centre")
            horizontal = Qt::AlignHCenter;
        else if (word == u"right")
            horizontal = Qt::AlignRight;
        else if (word == u"top")
            vertical = Qt::AlignTop;
        else if (word == u"middle")
            vertical = Qt::AlignVCenter;
        else if (word == u"bottom")
            vertical = Qt::AlignBottom;
        else
            parser.fail(QStringLiteral("未知的对齐方式：%1").arg(word));
    }
    return horizontal | vertical;
}

Qt::Edges frameEdges(const Parser &parser, const QString &value)
{
    Qt::Edges edges;
    // Words apply in order: "all" sets four edges and "none" clears them, so "none top" frames
    // only the top and "all none" frames nothing; an empty value gives no edges.
    for (const QString &word : value.toLower().split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"all")
            edges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
        else if (word == u"none")
            edges = {};
        else if (word == u"left")
            edges |= Qt::LeftEdge;
        else if (word == u"top")
            edges |= Qt::TopEdge;
        else if (word == u"right")
            edges |= Qt::RightEdge;
        else if (word == u"bottom")
            edges |= Qt::BottomEdge;
        else
            parser.fail(QStringLiteral("未知的边框：%1").arg(word));
    }
    return edges;
}

ReportTemplate::BandKind bandKind(const Parser &parser, const QString &value)
{
    // Trimmed and case-insensitive; an unknown kind fails.
    const QString v = value.trimmed().toLower();
    if (v == u"title")
        return ReportTemplate::BandKind::Title;
    if (v == u"pageheader")
        return ReportTemplate::BandKind::PageHeader;
    if (v == u"data")
        return ReportTemplate::BandKind::Data;
    if (v == u"footer")
        return ReportTemplate::BandKind::Footer;
    if (v == u"pagefooter")
        return ReportTemplate::BandKind::PageFooter;
    parser.fail(QStringLiteral("未知的区段类型：%1").arg(value));
}

// Applies one key of an object section. "at" is valid for every kind; the other keys depend on the
// kind, and an unknown key fails with a message naming the object kind.
void setObjectKey(const Parser &parser, ReportTemplate::Object &object, const QString &key, const QString &value)
{
    using Kind = ReportTemplate::ObjectKind;
    if (key == u"at") {
        object.rect = parser.rect(value);
        return;
    }
    if (object.kind == Kind::Text) {
        if (key == u"text") {
            object.text = unescape(value);
        } else if (key == u"font") {
            // The first piece is the size and the rest are styles: "9, bold" gives a bold 9-point
            // font. Styles only switch on, so a later font line without bold does not clear an
            // earlier bold.
            const QStringList parts = value.split(u',', Qt::SkipEmptyParts);
            if (parts.isEmpty())
                parser.fail(QStringLiteral("缺少字号"));
            object.fontSize = parser.number(parts.first());
            for (qsizetype i = 1; i < parts.size(); ++i) {
                const QString style = parts.at(i).trimmed().toLower();
                if (style == u"bold")
                    object.bold = true;
                else if (style == u"italic")
                    object.italic = true;
                else
                    parser.fail(QStringLiteral("未知的字体样式：%1").arg(style));
            }
        } else if (key == u"align") {
            object.align = alignment(parser, value);
        } else if (key == u"grow") {
            object.grow = parser.flag(value);
        } else if (key == u"wrap") {
            object.wrap = parser.flag(value);
        } else if (key == u"format") {
            // Stored as written, without unescape.
            object.format = value;
        } else if (key == u"frame") {
            object.frame = frameEdges(parser, value);
        } else {
            parser.fail(QStringLiteral("文本对象没有属性“%1”").arg(key));
        }
        return;
    }
    if (object.kind == Kind::Picture) {
        // Picture objects accept only `file`, resolved against the template's folder.
        if (key != u"file")
            parser.fail(QStringLiteral("图片对象没有属性“%1”").arg(key));
        // A picture that cannot be read leaves the box empty, like a missing logo.
        object.picture = PhotoFile::image(QDir(parser.folder()).filePath(value));
        return;
    }
    // Only rule objects reach this point.
    if (key == u"style") {
        const QString v = value.toLower();
        if (v == u"solid")
            object.style = ReportTemplate::RuleStyle::Solid;
        else if (v == u"dashed")
            object.style = ReportTemplate::RuleStyle::Dashed;
        else if (v == u"dotted")
            object.style = ReportTemplate::RuleStyle::Dotted;
        else
            parser.fail(QStringLiteral("未知的线型：%1").arg(value));
    } else if (key == u"width") {
        object.lineWidth = parser.number(value);
    } else {
        parser.fail(QStringLiteral("线条没有属性“%1”").arg(key));
    }
}

} // namespace

ReportTemplate ReportTemplate::load(const QString &fileName)
{
    // The existence check runs first so a missing file gets its own message; OutsideFile::read
    // reports any other failure through `problem` and reads at most MaxTemplateBytes.
    if (!QFileInfo::exists(fileName))
        throw ReportError(QStringLiteral("报表模板文件不存在：%1").arg(fileName));
    QString problem;
    const QByteArray bytes = OutsideFile::read(fileName, MaxTemplateBytes, problem);
    if (!problem.isEmpty())
        throw ReportError(QStringLiteral("报表模板文件无法读取：%1").arg(problem));
    // decode still substitutes invalid byte sequences, but hasError reports them, so a file saved
    // in another encoding is refused rather than read with replacement characters.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ReportError(QStringLiteral("报表模板文件格式错误：%1：不是 UTF-8 文本").arg(fileName));
    // The template's own folder becomes the base for relative picture files.
    return parse(text, fileName, QFileInfo(fileName).absolutePath());
}

ReportTemplate ReportTemplate::parse(const QString &text, const QString &fileName, const QString &folder)
{
    ReportTemplate report;
    report.m_fileName = fileName;
    Parser parser(fileName, folder);

    enum class Section { None, Page, Band, Object };
    Section section = Section::None;
    bool sawPage = false;
    // Both pointers point into the report's lists. Each is re-taken from last() right after an
    // append, because an append may move the elements.
    Object *object = nullptr;
    Band *band = nullptr;
    QList<int> bandLines; // where each band starts, for messages about the band as a whole

    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        parser.setLine(int(i + 1));
        const QString line = lines.at(i).trimmed();
        // Lines are trimmed first, so indentation and a trailing carriage return left by the split
        // on '\n' are dropped; lines starting with # or ; are comments.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;

        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                parser.fail(QStringLiteral("节标题缺少“]”：%1").arg(line));
            // Brackets are stripped and runs of spaces collapsed: "[band  Items]" gives type band
            // and name Items. An empty header "[]" yields one empty word and fails as an unknown
            // section.
            const QStringList words = line.mid(1, line.size() - 2).simplified().split(u' ');
            const QString type = words.first().toLower();
            const QString name = words.value(1);
            if (words.size() > 2)
                parser.fail(QStringLiteral("名称不能含空格：%1").arg(line));
            // Any header ends the current object, so the keys that follow apply to the new
            // section; `band` stays set until the next band header.
            object = nullptr;
            if (type == u"page") {
                if (sawPage)
                    parser.fail(QStringLiteral("[page] 重复"));
                sawPage = true;
                section = Section::Page;
            } else if (type == u"band") {
                if (name.isEmpty())
                    parser.fail(QStringLiteral("区段缺少名称"));
                // A new band starts as a data band of height 0; its header line is kept so that a
                // missing dataset can be reported there.
                report.m_bands.append(Band{name, BandKind::Data, 0, {}, {}});
                bandLines.append(int(i + 1));
                band = &report.m_bands.last();
                section = Section::Band;
            } else if (type == u"text" || type == u"picture" || type == u"rule") {
                if (!band)
                    parser.fail(QStringLiteral("对象“%1”不在任何区段内").arg(name));
                if (name.isEmpty())
                    parser.fail(QStringLiteral("对象缺少名称"));
                // Names are unique across all bands, compared ignoring case, because setText and
                // setPicture find objects by name alone.
                if (report.hasObject(name))
                    parser.fail(QStringLiteral("对象名称重复：%1").arg(name));
                Object created;
                created.kind = type == u"text"      ? ObjectKind::Text
                               : type == u"picture" ? ObjectKind::Picture
                                                    : ObjectKind::Rule;
                created.name = name;
                band->objects.append(created);
                object = &band->objects.last();
                section = Section::Object;
            } else {
                parser.fail(QStringLiteral("未知的节：%1").arg(line));
            }
            continue;
        }

        const qsizetype equals = line.indexOf(u'=');
        // Fails when there is no '=' (index -1) or when the key before it is empty (index 0).
        if (equals <= 0)
            parser.fail(QStringLiteral("应为“键 = 值”：%1").arg(line));
        const QString key = line.left(equals).trimmed().toLower();
        // Only the first '=' splits the line, so a value may contain more of them.
        const QString value = line.mid(equals + 1).trimmed();

        switch (section) {
        case Section::None:
            // fail throws, so this case never falls through to Page.
            parser.fail(QStringLiteral("“%1”不在任何节内").arg(key));
        case Section::Page:
            if (key == u"width") {
                report.m_pageWidth = parser.number(value);
            } else if (key == u"height") {
                // "endless", in any case, stores 0, which isEndless treats as a page that ends
                // with its content; a numeric height of 0 does the same.
                report.m_pageHeight = value.compare(u"endless", Qt::CaseInsensitive) == 0 ? 0 : parser.number(value);
            } else if (key == u"margins") {
                const QList<double> n = parser.numbers(value, 4);
                report.m_margins = QMarginsF(n[0], n[1], n[2], n[3]);
            } else if (key == u"font") {
                report.m_fontSize = parser.number(value);
            } else {
                parser.fail(QStringLiteral("[page] 没有属性“%1”").arg(key));
            }
            break;
        case Section::Band:
            if (key == u"kind")
                band->kind = bandKind(parser, value);
            else if (key == u"height")
                band->height = parser.number(value);
            else if (key == u"dataset")
                band->dataSet = value;
            else
                parser.fail(QStringLiteral("区段没有属性“%1”").arg(key));
            break;
        case Section::Object:
            setObjectKey(parser, *object, key, value);
            break;
        }
    }

    // Messages about the file as a whole name its last line.
    parser.setLine(int(lines.size()));
    if (!sawPage)
        parser.fail(QStringLiteral("缺少 [page] 节"));
    // Only the horizontal margins are checked: width 58 with margins 3, 0, 3, 0 passes, while
    // width 5 with the same margins fails.
    if (report.m_pageWidth <= report.m_margins.left() + report.m_margins.right())
        parser.fail(QStringLiteral("页面宽度小于左右边距之和"));
    for (qsizetype b = 0; b < report.m_bands.size(); ++b) {
        const Band &checked = report.m_bands.at(b);
        // Because a band defaults to data, a band with no kind line must still name a dataset; the
        // message points at the band's header line.
        if (checked.kind == BandKind::Data && checked.dataSet.isEmpty()) {
            parser.setLine(bandLines.at(b));
            parser.fail(QStringLiteral("数据区段“%1”缺少 dataset").arg(checked.name));
        }
    }
    return report;
}

ReportTemplate::Object *ReportTemplate::findObject(const QString &name)
{
    // Linear search over every band in order, returning the first name that matches ignoring case;
    // parse keeps names unique, so at most one can match.
    for (Band &band : m_bands)
        for (Object &object : band.objects)
            if (object.name.compare(name, Qt::CaseInsensitive) == 0)
                return &object;
    return nullptr;
}

const ReportTemplate::Object *ReportTemplate::findObject(const QString &name) const
{
    // Reuses the non-const search and hands the result back only as const.
    return const_cast<ReportTemplate *>(this)->findObject(name);
}

bool ReportTemplate::hasObject(const QString &name) const
{
    return findObject(name) != nullptr;
}

bool ReportTemplate::setText(const QString &name, const QString &text)
{
    // The text is stored as given, without the unescaping that parse applies; false leaves the
    // template unchanged when the name is missing or is not a text object.
    Object *object = findObject(name);
    if (!object || object->kind != ObjectKind::Text)
        return false;
    object->text = text;
    return true;
}

bool ReportTemplate::setPicture(const QString &name, const QImage &picture)
{
    Object *object = findObject(name);
    if (!object || object->kind != ObjectKind::Picture)
        return false;
    object->picture = picture;
    return true;
}

QString ReportTemplate::text(const QString &name) const
{
    // Empty for an unknown name; picture and rule objects never receive text, so they also give an
    // empty string.
    const Object *object = findObject(name);
    return object ? object->text : QString();
}

void ReportTemplate::bindDataSet(const QString &name, ReportDataSet rows)
{
    // A second bind under a name that differs only in case replaces the rows and keeps the first
    // spelling.
    for (auto &entry : m_dataSets) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = std::move(rows);
            return;
        }
    }
    m_dataSets.append({name, std::move(rows)});
}

const ReportDataSet *ReportTemplate::dataSet(const QString &name) const
{
    // Null when nothing is bound under that name; the pointer refers into the template's own list.
    for (const auto &entry : m_dataSets)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return &entry.second;
    return nullptr;
}
