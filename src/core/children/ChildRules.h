#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QImage;

// Pure rules of the child editor.
namespace ChildRules {

// The linked-items value: the codes of the ticked rows in row order, each code once, joined by ",".
QString linkedItems(const QList<std::pair<QString, bool>> &rows);

// What an 18-character identity number says about its holder.
struct IdentityFacts
{
    QString birthDate;          // "yyyy-MM-dd" from characters 7 to 14
    std::optional<QString> sex; // "男" for an odd 17th digit, "女" for an even one; none for a non-digit
};
// Other lengths say nothing.
std::optional<IdentityFacts> identityFacts(const QString &number);

// A stored sex other than "男" reads as "女".
QString sexOf(const QString &stored);

// The photo as JPEG bytes (baseline, quality 90).
QByteArray toJpeg(const QImage &image);

} // namespace ChildRules
