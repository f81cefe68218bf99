#include "ui/children/DateBox.h"

DateBox::DateBox(QWidget *parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    // The lowest date stands for "no date"; it is shown as an empty box.
    setMinimumDate(QDate(1900, 1, 1));
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

void DateBox::setDateText(const QString &text)
{
    const QDate parsed = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (parsed.isValid() && parsed > minimumDate())
        setDate(parsed);
    else
        clearDate();
}

QString DateBox::dateText() const
{
    return isBlank() ? QString() : date().toString(QStringLiteral("yyyy-MM-dd"));
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    if (isBlank() && !isReadOnly())
        setDate(QDate::currentDate());
    QDateEdit::mousePressEvent(event);
}
