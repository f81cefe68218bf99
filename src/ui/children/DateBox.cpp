/*
 * A line edit whose date is never stored apart from its text: date, dateText, focusOutEvent and
 * showCalendar all parse the current text each time. A trailing action opens a popup calendar
 * under the box. A click or activation there writes the picked day as yyyy-MM-dd and closes the
 * popup. Every text change reruns markReadability, which turns unreadable text red.
 */
#include "ui/children/DateBox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A small calendar sheet for the box's button.
QIcon calendarIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x55, 0x5b, 0x66));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 12);
    painter.fillRect(2, 3, 12, 3, QColor(0xc0, 0x1c, 0x28));
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            painter.fillRect(3 + column * 4, 8 + row * 3, 2, 2, QColor(0x55, 0x5b, 0x66));
    return QIcon(pixmap);
}

} // namespace

DateBox::DateBox(QWidget *parent)
    : QLineEdit(parent)
    , m_popup(new QWidget(this, Qt::Popup))
    , m_calendar(new QCalendarWidget(m_popup))
{
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    setMaxLength(16);
    // A whole date (or its placeholder), the box's padding and the calendar button always fit.
    setMinimumWidth(qMax(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")),
                         fontMetrics().horizontalAdvance(placeholderText())) +
                    60);
    setToolTip(QStringLiteral("输入日期，如 2023-06-01、2023/6/1 或 20230601；也可点右侧按钮从日历选择"));
    m_calendarAction = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    m_calendarAction->setObjectName(QStringLiteral("calendarButton"));
    m_calendarAction->setToolTip(QStringLiteral("从日历选择日期"));
    connect(m_calendarAction, &QAction::triggered, this, &DateBox::showCalendar);

    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setMinimumDate(QDate(1900, 1, 2));
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_calendar);
    // Both a single click and activation, by double click or Enter, pick the date. Focus returns
    // to the box so that a later focus-out behaves as usual.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate picked) {
        setDate(picked);
        m_popup->hide();
        setFocus();
    });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate picked) {
        setDate(picked);
        m_popup->hide();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, &DateBox::markReadability);
    // No textChanged has fired yet, so the state is set once here. An empty box is blank and
    // therefore readable, so the stylesheet stays empty.
    markReadability();
}

QDate DateBox::parse(const QString &text)
{
    // One separator throughout ("2023-6-1", "2023/6/1", "2023.6.1"), eight digits, or the Chinese form.
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$")),
        QRegularExpression(QStringLiteral("^(\\d{4})()(\\d{2})(\\d{2})$")),
        QRegularExpression(QStringLiteral("^(\\d{4})(年)(\\d{1,2})月(\\d{1,2})日?$")),
    };
    const QString trimmed = text.trimmed();
    // The first form that matches decides; a match that is no real day gives an invalid date
    // instead of trying the next form. For example, "2023-2-30" matches the first form and
    // QDate(2023, 2, 30) is invalid. "20230601" fails the first form, and the second gives
    // 2023-06-01.
    for (const QRegularExpression &form : forms) {
        const QRegularExpressionMatch match = form.match(trimmed);
        if (!match.hasMatch())
            continue;
        // Group 2 holds only the separator, which is empty in the eight-digit form, so year, month
        // and day are groups 1, 3 and 4 in every form.
        const int year = match.captured(1).toInt();
        const QDate date(year, match.captured(3).toInt(), match.captured(4).toInt());
        // The years a child's or enrolment date can have; anything else is a typing slip.
        return date.isValid() && year >= 1900 && year <= 2199 ? date : QDate();
    }
    return {};
}

void DateBox::setDate(QDate date)
{
    setText(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
}

void DateBox::setDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only the part before the first space and before a 'T' is parsed, so "2023-06-01 00:00:00"
    // and "2023-06-01T08:00" both give 2023-06-01. Any other text is shown trimmed and, unless
    // blank, turns red.
    const QDate stored = parse(trimmed.section(u' ', 0, 0).section(u'T', 0, 0));
    if (stored.isValid())
        setDate(stored);
    else
        setText(trimmed);
}

QString DateBox::dateText() const
{
    const QDate shown = date();
    return shown.isValid() ? shown.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void DateBox::setReadOnly(bool readOnly)
{
    QLineEdit::setReadOnly(readOnly);
    // The button is hidden while read-only, and showCalendar checks read-only as well, so a direct
    // call does nothing either.
    m_calendarAction->setVisible(!readOnly);
}

void DateBox::showCalendar()
{
    if (isReadOnly())
        return;
    const QDate shown = date();
    // The calendar opens on the shown date, or on today. The popup is placed just below the box's
    // bottom-left corner in screen coordinates.
    const QDate start = shown.isValid() ? shown : QDate::currentDate();
    m_calendar->setSelectedDate(start);
    m_calendar->setCurrentPage(start.year(), start.month());
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    // A readable date takes its one written form; an unreadable text is left for the clerk to mend.
    const QDate typed = date();
    // Rewrites only when the text differs, so "2023/6/1" becomes "2023-06-01", while an already
    // normal text is left alone and fires no extra textChanged.
    if (typed.isValid() && text() != typed.toString(QStringLiteral("yyyy-MM-dd")))
        setDate(typed);
    QLineEdit::focusOutEvent(event);
}

void DateBox::markReadability()
{
    const bool unreadable = !isReadable();
    // Returns early when the property and the stylesheet already agree, so typing doesn't reset
    // the stylesheet on every keystroke.
    if (property("unreadable").toBool() == unreadable && !styleSheet().isEmpty() == unreadable)
        return;
    setProperty("unreadable", unreadable);
    setStyleSheet(unreadable ? QStringLiteral("color: #c01c28;") : QString());
}
