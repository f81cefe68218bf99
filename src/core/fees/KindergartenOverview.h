#pragma once

#include "core/base/Money.h"
#include "core/fees/ChildFeeProfile.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// The whole kindergarten at a glance: children per grade and the amount due for a month, in total and per
// grade. The amounts of every current child go into the work table `sftemp` (one transaction), whose sums
// the window shows.
class KindergartenOverview
{
public:
    struct Grade
    {
        QString name;
        int children = 0;
        QString due; // "0.0" form, "0" when the grade has no amount
    };
    struct Result
    {
        int children = 0;
        QString due;
        QList<Grade> grades;       // in the order of the grade table
        QString broughtForward;    // arrears brought forward counted in the due ("0.0" form), "0" when none
        int attendanceMissing = 0; // current children without an attendance figure for the month before
        QString error;             // why the amounts could not be worked out (they then read "0")
    };

    KindergartenOverview(Database &db, const FeeSettings &settings)
        : m_db(db)
        , m_settings(settings)
    {}

    // Whether a fill goes into the shared work table (the overview window prints from it) or is only summed here
    // (the month at a glance, which must not change what another desk's overview shows).
    enum class WorkTable { Filled, Untouched };

    // Current children in total and per grade (due left empty).
    Result count();
    // Fills `sftemp` with the amount due by every current child for the month of `chosenMonth`: nothing for a
    // month before the go-live month, and the arrears brought forward in the month they count in
    // (OpeningBalanceStore::dueIn). A failure rolls the fill back, leaving the table empty, and is thrown on.
    void fillAmountsDue(QDate chosenMonth);
    // The same for current children already read (FeeStore::currentChildren) by a caller that needs them too.
    void fillAmountsDue(QDate chosenMonth, const QList<ChildFeeProfile> &currentChildren,
                        WorkTable workTable = WorkTable::Filled);
    // Of the last fill: the arrears brought forward it counted ("0.0" form, "0" when none), and how many current
    // children have no attendance figure for the month before the chosen one (0 in start-of-term charging,
    // where the figures are not read, and before the go-live month).
    QString broughtForwardDue() const;
    int attendanceMissing() const { return m_filled ? m_filled->attendanceMissing : 0; }
    // Sum of `sftemp` in the "0.0" form, of one grade or (empty name) of all; "0" when there is none. After
    // fillAmountsDue the sums of this object's own fill, whatever another desk did to the shared table since.
    QString totalDue(const QString &grade = {});
    // All of it: counts, fill, sums.
    Result compute(QDate chosenMonth);
    Result compute(QDate chosenMonth, const QList<ChildFeeProfile> &currentChildren,
                   WorkTable workTable = WorkTable::Filled);
    // The lines shown below the amounts: "本月应收含期初欠费800.0元" and "出勤未录入 3 人", each only when it
    // has something to say.
    static QStringList noteLines(const QString &broughtForward, int attendanceMissing);
    // Empties the work table (the window does it when it closes).
    void clear();

private:
    // The sums of the last fill as they went into the work table.
    struct Filled
    {
        std::optional<Money> total; // none when no row was written
        QHash<QString, Money> grades;
        Money broughtForward;
        int attendanceMissing = 0;
    };

    Database &m_db;
    FeeSettings m_settings;
    std::optional<Filled> m_filled;
};
