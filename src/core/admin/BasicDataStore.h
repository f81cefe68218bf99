#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// The four lists of basic data: grades (`nj`), classes (`bj`), charge cycles (`sflx`) and charge items
// (`sfxm`). Each list is edited as a sheet of texts and written back as a whole.
class BasicDataStore
{
public:
    enum class List { Grades = 0, Classes = 1, Cycles = 2, ChargeItems = 3 };

    // What an action ends with: a message for the user (empty when there is none to show).
    struct Outcome
    {
        bool ok = false;
        QString caption;
        QString message;
    };

    // What deleting the current row of the sheet means.
    struct Removal
    {
        enum class Kind {
            Refused,       // a check failed; `message` says why
            DeletedAtOnce, // the table row is gone already; drop the sheet row
            SheetOnly,     // drop the sheet row; the table changes at the next save
        };
        Kind kind = Kind::Refused;
        QString caption;
        QString message;
    };

    static constexpr int ChargeCodeLimit = 10;
    static constexpr int ChargeItemColumns = 19;

    explicit BasicDataStore(Database &db);

    static QStringList headings(List list);
    static QString statusText(List list);

    // The table's rows as texts, in table order; money as its shortest decimal form.
    QList<QStringList> load(List list);

    // Deletes every row of the list's table and inserts the sheet's rows whose first cell is not blank,
    // all in one transaction. A charge-item code longer than ten characters or an amount that is not a
    // number stops the save before anything changes; a failing statement rolls everything back and its
    // error text is returned.
    Outcome save(List list, const QList<QStringList> &rows);

    // Applies the deletion checks to one sheet row (cells in heading order).
    Removal remove(List list, const QStringList &row);

    // At least one grade exists.
    bool hasGrades();
    QStringList gradeNames();
    QStringList cycleNames();

private:
    Database &m_db;
};
