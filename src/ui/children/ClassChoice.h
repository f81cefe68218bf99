#pragma once

#include "core/children/SchoolClass.h"

#include <QList>

class QComboBox;

// A drop-down of classes that carries each class's grade: the names are shown as they are, or as "年级/班级" where
// two grades have a class of the same name, and the class chosen is the pair.
namespace ClassChoice {

// Replaces the entries of `box` by `classes`; nothing is chosen afterwards.
void fill(QComboBox &box, const QList<SchoolClass> &classes);
// The class of an entry; empty when the index names none.
SchoolClass at(const QComboBox &box, int index);
// The class of the current entry; empty when none is chosen.
SchoolClass chosen(const QComboBox &box);
// Chooses the entry of `klass`; false when the box has none.
bool choose(QComboBox &box, const SchoolClass &klass);

} // namespace ClassChoice
