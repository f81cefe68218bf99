#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A class of the kindergarten: the grade it belongs to and its name. Two grades may each have a class of the same
// name (托班/托一班 and 学前班/托一班), so a class is always named with its grade.
struct SchoolClass
{
    QString grade;
    QString name;

    // "托班/托一班": how the command line names a class, and how a list names one whose name another grade shares.
    QString text() const { return grade + u'/' + name; }

    friend bool operator==(const SchoolClass &, const SchoolClass &) = default;

    // The class a typed text names among `classes`: "年级/班级" always, a bare class name when exactly one grade
    // has a class of that name. Otherwise nullopt, and `problem` says why: no such class, or a name several
    // grades share (listing the grades).
    static std::optional<SchoolClass> find(const QString &typed, const QList<SchoolClass> &classes, QString &problem);

    // What a list shows for each class, in the same order: its name, or "年级/班级" when another class of the list
    // bears the same name.
    static QStringList labels(const QList<SchoolClass> &classes);
};
