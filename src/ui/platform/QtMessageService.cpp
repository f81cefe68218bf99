/*
 * Implements the message and input boxes with QMessageBox and QInputDialog, mapping the service's
 * icon and button enums to Qt's and replacing the button texts with the program's own. Every
 * message box is widened by fitCaption before it runs so the window manager has room for the whole
 * caption.
 */
#include "ui/platform/QtMessageService.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

QMessageBox::Icon toQt(MessageService::Icon icon)
{
    switch (icon) {
    case MessageService::Icon::Information:
        return QMessageBox::Information;
    case MessageService::Icon::Warning:
        return QMessageBox::Warning;
    case MessageService::Icon::Critical:
        return QMessageBox::Critical;
    case MessageService::Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum; the switch covers every named member.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toQt(MessageService::Button button)
{
    switch (button) {
    case MessageService::Button::Ok:
        return QMessageBox::Ok;
    case MessageService::Button::Yes:
        return QMessageBox::Yes;
    case MessageService::Button::No:
        return QMessageBox::No;
    case MessageService::Button::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

// A box sized for a short text is narrower than its title bar needs, and the window manager cuts the caption
// ("信…示"): the box is kept wide enough for the caption, the title bar's icon and buttons.
void fitCaption(QMessageBox &box)
{
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // The bold caption width is scaled by 1.5 and given 180 pixels for the title bar's icon and
    // buttons, with 280 as the floor: a caption 48 pixels wide gives 252, so 280 is used.
    const int width = qMax(280, QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 3 / 2 + 180);
    // The spacer fills a new bottom row spanning every column of the box's grid; a box whose
    // layout is not a QGridLayout is left as it is.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

} // namespace

void QtMessageService::inform(QWidget *parent, const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok, parent);
    // Only the OK text changes; the box still returns its standard OK button.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    fitCaption(box);
    box.exec();
}

MessageService::Button QtMessageService::ask(QWidget *parent, const QString &caption, const QString &text,
                                             Button defaultButton, bool withCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, caption, text, buttons, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    if (withCancel)
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Passed after the buttons exist, so the default is chosen among the buttons just added.
    box.setDefaultButton(toQt(defaultButton));
    fitCaption(box);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Button::Yes;
    case QMessageBox::Cancel:
        return Button::Cancel;
    default:
        // Closing the box with Escape or the close box counts as the safe answer.
        return withCancel ? Button::Cancel : Button::No;
    }
}

bool QtMessageService::input(QWidget *parent, const QString &caption, const QString &prompt, QString &value,
                             bool password)
{
    bool ok = false;
    // The current `value` is shown as the starting text; on cancel `value` is left as it was.
    const QString text =
        QInputDialog::getText(parent, caption, prompt, password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}
