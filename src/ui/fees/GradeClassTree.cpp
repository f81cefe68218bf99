#include "ui/fees/GradeClassTree.h"

#include "core/children/ChildStore.h"
#include "core/database/Database.h"
#include "ui/children/ChildTree.h"
#include "ui/platform/MessageService.h"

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
    ChildTree::fill(tree, grades, ChildTree::Classes);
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
