/*
 * Builds a table from character to initials out of the "hzpy" section of an INI file, and uses it
 * to turn a name into the initials of its characters, joined in order. Stored keys and looked-up
 * characters pass through the same case fold, so they match whatever their case.
 */
#include "core/shell/Pinyin.h"

#include "core/shell/AppHome.h"
#include "core/shell/IniFile.h"

#include <QFileInfo>
#include <QStringView>

namespace {

char32_t foldedCodePoint(char32_t c)
{
    return QChar::toCaseFolded(c);
}

} // namespace

Pinyin Pinyin::fromFile(const QString &tableFile)
{
    Pinyin table;
    IniFile ini(tableFile);
    if (!ini.load())
        return table;
    const QString section = QStringLiteral("hzpy");
    const QStringList keys = ini.keys(section);
    table.m_initials.reserve(keys.size());
    for (const QString &key : keys) {
        // toUcs4 counts a character outside the Basic Multilingual Plane as one code point, so
        // such a key is kept. Longer or empty keys are skipped.
        const QList<uint> codePoints = key.toUcs4();
        if (codePoints.size() != 1)
            continue; // one key per character
        table.m_initials.insert(foldedCodePoint(codePoints.first()), ini.readString(section, key));
    }
    return table;
}

Pinyin Pinyin::fromHome(const AppHome &home)
{
    const QString own = home.file(QStringLiteral("config/hzpy.ini"));
    // Before the home is prepared, the copy shipped inside the program serves.
    return fromFile(QFileInfo::exists(own) ? own : QStringLiteral(":/home/config/hzpy.ini"));
}

QString Pinyin::pinyinInitials(const QString &name) const
{
    QString initials;
    for (const char32_t c : QStringView(name).toUcs4()) {
        // A character without an entry adds nothing to the result.
        const auto found = m_initials.constFind(foldedCodePoint(c));
        if (found != m_initials.cend())
            initials += *found;
    }
    return initials;
}
