#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An INI settings file: "[section]" headers and "key=value" lines.
// - Section and key names are compared ignoring case.
// - An absent key gives the caller's default; a key present with an empty value gives the empty text
//   (numeric readers give their default for a value that is not a number, empty included).
// - Booleans are written "1"/"0" and read true for any non-zero integer.
// - Key order, comments and keys this program does not know survive a rewrite.
// - Read as UTF-8 (with or without a byte-order mark), UTF-16 LE or BE with a byte-order mark, or GBK when the
//   bytes are not valid UTF-8 (files of older Windows installations); UTF-16 without a byte-order mark is recognised
//   by its NUL bytes; any other text holding NUL cannot be read. Lines end in CR LF, LF or CR.
//   A UTF-8 file with a few damaged bytes is read with U+FFFD in their place and isRepaired() says so.
//   Always written as UTF-8.
// Writes change the text in memory only; save() puts it on disk atomically (temporary file, then rename).
// A file that exists but could not be read is never overwritten: save() refuses until a load succeeds.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    // The largest settings file read; a longer one, or anything but a regular file, cannot be read.
    static constexpr qint64 MaxFileBytes = qint64(4) << 20;

    // Reads the file. A missing file gives an empty settings text and true (every reader yields its default);
    // false when the file exists but cannot be read.
    bool load();
    // Replaces the text with these bytes (same decoding as load()); false when they cannot be decoded.
    bool loadBytes(const QByteArray &bytes);
    // Writes the text to fileName() through a temporary file and a rename, creating the folder when missing.
    bool save();
    // The text as save() writes it.
    QByteArray toBytes() const;

    QString fileName() const { return m_fileName; }
    bool isModified() const { return m_modified; }
    // The last load read a damaged UTF-8 file, with U+FFFD for the bytes that were no text.
    bool isRepaired() const { return m_repaired; }
    // A damaged byte (U+FFFD after a repaired load) may have changed what `section` says: it lies in one of the
    // section's lines, in a section header, or on a line that is neither a comment nor "key=value" (a header
    // whose bracket was damaged). Damage in another section's values or in a comment does not reach it.
    bool damageReaches(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    double readFloat(const QString &section, const QString &key, double defaultValue) const;
    bool hasKey(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;
    // Section names and the keys of one section, in file order.
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeFloat(const QString &section, const QString &key, double value);
    void removeKey(const QString &section, const QString &key);
    void removeSection(const QString &section);

private:
    struct Line
    {
        QString key;   // empty for comments, blank lines and lines without "="
        QString value; // trimmed
        QString raw;   // the line as read, kept for lines that are not keys
    };
    struct Section
    {
        QString name; // as first written; empty for lines before the first header
        QList<Line> lines;
        QHash<QString, qsizetype> index; // folded key -> position in lines
    };

    static QString fold(const QString &name) { return name.toCaseFolded(); }
    void parse(const QString &text);
    const Line *find(const QString &section, const QString &key) const;
    Section &sectionFor(const QString &section);
    void rebuildIndex();

    QString m_fileName;
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded section name -> position in m_sections
    bool m_modified = false;
    bool m_repaired = false;
    bool m_unreadable = false; // the file exists and the last load could not read it
};
