#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

// Birthday lists of current children. Birthdays fall on real calendar days: "tomorrow" on the last day of a month
// is the 1st of the next, and a child born on 29 February has its birthday on 28 February in common years.
class Birthdays
{
public:
    enum class Span { Today, Tomorrow, AfterTomorrow, Week, Month };

    struct Child
    {
        QString childNumber;
        QString childName;
        QString sex;
        QString className;
        QString birthDate;
        QString phone;
    };

    explicit Birthdays(Database &db);

    // Children who have not left whose birthday is today, tomorrow, the day after tomorrow, seven days ahead,
    // or (Month) any day of the current month.
    QList<Child> list(Span span, const QDate &today);

    // Birth-date endings "MM-dd" that have their birthday on `day`.
    static QStringList birthdayKeys(const QDate &day);
    // The day a span looks at (Month: none).
    static std::optional<QDate> dayOf(Span span, const QDate &today);
    // Button captions ("今天生日") and print title suffixes (" 今天幼儿生日名单").
    static QString caption(Span span);
    static QString titleSuffix(Span span);
    // Command-line names: today, tomorrow, after-tomorrow, week, month.
    static std::optional<Span> spanNamed(const QString &name);
    // Grid headings after "序号".
    static QStringList headings();

private:
    Database &m_db;
};
