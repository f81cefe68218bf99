#pragma once

#include "core/children/SchoolClass.h"

#include <QString>

// The current children a list or a sum is about: every class of a grade, or one class of it.
struct ChildGroup
{
    QString grade;
    QString className; // empty: the whole grade

    static ChildGroup wholeGrade(const QString &grade) { return {grade, {}}; }
    static ChildGroup of(const SchoolClass &klass) { return {klass.grade, klass.name}; }
    bool isWholeGrade() const { return className.isEmpty(); }
};
