#pragma once

#include "core/attendance/PunchFile.h"
#include "core/children/ChildStore.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class Database;

// The attendance figures of the register (`yeda`.`a1`…`a12`) and the counts of the attendance machine's last
// import (`tempkq`, `tempkqtotal`), with carrying those counts into a month of the register.
class AttendanceStore
{
public:
    // One child of the attendance register; a figure never entered is empty.
    struct RegisterRow
    {
        QString childNumber;
        QString childName;
        QString className;
        std::array<std::optional<int>, 12> figures;
    };

    // One card of the import and the current child holding it (none: the card is not registered).
    struct CarryLine
    {
        QString card;
        int days = 0;
        QString childNumber; // empty for a card of no current child
        QString childName;
        QString className;
        std::optional<int> stored; // the month's figure now
        std::optional<int> figure; // the figure carrying writes; empty for an unknown card
        bool known() const { return figure.has_value(); }
    };
    struct CarryPlan
    {
        int month = 0;
        QList<CarryLine> lines; // children's cards by card number, then unknown cards
        // Current children holding a card without a punch in the file ("本月无打卡"), by card number; `figure`
        // is the figure of a month absent throughout.
        QList<CarryLine> noPunch;
        QList<QDate> months; // the months the counted punches fall in (their first days), in order
        int childCount() const;
        QStringList unknownCards() const;
        // Why the counts may not be carried into `month`, naming the months found: no punch at all, the punches
        // of another month or of several months. Empty when they may.
        QString refusal() const;
    };

    explicit AttendanceStore(Database &db);

    // Current children of a grade (by class, then number), a class of a grade (by number), of one name, or whose
    // pinyin initials contain the text. Filter::All lists every current child.
    QList<RegisterRow> registerRows(const ChildStore::Selection &selection);
    // Writes the given months' figures (month → figure, 0..31) of a current child in one statement; true when
    // the child's row changed. Throws std::invalid_argument for a month or figure out of range.
    bool storeFigures(const QString &childNumber, const QMap<int, int> &figures);

    // Replaces the work tables with the counts of a punch file, in one transaction.
    void storeCounts(const PunchFile::Counts &counts);
    // Days per card of the last import, as stored.
    QList<PunchFile::CardDays> storedCounts();

    // What carrying the last import into `month` (1..12) would write: every current child whose card number
    // (not blank) equals a counted card gets the figure of AttendanceRules::carriedFigure.
    CarryPlan carryPlan(int month, bool countsPresentDays, int fullDays);
    // Writes the plan's figures in one transaction, each only while the child is current and still holds the
    // card, and with `absentWithoutPunch` the no-punch children's figures too; returns the number of children
    // written. Throws std::invalid_argument for a plan with a refusal (nothing written).
    int carry(const CarryPlan &plan, bool absentWithoutPunch = false);

private:
    Database &m_db;
};
