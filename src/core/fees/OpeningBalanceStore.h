#pragma once

#include "core/base/Money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class Clock;
class Database;

// Arrears brought forward that cannot be recorded as asked; nothing was stored. text() is meant for the clerk.
class OpeningBalanceError : public std::runtime_error
{
public:
    explicit OpeningBalanceError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The arrears brought forward of the children (table qcqf): one amount and note per child, recorded before
// or at the start of the office's work with the program, and what of it the receipts have not yet collected.
class OpeningBalanceStore
{
public:
    struct Balance
    {
        QString childNumber;
        Money amount;         // as recorded
        QString note;         // 说明
        QDate recordedOn;     // day recorded
        Money paid;           // the receipt lines of the reserved code
        QStringList receipts; // their receipt numbers, in the order written

        Money unpaid() const { return paid >= amount ? Money() : amount - paid; }
    };

    // The largest amount one child can be recorded with.
    static Money largestAmount() { return Money::fromYuan(1000000); }
    // A note longer than this is refused.
    static constexpr int noteLimit = 200;
    // Why `amount` cannot be recorded (it must be positive, in fen, at most largestAmount()); empty when it can.
    static QString amountProblem(Money amount);
    // The same for a typed or read text ("800", "1,028.50"), the amount in `amount`.
    static QString readAmount(const QString &text, Money &amount);

    explicit OpeningBalanceStore(Database &db)
        : m_db(db)
    {}

    std::optional<Balance> balanceOf(const QString &childNumber);
    // What is still unpaid, by child number, for every child who still owes some of it.
    QHash<QString, Money> unpaidOfAll();
    // The amounts counted in the kindergarten's dues of the month of `month`, by child number: an amount counts in
    // the month it was recorded, or in the go-live month when that is later.
    QHash<QString, Money> dueIn(QDate month, QDate goLiveMonth);

    // Records the amount of a current child that has none yet. Throws OpeningBalanceError (unknown child, one
    // already recorded, an amount or note that cannot be stored) or DatabaseError; nothing is stored then.
    void add(const QString &childNumber, Money amount, const QString &note, const Clock &clock);
    // Changes the amount and note while nothing of it has been collected; an amount of 0 removes it. Throws as
    // add() does.
    void change(const QString &childNumber, Money amount, const QString &note, const Clock &clock);

    // Inside a unit of work that writes it: takes the lock every writer of the table takes first, so two desks
    // never record or collect one child's amount twice.
    void lock();
    // Inside such a unit: writes one amount; the caller has checked child, amount and note.
    void insert(const QString &childNumber, Money amount, const QString &note, const Clock &clock);
    // Why the note cannot be stored; empty when it can.
    QString noteProblem(const QString &note) const;
    // The refusals every way of recording shares.
    static QString unknownChild(const QString &childNumber);
    static QString alreadyRecorded(const QString &childName, const QString &childNumber);

private:
    // Throws OpeningBalanceError when the amount (unless 0) or the note cannot be stored.
    void check(Money amount, const QString &note) const;

    Database &m_db;
};
