/*
 * Builds birthday lists from the yeda table by matching the month-and-day part of the stored
 * birth-date text. dayOf turns a span into one target day, and birthdayKeys turns that day into
 * the "MM-dd" endings to match. list builds the SQL from those keys, or matches the whole current
 * month when dayOf gives no day. The other static functions map each span to its caption, print
 * title and command-line name.
 */
#include "core/children/Birthdays.h"

#include "core/database/Database.h"

#include <QSqlQuery>

Birthdays::Birthdays(Database &db)
    : m_db(db)
{}

QStringList Birthdays::birthdayKeys(const QDate &day)
{
    QStringList keys{day.toString(QStringLiteral("MM-dd"))};
    // Example: 2023-02-28 in a common year gives {"02-28", "02-29"}, so children born on 29
    // February are listed. In 2024 the same day gives only "02-28", because 29 February exists
    // that year.
    if (day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year()))
        keys << QStringLiteral("02-29");
    return keys;
}

std::optional<QDate> Birthdays::dayOf(Span span, const QDate &today)
{
    switch (span) {
    case Span::Today:
        return today;
    case Span::Tomorrow:
        return today.addDays(1);
    case Span::AfterTomorrow:
        return today.addDays(2);
    case Span::Week:
        // Week looks at a single day seven days ahead, not at the days in between.
        return today.addDays(7);
    case Span::Month:
        break;
    }
    return std::nullopt;
}

QList<Birthdays::Child> Birthdays::list(Span span, const QDate &today)
{
    // Birth dates are stored as "yyyy-MM-dd" (a time may follow): characters 6..10 are "MM-dd".
    QString sql = QStringLiteral("SELECT xh, xm, xb, bj, csny, sj FROM yeda WHERE isly=0 AND ");
    QVariantList values;
    if (const std::optional<QDate> day = dayOf(span, today)) {
        const QStringList keys = birthdayKeys(*day);
        // birthdayKeys gives one or two keys, and the IN form has exactly two placeholders to
        // match the longer case.
        sql += keys.size() == 1 ? QStringLiteral("substr(csny, 6, 5) = ? ORDER BY id")
                                : QStringLiteral("substr(csny, 6, 5) IN (?, ?) ORDER BY id");
        for (const QString &key : keys)
            values << key;
    } else {
        // Month binds the current "MM" (for example "03") and also requires the fifth character to
        // be "-", so that only the "yyyy-MM" layout matches. Rows are sorted by day of month, then
        // by register order.
        sql += QStringLiteral("substr(csny, 6, 2) = ? AND substr(csny, 5, 1) = '-' ORDER BY substr(csny, 9, 2), id");
        values << today.toString(QStringLiteral("MM"));
    }
    QList<Child> children;
    // Six columns are read by position into Child, in the order of the SELECT.
    m_db.forEachRow(sql, values, [&children](const QSqlQuery &q) {
        children.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString(), q.value(5).toString()});
    });
    return children;
}

QString Birthdays::caption(Span span)
{
    switch (span) {
    case Span::Today:
        return QStringLiteral("今天生日");
    case Span::Tomorrow:
        return QStringLiteral("明天生日");
    case Span::AfterTomorrow:
        return QStringLiteral("后天生日");
    case Span::Week:
        return QStringLiteral("本周生日");
    case Span::Month:
        return QStringLiteral("本月生日");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString Birthdays::titleSuffix(Span span)
{
    switch (span) {
    case Span::Today:
        return QStringLiteral(" 今天幼儿生日名单");
    case Span::Tomorrow:
        return QStringLiteral(" 明天幼儿生日名单");
    case Span::AfterTomorrow:
        return QStringLiteral(" 后天幼儿生日名单");
    case Span::Week:
        return QStringLiteral(" 本周幼儿生日名单");
    case Span::Month:
        return QStringLiteral(" 本月幼儿生日名单");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<Birthdays::Span> Birthdays::spanNamed(const QString &name)
{
    // Names match exactly and case-sensitively; any other name gives nullopt.
    if (name == u"today")
        return Span::Today;
    if (name == u"tomorrow")
        return Span::Tomorrow;
    if (name == u"after-tomorrow")
        return Span::AfterTomorrow;
    if (name == u"week")
        return Span::Week;
    if (name == u"month")
        return Span::Month;
    return std::nullopt;
}

QStringList Birthdays::headings()
{
    return {QStringLiteral("学号"), QStringLiteral("姓名"),     QStringLiteral("性别"),
            QStringLiteral("班级"), QStringLiteral("出生年月"), QStringLiteral("家长联系电话")};
}
