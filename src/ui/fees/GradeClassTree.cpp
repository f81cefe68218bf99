#include "ui/fees/GradeClassTree.h"

#include "core/children/ChildStore.h"
#include "core/platform/Database.h"
#include "ui/platform/MessageService.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

namespace GradeClassTree {

void load(QTreeWidget &tree, ChildStore &store, MessageService &messages)
{
    tree.clear();
    QList<ChildStore::TreeGrade> grades;
    try {
        grades = store.tree();
    } catch (const DatabaseError &error) {
        messages.error(&tree, error.text());
        return;
    }
    const QIcon gradeIcon = tree.style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon classIcon = tree.style()->standardIcon(QStyle::SP_FileIcon);
    for (const ChildStore::TreeGrade &grade : grades) {
        auto *gradeItem = new QTreeWidgetItem(&tree, {grade.name});
        gradeItem->setIcon(0, gradeIcon);
        for (const ChildStore::TreeClass &klass : grade.classes)
            new QTreeWidgetItem(gradeItem, {klass.name});
        for (int i = 0; i < gradeItem->childCount(); ++i)
            gradeItem->child(i)->setIcon(0, classIcon);
        gradeItem->setExpanded(true);
    }
}

bool isGrade(const QTreeWidgetItem *item)
{
    return item && !item->parent();
}

bool isClass(const QTreeWidgetItem *item)
{
    return item && item->parent();
}

QTreeWidgetItem *firstClass(QTreeWidget &tree)
{
    QTreeWidgetItem *grade = tree.topLevelItem(0);
    return grade && grade->childCount() > 0 ? grade->child(0) : nullptr;
}

} // namespace GradeClassTree
