#pragma once

#include "core/children/ChildRecord.h"
#include "core/children/SchoolClass.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class Clock;
class Database;

// The child register `yeda`: the lists of current children, the tree of grades and classes, and the
// rows the editor reads and writes. Children who left (`isly`) stay in the table but in no list.
class ChildStore
{
public:
    // Which children a list shows.
    enum class Filter {
        All,    // every current child
        Grade,  // children of a grade
        Class,  // children of one class of a grade
        Name,   // every child of that name
        Search, // the text occurs in the pinyin initials or in the name
    };
    struct Selection
    {
        Selection(Filter filter = Filter::All, QString text = {}, QString grade = {})
            : filter(filter)
            , text(std::move(text))
            , grade(std::move(grade))
        {}
        static Selection of(const SchoolClass &klass) { return {Filter::Class, klass.name, klass.grade}; }

        Filter filter;
        QString text;  // the grade, the class's name, the child's name or the typed text
        QString grade; // with Filter::Class: the class's grade
    };

    struct TreeChild
    {
        QString name;
        bool boy = false;
    };
    struct TreeClass
    {
        QString name;
        QList<TreeChild> children;
    };
    struct TreeGrade
    {
        QString name;
        QList<TreeClass> classes;
    };

    // One charge item as the editor's grid shows it.
    struct ChargeItem
    {
        QString itemCode;
        QString itemName;
        QString itemAmount; // shortest decimal form
        QString chargeCycle;
        QString note;
    };

    // A current child as the finder lists it.
    struct FoundChild
    {
        QString childName;
        QString sex;
        QString childNumber;
        QString gradeName;
        QString className;
    };

    explicit ChildStore(Database &db);

    // The 22 column titles of a list row (the data set printed from the register).
    static QStringList listFields();
    // The 23 headings of the register grid: "序号" and the fields.
    static QStringList listHeadings();

    // Rows of 22 texts, in register order.
    QList<QStringList> list(const Selection &selection);
    // The list row of one current child, by child number; nothing when no current child has it.
    std::optional<QStringList> listRow(const QString &childNumber);
    QList<TreeGrade> tree();
    // Current children whose name or pinyin initials contain `text` (all of them for an empty text).
    QList<FoundChild> findChildren(const QString &text);

    // Marks the child as having left; true when exactly one row changed.
    bool remove(const QString &childNumber);

    // The next child number of the year (`nextChildNumber`): the highest number of that year plus one, or
    // year + "0001". Numbers of children who left count too, so a number is never given out twice.
    // Throws SerialNumberError when the year's numbers are used up.
    QString nextNumber(const Clock &clock);

    // The child with that number, when exactly one row has it.
    std::optional<ChildRecord> find(const QString &childNumber);
    // Inserts a new row (without photo); true when it was written.
    bool insert(const ChildRecord &child);
    // Adds a new child (without photo) under the next number of the year, taken in the same unit of work so two
    // desks never give out one number; returns that number, which is the one shown beforehand unless another
    // desk took it in between. Throws SerialNumberError when the year's numbers are used up.
    QString add(ChildRecord child, const Clock &clock);
    // Updates every field but the photo; true when exactly one row changed.
    bool update(const ChildRecord &child);
    // Stores the JPEG photo of the one child with that number; false (nothing stored) otherwise.
    bool savePhoto(const QString &childNumber, const QByteArray &jpeg);

    QStringList gradeNames();
    QStringList classNames(const QString &grade);
    // The classes of a grade, or of every grade when `grade` is empty, in table order (a class listed twice, once).
    QList<SchoolClass> classes(const QString &grade = {});
    // Empty when the table holds none.
    QStringList ethnicGroups();
    // Items of the grade and items for every grade ("全部年级"), in table order.
    QList<ChargeItem> chargeItemsFor(const QString &grade);
    // Every charge item, in table order.
    QList<ChargeItem> allChargeItems();

private:
    QList<ChargeItem> chargeItems(const QString &sql, const QVariantList &values);
    // Runs a change of the rows numbered `childNumber`; true when exactly one row holds that number.
    bool changeOne(const QString &sql, const QVariantList &values, const QString &childNumber);

    Database &m_db;
};
