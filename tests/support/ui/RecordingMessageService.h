#pragma once

#include "ui/platform/MessageService.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// One box as the program asked for it.
struct RecordedMessage
{
    QString caption;
    QString text;
    MessageService::Icon icon = MessageService::Icon::Information;
    QList<MessageService::Button> buttons;
    MessageService::Button defaultButton = MessageService::Button::Ok;
    bool isInput = false;
};

// Records every box and answers from a script instead of showing anything.
// Questions take the next scripted answer (or their default button when the script is empty);
// input boxes take the next scripted text (std::nullopt or an empty script means "cancelled").
class RecordingMessageService final : public MessageService
{
public:
    void inform(QWidget *parent, const QString &caption, const QString &text, Icon icon = Icon::Information) override;
    Button ask(QWidget *parent, const QString &caption, const QString &text, Button defaultButton = Button::Yes,
               bool withCancel = false) override;
    bool input(QWidget *parent, const QString &caption, const QString &prompt, QString &value,
               bool password = false) override;

    void scriptAnswer(Button answer) { m_answers.append(answer); }
    void scriptInput(std::optional<QString> text) { m_inputs.append(std::move(text)); }

    const QList<RecordedMessage> &messages() const { return m_messages; }
    QStringList texts() const;
    QStringList captions() const;
    // The last box; an empty record when none was shown.
    RecordedMessage last() const { return m_messages.isEmpty() ? RecordedMessage{} : m_messages.constLast(); }
    void clear();

    // Called while a box is "open", e.g. to check what a window shows behind it.
    std::function<void(const RecordedMessage &)> onMessage;

private:
    void record(RecordedMessage message);

    QList<RecordedMessage> m_messages;
    QList<Button> m_answers;
    QList<std::optional<QString>> m_inputs;
};
