#pragma once

#include <QString>

class QWidget;

// Message boxes and input boxes, behind an interface so tests can answer from a script.
// Captions are the fixed ones: "操作提示", "信息提示", "错误", "错误提示", "询问", "警告", "提示".
class MessageService
{
public:
    enum class Icon { Information, Warning, Critical, Question };
    enum class Button { Ok, Yes, No, Cancel };

    virtual ~MessageService() = default;

    // A box with one OK button.
    virtual void inform(QWidget *parent, const QString &caption, const QString &text, Icon icon = Icon::Information) = 0;
    // A Yes/No question; destructive questions pass No as the default button.
    virtual Button ask(QWidget *parent, const QString &caption, const QString &text, Button defaultButton = Button::Yes,
                       bool withCancel = false) = 0;
    // An input box; false when cancelled. `password` hides what is typed.
    virtual bool input(QWidget *parent, const QString &caption, const QString &prompt, QString &value,
                       bool password = false) = 0;

    // Shorthands for the fixed captions.
    void info(QWidget *parent, const QString &text) { inform(parent, QStringLiteral("信息提示"), text); }
    void notice(QWidget *parent, const QString &text) { inform(parent, QStringLiteral("操作提示"), text); }
    void error(QWidget *parent, const QString &text) { inform(parent, QStringLiteral("错误"), text, Icon::Critical); }
    void warning(QWidget *parent, const QString &text) { inform(parent, QStringLiteral("警告"), text, Icon::Warning); }
    bool confirm(QWidget *parent, const QString &text, Button defaultButton = Button::Yes)
    {
        return ask(parent, QStringLiteral("询问"), text, defaultButton) == Button::Yes;
    }
};
