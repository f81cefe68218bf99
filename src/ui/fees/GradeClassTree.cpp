/*
 * Rebuilds the grade and class tree from the child store and selects again the node that was
 * selected before. Nodes are told apart by depth: a top-level node is a grade, and any node with a
 * parent is a class.
 */
#include "ui/fees/GradeClassTree.h"

#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "ui/children/ChildTree.h"
#include "ui/platform/MessageService.h"

#include <QTreeWidget>

namespace GradeClassTree {

void load(QTreeWidget &tree, ChildStore &store, MessageService &messages)
{
    // The choice is saved as a grade name or a class before clear, because clear deletes the items
    // and current would then point to a deleted item.
    const QTreeWidgetItem *current = tree.currentItem();
    const QString chosenGrade = isGrade(current) ? current->text(0) : QString();
    const SchoolClass chosenClass = isClass(current) ? ChildTree::classOf(*current) : SchoolClass();
    tree.clear();
    QList<ChildStore::TreeGrade> grades;
    try {
        grades = store.tree();
    } catch (const DatabaseError &error) {
        messages.error(&tree, error.text());
        return;
    }
    ChildTree::fill(tree, grades, ChildTree::Classes);
    QTreeWidgetItem *again = nullptr;
    if (!chosenClass.name.isEmpty())
        again = ChildTree::findClass(tree, chosenClass);
    // The grade is searched only when a grade node was chosen; a class that no longer exists is
    // not replaced by its grade.
    for (int g = 0; !again && !chosenGrade.isEmpty() && g < tree.topLevelItemCount(); ++g) {
        if (tree.topLevelItem(g)->text(0) == chosenGrade)
            again = tree.topLevelItem(g);
    }
    if (again)
        tree.setCurrentItem(again);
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
