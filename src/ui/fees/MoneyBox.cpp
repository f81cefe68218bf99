/*
 * Keeps an exact Money value behind a line edit. Both setValue and the clerk's typing update
 * m_value, and each emits valueChanged only when the amount really changes. display turns a value
 * into the grouped text shown when the box is not being edited. While the box has focus the
 * clerk's own text stays; on focus out it is replaced by the formatted value.
 */
#include "ui/fees/MoneyBox.h"

#include <QRegularExpressionValidator>
#include <QTimer>

MoneyBox::MoneyBox(QWidget *parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only digits, blanks and at most two decimals can be typed, so the clerk cannot type a minus
    // sign.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*(\\.[0-9]{0,2})?")), this));
    setText(display(m_value));
    connect(this, &QLineEdit::textEdited, this, &MoneyBox::readTyped);
}

QString MoneyBox::display(Money value)
{
    const QString plain = value.abs().toString();
    const qsizetype point = plain.indexOf(u'.');
    const QString whole = point < 0 ? plain : plain.left(point);
    QString grouped;
    // A blank goes before each digit that starts a group of three counted from the right: in
    // "1028", index 1 has 4 - 1 = 3 digits from it to the end, giving "1 028".
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += whole.at(i);
    }
    if (point >= 0)
        grouped += plain.mid(point);
    return value.isNegative() ? u'-' + grouped : grouped;
}

void MoneyBox::setValue(Money value)
{
    // A focused, editable box keeps the clerk's half-typed text when the same value comes back; in
    // every other case the text is rewritten.
    if (!hasFocus() || isReadOnly() || value != m_value)
        setText(display(value));
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

void MoneyBox::readTyped(const QString &text)
{
    QString plain = text;
    plain.remove(u' ');
    // Blanks are dropped before parsing, and text that does not parse counts as zero.
    const Money typed =
        plain.isEmpty() || plain == QStringLiteral("-") ? Money() : Money::parse(plain).value_or(Money());
    if (typed == m_value)
        return;
    m_value = typed;
    emit valueChanged(m_value);
}

void MoneyBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Typing replaces the shown amount; an empty box means 0.
    if (isReadOnly())
        return;
    if (m_value.isZero())
        clear();
    else
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void MoneyBox::focusOutEvent(QFocusEvent *event)
{
    // Typed "1028" becomes "1 028" again once the box loses focus.
    setText(display(m_value));
    QLineEdit::focusOutEvent(event);
}
