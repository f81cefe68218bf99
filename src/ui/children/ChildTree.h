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

// Refills `tree` with the grades (expanded), classes and children.
void fill(QTreeWidget &tree, const QList<ChildStore::TreeGrade> &grades);

NodeKind kindOf(const QTreeWidgetItem &item);

} // namespace ChildTree
