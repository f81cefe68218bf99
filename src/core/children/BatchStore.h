#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// Changes to many children at once: moving the ticked children of a class to another grade and class, and
// setting the linked charge items of the ticked children. Each batch is one transaction: a failure leaves every
// child as it was and throws DatabaseError.
class BatchStore
{
public:
    struct Child
    {
        QString childNumber;
        QString childName;
        QString gradeName;
        QString className;
    };

    explicit BatchStore(Database &db);

    // The current children of a class of a grade, in register order.
    QList<Child> classChildren(const QString &grade, const QString &klass);
    // Children offered for linking, leavers included: an empty grade means every grade, an empty class every
    // class of the grade.
    QList<Child> linkableChildren(const QString &grade, const QString &klass);

    // The first refusal of a transfer, in the order the window tests them; empty when it may go ahead. A class
    // is its grade and its name: 小班/一班 → 中班/一班 is the yearly move, not the same class.
    static QString transferRefusal(const QString &fromGrade, const QString &fromClass, const QString &toGrade,
                                   const QString &toClass);
    void transfer(const QStringList &numbers, const QString &grade, const QString &klass);

    // The linked-items value: the codes of the ticked items in list order, a code ticked twice listed twice.
    static QString linkedCodes(const QStringList &tickedCodes) { return tickedCodes.join(u','); }
    // Replaces the linked items of every child in `numbers` by `codes`.
    void link(const QStringList &numbers, const QString &codes);

private:
    QList<Child> children(const QString &sql, const QVariantList &values);

    Database &m_db;
};
