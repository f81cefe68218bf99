/*
 * Helpers for the child editor: they join the codes of ticked rows, read a birth date and sex out
 * of an 18-character identity number, read a stored sex as boy or girl, and pass photo encoding on
 * to PhotoFile.
 */
#include "core/children/ChildRules.h"

#include "core/base/PhotoFile.h"

#include <QBuffer>
#include <QImage>
#include <QSet>
#include <QStringList>

namespace ChildRules {

QString linkedItems(const QList<std::pair<QString, bool>> &rows)
{
    QStringList codes;
    QSet<QString> seen;
    for (const auto &[code, ticked] : rows) {
        // Unticked rows and repeats are dropped, so a code that appears twice keeps the place of
        // its first ticked row.
        if (!ticked || seen.contains(code))
            continue;
        seen.insert(code);
        codes << code;
    }
    // An empty list is an empty text, never NULL.
    return codes.isEmpty() ? QStringLiteral("") : codes.join(u',');
}

std::optional<IdentityFacts> identityFacts(const QString &number)
{
    if (number.size() != 18)
        return std::nullopt;
    IdentityFacts facts;
    // Characters 7 to 14 are cut into year, month and day without checking that they form a real
    // date; for instance "20190506" there gives "2019-05-06".
    facts.birthDate = number.mid(6, 4) + u'-' + number.mid(10, 2) + u'-' + number.mid(12, 2);
    const QChar digit = number.at(16);
    if (digit.isDigit())
        facts.sex = digit.digitValue() % 2 == 1 ? QStringLiteral("男") : QStringLiteral("女");
    return facts;
}

QString sexOf(const QString &stored)
{
    return stored == QStringLiteral("男") ? stored : QStringLiteral("女");
}

QByteArray toJpeg(const QImage &image)
{
    return PhotoFile::toJpeg(image);
}

} // namespace ChildRules
