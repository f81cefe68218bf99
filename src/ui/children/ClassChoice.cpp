/*
 * Stores each class's grade and name in two user-data roles of its combo entry, beside the label
 * SchoolClass::labels gives it. This lets the chosen class be read back as the pair, whatever the
 * label shows. at is the only reader; chosen and choose both go through it, so an entry matches a
 * class only when grade and name are both equal.
 */
#include "ui/children/ClassChoice.h"

#include <QComboBox>

namespace ClassChoice {

namespace {

constexpr int gradeRole = Qt::UserRole;
constexpr int nameRole = Qt::UserRole + 1;

} // namespace

void fill(QComboBox &box, const QList<SchoolClass> &classes)
{
    box.clear();
    const QStringList labels = SchoolClass::labels(classes);
    for (qsizetype i = 0; i < classes.size(); ++i) {
        box.addItem(labels.at(i));
        box.setItemData(int(i), classes.at(i).grade, gradeRole);
        box.setItemData(int(i), classes.at(i).name, nameRole);
    }
    // Adding the first item to an empty QComboBox makes it current, so the index is reset to leave
    // nothing chosen.
    box.setCurrentIndex(-1);
}

SchoolClass at(const QComboBox &box, int index)
{
    if (index < 0 || index >= box.count())
        return {};
    return {box.itemData(index, gradeRole).toString(), box.itemData(index, nameRole).toString()};
}

SchoolClass chosen(const QComboBox &box)
{
    return at(box, box.currentIndex());
}

bool choose(QComboBox &box, const SchoolClass &klass)
{
    for (int i = 0; i < box.count(); ++i) {
        if (at(box, i) == klass) {
            box.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace ClassChoice
