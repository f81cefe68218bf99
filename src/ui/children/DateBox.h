#pragma once

#include <QDateEdit>

// A date edit that can also be blank (no date entered). Its text is "yyyy-MM-dd" or empty.
class DateBox : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    bool isBlank() const { return date() == minimumDate(); }
    void clearDate() { setDate(minimumDate()); }
    // Sets the date from "yyyy-MM-dd"; a text that is no date leaves the box blank.
    void setDateText(const QString &text);
    QString dateText() const;

protected:
    // A blank box opens its calendar on today rather than on the "no date" value.
    void mousePressEvent(QMouseEvent *event) override;
};
