#pragma once

#include <QDate>
#include <QLineEdit>

class QAction;
class QCalendarWidget;

// A date box that takes a typed date or one picked from its calendar, and can be blank (no date entered).
// Typed forms: "2023-06-01", "2023-6-1", "2023/6/1", "2023.6.1", "20230601", "2023年6月1日". A readable date is
// shown as "yyyy-MM-dd" once the box loses the focus; an unreadable text stays as typed, in red, so the clerk
// sees it, and the window refuses to save it.
class DateBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    // The date a typed text stands for; invalid when it is none of the accepted forms or no real day.
    static QDate parse(const QString &text);

    bool isBlank() const { return text().trimmed().isEmpty(); }
    // Blank or a date.
    bool isReadable() const { return isBlank() || date().isValid(); }
    // The date shown; invalid when the box is blank or unreadable.
    QDate date() const { return parse(text()); }
    void setDate(QDate date);
    void clearDate() { clear(); }
    // Sets the box from a stored text ("yyyy-MM-dd", also with a time after it); another text is shown as it is.
    void setDateText(const QString &text);
    // "yyyy-MM-dd", or empty when blank or unreadable.
    QString dateText() const;

    void setReadOnly(bool readOnly);
    // Opens the calendar under the box (also its button does); on today when the box holds no date.
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void markReadability();

    QAction *m_calendarAction;
    QWidget *m_popup;
    QCalendarWidget *m_calendar;
};
