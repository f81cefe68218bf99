#pragma once

#include "core/children/ChildStore.h"

#include <QIcon>

class QTreeWidget;
class QTreeWidgetItem;

// The tree of grades, their classes and the current children of each class, shared by the windows that list
// children by it. Each node's kind is kept in its Qt::UserRole.
namespace ChildTree {

enum NodeKind { GradeNode = 1, ClassNode, BoyNode, GirlNode };

QIcon nodeIcon(NodeKind kind);

// How deep a tree goes: down to the classes, or down to the children of each class.
enum Depth { Classes, Children };

// Refills `tree` with the grades (expanded), their classes and, with `Children`, each class's children.
void fill(QTreeWidget &tree, const QList<ChildStore::TreeGrade> &grades, Depth depth = Children);

NodeKind kindOf(const QTreeWidgetItem &item);

// The class of a class node (its grade is the parent node), or of a child node's class.
SchoolClass classOf(const QTreeWidgetItem &item);
// The node of a class, or null when the tree has none.
QTreeWidgetItem *findClass(const QTreeWidget &tree, const SchoolClass &klass);

} // namespace ChildTree
