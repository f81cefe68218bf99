#include "core/shell/IniFile.h"

#include "core/base/OutsideFile.h"
#include "core/shell/GbkText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{}

bool IniFile::load()
{
    QFile file(m_fileName);
    if (!file.exists()) {
        parse(QString());
        m_modified = false;
        m_repaired = false;
        m_unreadable = false;
        return true;
    }
    // Settings files are copied in and edited by hand: only a regular file of a sensible size is read. The
    // program's own copies (":/…") are compiled in.
    QString problem;
    QByteArray bytes;
    if (m_fileName.startsWith(u':')) {
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        else
            problem = file.errorString();
    } else {
        bytes = OutsideFile::read(m_fileName, MaxFileBytes, problem);
    }
    if (!problem.isEmpty()) {
        m_unreadable = true;
        return false;
    }
    const bool read = loadBytes(bytes);
    m_unreadable = !read;
    return read;
}

namespace {

// Strict decoding: nullopt when the bytes are not valid in the encoding.
std::optional<QString> decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Qt's UTF-16 decoder lets lone surrogates and a dangling odd byte through.
    const bool utf16 = encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE;
    if (decoder.hasError() || (utf16 && (bytes.size() % 2 != 0 || !text.isValidUtf16())))
        return std::nullopt;
    return text;
}

// How the bytes fare as UTF-8: well-formed multi-byte sequences, and bytes that fit no sequence.
struct Utf8Census
{
    qsizetype sequences = 0;
    qsizetype stray = 0;
};

Utf8Census utf8Census(QByteArrayView bytes)
{
    Utf8Census census;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        bool good = length > 0 && i + length <= bytes.size();
        for (int k = 1; good && k < length; ++k)
            good = (uchar(bytes[i + k]) & 0xC0) == 0x80;
        if (!good) {
            ++census.stray;
            ++i;
            continue;
        }
        if (length > 1)
            ++census.sequences;
        i += length;
    }
    return census;
}

// UTF-16 without a byte-order mark: the NUL bytes of its Latin characters (the section headers, keys, line ends)
// stand at odd positions (little endian) or at even ones (big endian).
std::optional<QStringConverter::Encoding> unmarkedUtf16(QByteArrayView bytes)
{
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? even : odd);
    }
    const qsizetype half = bytes.size() / 2;
    // A few characters of the other kind may have a NUL byte of their own (U+4E00 一).
    if (odd * 4 >= half && even * 8 <= odd)
        return QStringConverter::Utf16LE;
    if (even * 4 >= half && odd * 8 <= even)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

bool IniFile::loadBytes(const QByteArray &bytes)
{
    const QByteArrayView content(bytes);
    std::optional<QString> text;
    bool repaired = false;
    if (content.startsWith("\xFF\xFE")) {
        text = decodeStrictly(QStringConverter::Utf16LE, content.sliced(2));
    } else if (content.startsWith("\xFE\xFF")) {
        text = decodeStrictly(QStringConverter::Utf16BE, content.sliced(2));
    } else if (const auto unmarked = unmarkedUtf16(content)) {
        // UTF-16 saved without a byte-order mark: every other byte of Latin text is NUL.
        text = decodeStrictly(*unmarked, content);
    } else if (content.contains('\0')) {
        // No settings text holds NUL: read as UTF-8 it would hide every section.
        text = std::nullopt;
    } else {
        const bool marked = content.startsWith("\xEF\xBB\xBF");
        const QByteArrayView body = marked ? content.sliced(3) : content;
        text = decodeStrictly(QStringConverter::Utf8, body);
        if (!text) {
            // UTF-8 with a little damage (well-formed sequences clearly outnumber stray bytes) is not read as
            // GBK, which would turn every Chinese value into other characters.
            const Utf8Census census = utf8Census(body);
            const bool damagedUtf8 = marked || census.sequences >= 4 * census.stray;
            if (!damagedUtf8)
                text = GbkText::decode(body.toByteArray());
            if (!text && (damagedUtf8 || census.stray <= 1 + body.size() / 256)) {
                text = QString::fromUtf8(body); // the damaged bytes become U+FFFD
                repaired = true;
            }
        }
    }
    if (!text)
        return false;
    // CR LF and a lone CR end a line like LF.
    text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text->replace(u'\r', u'\n');
    parse(*text);
    m_modified = false;
    m_repaired = repaired;
    m_unreadable = false;
    return true;
}

void IniFile::parse(const QString &text)
{
    m_sections.clear();
    m_sections.append(Section{});
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString raw = lines.at(i);
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the newline that ends the last line
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}, {}});
            continue;
        }
        Line line;
        line.raw = raw;
        const qsizetype equals = raw.indexOf(u'=');
        if (equals > 0 && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
            line.key = raw.left(equals).trimmed();
            line.value = raw.mid(equals + 1).trimmed();
        }
        m_sections.last().lines.append(line);
    }
    rebuildIndex();
}

void IniFile::rebuildIndex()
{
    m_sectionIndex.clear();
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        Section &section = m_sections[s];
        section.index.clear();
        for (qsizetype l = 0; l < section.lines.size(); ++l) {
            const QString &key = section.lines.at(l).key;
            if (!key.isEmpty())
                section.index.insert(fold(key), l); // a repeated key: the last one wins
        }
        if (s > 0)
            m_sectionIndex.insert(fold(section.name), s);
    }
}

QByteArray IniFile::toBytes() const
{
    QString text;
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        if (s > 0)
            text += u'[' + section.name + u"]\n";
        for (const Line &line : section.lines) {
            if (line.key.isEmpty())
                text += line.raw + u'\n';
            else
                text += line.key + u'=' + line.value + u'\n';
        }
    }
    return text.toUtf8();
}

bool IniFile::save()
{
    if (m_unreadable && QFileInfo::exists(m_fileName))
        return false;
    const QFileInfo info(m_fileName);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size())
        return false;
    if (!file.commit())
        return false;
    m_modified = false;
    return true;
}

const IniFile::Line *IniFile::find(const QString &section, const QString &key) const
{
    const auto s = m_sectionIndex.constFind(fold(section));
    if (s == m_sectionIndex.cend())
        return nullptr;
    const Section &found = m_sections.at(*s);
    const auto l = found.index.constFind(fold(key));
    return l == found.index.cend() ? nullptr : &found.lines.at(*l);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *line = find(section, key);
    return line ? line->value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Line *line = find(section, key);
    if (!line)
        return defaultValue;
    bool ok = false;
    const int value = line->value.toInt(&ok);
    if (ok)
        return value;
    // Older files may hold hexadecimal integers ("0x1F"); base 0 reads both.
    const int hex = line->value.toInt(&ok, 0);
    return ok ? hex : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double defaultValue) const
{
    const Line *line = find(section, key);
    if (!line)
        return defaultValue;
    bool ok = false;
    const double value = line->value.toDouble(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

bool IniFile::hasSection(const QString &section) const
{
    return m_sectionIndex.contains(fold(section));
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (qsizetype s = 1; s < m_sections.size(); ++s)
        names.append(m_sections.at(s).name);
    return names;
}

bool IniFile::damageReaches(const QString &section) const
{
    const QChar damaged = QChar::ReplacementCharacter;
    const QString wanted = fold(section);
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        const Section &current = m_sections.at(s);
        if (current.name.contains(damaged))
            return true;
        const bool inSection = s > 0 && fold(current.name) == wanted;
        for (const Line &line : current.lines) {
            if (!line.raw.contains(damaged))
                continue;
            const QString trimmed = line.raw.trimmed();
            const bool comment = trimmed.startsWith(u';') || trimmed.startsWith(u'#');
            if (inSection || (line.key.isEmpty() && !comment))
                return true;
        }
    }
    return false;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    const auto s = m_sectionIndex.constFind(fold(section));
    if (s == m_sectionIndex.cend())
        return names;
    for (const Line &line : m_sections.at(*s).lines) {
        if (!line.key.isEmpty())
            names.append(line.key);
    }
    return names;
}

IniFile::Section &IniFile::sectionFor(const QString &section)
{
    const auto s = m_sectionIndex.constFind(fold(section));
    if (s != m_sectionIndex.cend())
        return m_sections[*s];
    if (m_sections.isEmpty())
        m_sections.append(Section{});
    m_sections.append(Section{section, {}, {}});
    m_sectionIndex.insert(fold(section), m_sections.size() - 1);
    return m_sections.last();
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A value is one trimmed line: a line break would start a new key on the next read.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    clean = clean.trimmed();
    Section &target = sectionFor(section);
    const auto l = target.index.constFind(fold(key));
    if (l != target.index.cend()) {
        Line &line = target.lines[*l];
        if (line.value != clean) {
            line.value = clean;
            m_modified = true;
        }
        return;
    }
    // New keys go after the section's last key, ahead of the blank lines that separate it from the next one.
    qsizetype position = target.lines.size();
    while (position > 0 && target.lines.at(position - 1).key.isEmpty() &&
           target.lines.at(position - 1).raw.trimmed().isEmpty())
        --position;
    target.lines.insert(position, Line{key.trimmed(), clean, {}});
    for (auto it = target.index.begin(); it != target.index.end(); ++it) {
        if (*it >= position)
            ++*it;
    }
    target.index.insert(fold(key), position);
    m_modified = true;
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    writeString(section, key, QString::number(value, 'g', 15));
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    const auto s = m_sectionIndex.constFind(fold(section));
    if (s == m_sectionIndex.cend())
        return;
    Section &target = m_sections[*s];
    const auto l = target.index.constFind(fold(key));
    if (l == target.index.cend())
        return;
    target.lines.removeAt(*l);
    rebuildIndex();
    m_modified = true;
}

void IniFile::removeSection(const QString &section)
{
    const auto s = m_sectionIndex.constFind(fold(section));
    if (s == m_sectionIndex.cend())
        return;
    m_sections.removeAt(*s);
    rebuildIndex();
    m_modified = true;
}
