#pragma once

#include <QString>

class ChildStore;
class MessageService;
class QTreeWidget;
class QTreeWidgetItem;

// The grade and class tree the status and arrears windows share (`loadClassTree`): the register's tree down to
// the classes, one node per grade, expanded, in the order of the grade and class tables.
namespace GradeClassTree {

// Rebuilds the tree, the node chosen before chosen again while its grade or class is still there; a database
// error is shown and leaves it empty.
void load(QTreeWidget &tree, ChildStore &store, MessageService &messages);
bool isGrade(const QTreeWidgetItem *item);
bool isClass(const QTreeWidgetItem *item);
// The first class under the first grade (the node an unselected tree falls back to), or null.
QTreeWidgetItem *firstClass(QTreeWidget &tree);

} // namespace GradeClassTree
