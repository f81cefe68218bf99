/*
 * Fills a QTreeWidget with grades at the top, their classes beneath and, unless only classes are
 * wanted, each class's children beneath those, storing each item's NodeKind in its user role and
 * giving it an icon drawn on the spot. The other helpers rely on that layout: kindOf reads the
 * role back, classOf climbs from a class or child item to its grade, and findClass searches by
 * grade and class text. Items of any other layout give an empty class from classOf.
 */
#include "ui/children/ChildTree.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

namespace ChildTree {

// Small coloured marks telling grades, classes, boys and girls apart in the tree.
QIcon nodeIcon(NodeKind kind)
{
    // A 14 by 14 transparent pixmap; boys and girls get the same circle, told apart only by
    // colour.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    switch (kind) {
    case GradeNode:
        painter.setBrush(QColor(0xd9, 0x8c, 0x1f));
        painter.drawRect(1, 3, 12, 9);
        break;
    case ClassNode:
        painter.setBrush(QColor(0x3f, 0x8f, 0x4f));
        painter.drawRoundedRect(2, 2, 10, 10, 2, 2);
        break;
    case BoyNode:
        painter.setBrush(QColor(0x2f, 0x6f, 0xd0));
        painter.drawEllipse(2, 2, 10, 10);
        break;
    case GirlNode:
        painter.setBrush(QColor(0xe0, 0x4f, 0x8f));
        painter.drawEllipse(2, 2, 10, 10);
        break;
    }
    return QIcon(pixmap);
}

void fill(QTreeWidget &tree, const QList<ChildStore::TreeGrade> &grades, Depth depth)
{
    tree.setUpdatesEnabled(false);
    // Clearing first means each fill replaces the whole tree rather than adding to it.
    tree.clear();
    for (const ChildStore::TreeGrade &grade : grades) {
        auto *gradeItem = new QTreeWidgetItem(&tree, {grade.name});
        gradeItem->setData(0, Qt::UserRole, GradeNode);
        gradeItem->setIcon(0, nodeIcon(GradeNode));
        for (const ChildStore::TreeClass &klass : grade.classes) {
            auto *classItem = new QTreeWidgetItem(gradeItem, {klass.name});
            classItem->setData(0, Qt::UserRole, ClassNode);
            classItem->setIcon(0, nodeIcon(ClassNode));
            // With the Classes depth the class item is still added, but it gets no children.
            if (depth == Classes)
                continue;
            for (const ChildStore::TreeChild &child : klass.children) {
                auto *childItem = new QTreeWidgetItem(classItem, {child.name});
                const NodeKind kind = child.boy ? BoyNode : GirlNode;
                childItem->setData(0, Qt::UserRole, kind);
                childItem->setIcon(0, nodeIcon(kind));
            }
        }
        // Each grade opens to show its classes; the classes are left collapsed.
        gradeItem->setExpanded(true);
    }
    tree.setUpdatesEnabled(true);
}

NodeKind kindOf(const QTreeWidgetItem &item)
{
    return NodeKind(item.data(0, Qt::UserRole).toInt());
}

SchoolClass classOf(const QTreeWidgetItem &item)
{
    // For a child item the parent is its class; for a grade item the parent is null.
    const QTreeWidgetItem *klass = kindOf(item) == ClassNode ? &item : item.parent();
    // Example: a grade item, or a class item with no grade above it, gives an empty class.
    if (!klass || kindOf(*klass) != ClassNode || !klass->parent())
        return {};
    return {klass->parent()->text(0), klass->text(0)};
}

QTreeWidgetItem *findClass(const QTreeWidget &tree, const SchoolClass &klass)
{
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        QTreeWidgetItem *grade = tree.topLevelItem(g);
        // Grades with the same text are all searched; the first class whose text matches is
        // returned.
        if (grade->text(0) != klass.grade)
            continue;
        for (int c = 0; c < grade->childCount(); ++c) {
            if (grade->child(c)->text(0) == klass.name)
                return grade->child(c);
        }
    }
    // Null when no grade holds a class of that name.
    return nullptr;
}

} // namespace ChildTree
