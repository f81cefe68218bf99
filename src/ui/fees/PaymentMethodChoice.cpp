/*
 * Builds one radio button per method of PaymentMethod::all(), with ids from 0 in that order, and a
 * reference box beneath. The group's idToggled drives chosen, which shows or hides the box and
 * emits methodChanged. method and setMethod translate between ids and method names and fall back
 * to the first method. addShortcuts maps F5 upward onto the same ids.
 */
#include "ui/fees/PaymentMethodChoice.h"

#include "core/fees/PaymentMethod.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>

namespace {

// Object names of the buttons, in the order of PaymentMethod::all().
const char *const buttonNames[] = {"cashRadio", "cardRadio", "wechatRadio", "alipayRadio", "bankTransferRadio"};

} // namespace

PaymentMethodChoice::PaymentMethodChoice(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
    , m_referenceLabel(new QLabel(QStringLiteral("交易单号"), this))
    , m_reference(new QLineEdit(this))
{
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    const QStringList &methods = PaymentMethod::all();
    for (int i = 0; i < methods.size(); ++i) {
        // Button i is labelled with key F(5 + i): the first method gets F5, the fifth F9.
        auto *button = new QRadioButton(methods.at(i) + QStringLiteral("(F%1)").arg(5 + i), this);
        button->setObjectName(QLatin1String(buttonNames[i]));
        button->setToolTip(QStringLiteral("按 F%1 选择%2").arg(5 + i).arg(methods.at(i)));
        m_group->addButton(button, i);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // The first button is checked before idToggled is connected, so no methodChanged is emitted
    // here and the reference box stays hidden.
    m_group->button(0)->setChecked(true);

    m_reference->setObjectName(QStringLiteral("referenceEdit"));
    m_reference->setPlaceholderText(QStringLiteral("可只填尾号"));
    m_reference->setMaxLength(PaymentMethod::maxReferenceLength);
    m_reference->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), m_reference));
    m_referenceLabel->setBuddy(m_reference);
    for (QWidget *widget : {static_cast<QWidget *>(m_referenceLabel), static_cast<QWidget *>(m_reference)}) {
        QSizePolicy policy = widget->sizePolicy();
        // Hidden widgets keep their size, so the layout does not jump when a method that takes a
        // reference is chosen.
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
        widget->hide();
    }
    auto *referenceRow = new QHBoxLayout;
    referenceRow->setContentsMargins(0, 0, 0, 0);
    referenceRow->addWidget(m_referenceLabel);
    referenceRow->addWidget(m_reference, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(buttons);
    layout->addLayout(referenceRow);

    // Of the two toggles in a switch, only the button becoming checked calls chosen.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            chosen();
    });
}

QString PaymentMethodChoice::method() const
{
    const int id = m_group->checkedId();
    // With no button checked, checkedId is -1 and the first method is returned.
    return PaymentMethod::all().value(id < 0 ? 0 : id);
}

void PaymentMethodChoice::setMethod(const QString &method)
{
    const qsizetype id = PaymentMethod::all().indexOf(method);
    // A name not in the list selects the first button.
    if (QAbstractButton *button = m_group->button(id < 0 ? 0 : int(id)))
        button->setChecked(true);
}

QString PaymentMethodChoice::reference() const
{
    if (!PaymentMethod::takesReference(method()))
        return {};
    // simplified then removing blanks strips all whitespace: " 12 34 " gives "1234".
    return m_reference->text().simplified().remove(u' ');
}

void PaymentMethodChoice::clearReference()
{
    m_reference->clear();
}

void PaymentMethodChoice::addShortcuts(QWidget *scope)
{
    for (int i = 0; i < PaymentMethod::all().size(); ++i) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F5 + i), scope);
        // The keys act only while the focus is inside `scope`.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] {
            m_group->button(i)->setChecked(true);
            // setChecked has already run chosen through idToggled, so the visibility checked here
            // is that of the newly chosen method.
            if (m_reference->isVisible())
                m_reference->setFocus();
        });
    }
}

void PaymentMethodChoice::chosen()
{
    const QString chosenMethod = method();
    const bool takesReference = PaymentMethod::takesReference(chosenMethod);
    m_referenceLabel->setVisible(takesReference);
    m_reference->setVisible(takesReference);
    emit methodChanged(chosenMethod);
}
