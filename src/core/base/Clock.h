/*
 * Gives the date rules a replaceable "now". SystemClock returns the wall time, and FixedClock
 * returns a moment that a test sets and can move with set.
 */
#pragma once

#include <QDate>
#include <QDateTime>

// "Now" and "today" for every date rule; tests hand in a FixedClock.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // today comes from now(), so a subclass controls both by overriding now.
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime moment)
        : m_moment(std::move(moment))
    {}
    // A day alone is fixed at 09:00 of that day.
    explicit FixedClock(QDate day)
        : m_moment(day, QTime(9, 0))
    {}
    QDateTime now() const override { return m_moment; }
    void set(QDateTime moment) { m_moment = std::move(moment); }

private:
    QDateTime m_moment;
};
