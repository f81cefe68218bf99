#pragma once

#include <QString>

// Texts typed into search boxes, made safe for `LIKE`.
namespace SearchText {

// The text without control characters (a NUL or a line break pasted into the box) and without halves of
// surrogate pairs: none of them is part of any name.
QString cleaned(const QString &typed);

// A pattern for `LIKE ? ESCAPE '\'` that matches values containing `text` exactly as written:
// "%", "_" and "\" are ordinary characters.
QString containsPattern(const QString &text);
// The same for values that start with `text`.
QString startsWithPattern(const QString &text);

} // namespace SearchText
