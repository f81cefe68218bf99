/*
 * Strips control characters and lone surrogate halves from typed search text, then builds LIKE
 * patterns in which backslash, percent and underscore are escaped with a backslash, so each one
 * matches only itself.
 */
#include "core/shell/SearchText.h"

namespace SearchText {

QString cleaned(const QString &typed)
{
    QString text;
    text.reserve(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        // A well-formed pair is copied whole and its low half skipped, while a lone half falls
        // through and is dropped.
        if (c.isHighSurrogate() && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate()) {
            text.append(c).append(typed.at(++i));
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control)
            continue;
        text.append(c);
    }
    return text;
}

namespace {

QString escaped(const QString &text)
{
    QString result = text;
    // Backslash is doubled first; doubled later, it would double the escapes added for % and _.
    result.replace(u'\\', QStringLiteral("\\\\"));
    result.replace(u'%', QStringLiteral("\\%"));
    result.replace(u'_', QStringLiteral("\\_"));
    return result;
}

} // namespace

QString containsPattern(const QString &text)
{
    return u'%' + escaped(text) + u'%';
}

QString startsWithPattern(const QString &text)
{
    return escaped(text) + u'%';
}

} // namespace SearchText
