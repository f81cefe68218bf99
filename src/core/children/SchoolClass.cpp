/*
 * Resolves a typed class against the known grade/name pairs, and builds list labels that add the
 * grade only where a bare name is ambiguous. find reports each failure through `problem` and
 * nullopt rather than by throwing.
 */
#include "core/children/SchoolClass.h"

#include <QHash>
#include <QSet>

std::optional<SchoolClass> SchoolClass::find(const QString &typed, const QList<SchoolClass> &classes, QString &problem)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        problem = QStringLiteral("请指定班级。");
        return std::nullopt;
    }
    // "年级/班级" names the class whatever other grades hold; a class whose own name holds a slash is still found
    // by that name below.
    if (const qsizetype slash = text.indexOf(u'/'); slash > 0) {
        // Both halves are trimmed, so "托班 / 托一班" also matches; a slash at position 0 skips this
        // step and the whole text is tried as a bare name.
        const SchoolClass pair{text.left(slash).trimmed(), text.mid(slash + 1).trimmed()};
        if (classes.contains(pair))
            return pair;
    }
    QList<SchoolClass> named;
    for (const SchoolClass &klass : classes) {
        // A pair listed twice counts once, so a repeated class does not make its own name look
        // shared.
        if (klass.name == text && !named.contains(klass))
            named.append(klass);
    }
    if (named.size() == 1)
        return named.constFirst();
    if (named.isEmpty()) {
        // A typed text over 20 characters is cut to 20 plus an ellipsis in the message.
        problem = QStringLiteral("没有班级“%1”。").arg(text.size() > 20 ? text.left(20) + u'…' : text);
        return std::nullopt;
    }
    QStringList grades;
    for (const SchoolClass &klass : std::as_const(named))
        grades << klass.grade;
    problem = QStringLiteral("班级名“%1”不唯一（年级：%2），请写成“年级/班级”，例如“%3”。")
                  .arg(text, grades.join(u'、'), named.constFirst().text());
    return std::nullopt;
}

QStringList SchoolClass::labels(const QList<SchoolClass> &classes)
{
    // Distinct grades are counted per name, so identical duplicates still get the bare name.
    QHash<QString, QSet<QString>> gradesOfName;
    for (const SchoolClass &klass : classes)
        gradesOfName[klass.name].insert(klass.grade);
    QStringList labels;
    labels.reserve(classes.size());
    for (const SchoolClass &klass : classes)
        labels << (gradesOfName.value(klass.name).size() > 1 ? klass.text() : klass.name);
    return labels;
}
