#pragma once

#include <QHash>
#include <QString>

class AppHome;

// Pinyin initials of names, from the table of config/hzpy.ini (section "hzpy": one key per character,
// value its initial(s)). Load it once and keep it; looking up a name is then a few hash look-ups.
class Pinyin
{
public:
    Pinyin() = default;
    // Reads the table from an INI file; a missing or unreadable file gives an empty table.
    static Pinyin fromFile(const QString &tableFile);
    // The home's config/hzpy.ini (the shipped table while the home has none).
    static Pinyin fromHome(const AppHome &home);

    // The initials of every character that has a key, in order ("张小明" → "ZXM"); others contribute nothing.
    QString pinyinInitials(const QString &name) const;

    bool isEmpty() const { return m_initials.isEmpty(); }
    qsizetype size() const { return m_initials.size(); }

private:
    QHash<char32_t, QString> m_initials; // key: the character, case-folded
};
