#pragma once

#include <QString>

// Patterns for `LIKE ? ESCAPE '\'` that match typed text literally: "%" and "_" in it are plain characters.
namespace LikePattern {

inline QString escaped(const QString &text)
{
    QString result = text;
    result.replace(u'\\', QStringLiteral("\\\\"));
    result.replace(u'%', QStringLiteral("\\%"));
    result.replace(u'_', QStringLiteral("\\_"));
    return result;
}

inline QString containing(const QString &text)
{
    return u'%' + escaped(text) + u'%';
}

inline QString startingWith(const QString &text)
{
    return escaped(text) + u'%';
}

} // namespace LikePattern
