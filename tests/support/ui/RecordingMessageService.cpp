/*
 * Replaces message boxes in tests. Each call builds a RecordedMessage describing the box it would
 * show, and record stores it and calls onMessage. The reply then comes from the answer script or
 * the input script.
 */
#include "RecordingMessageService.h"

void RecordingMessageService::record(RecordedMessage message)
{
    // The hook gets the stored copy after it is appended, so last() and messages() called inside
    // the hook already include this box.
    m_messages.append(message);
    if (onMessage)
        onMessage(m_messages.constLast());
}

void RecordingMessageService::inform(QWidget *, const QString &caption, const QString &text, Icon icon)
{
    record({caption, text, icon, {Button::Ok}, Button::Ok, false});
}

MessageService::Button RecordingMessageService::ask(QWidget *, const QString &caption, const QString &text,
                                                    Button defaultButton, bool withCancel)
{
    QList<Button> buttons{Button::Yes, Button::No};
    if (withCancel)
        buttons << Button::Cancel;
    record({caption, text, Icon::Question, buttons, defaultButton, false});
    // The box is recorded before an answer is taken, so onMessage runs while the question is still
    // unanswered.
    return m_answers.isEmpty() ? defaultButton : m_answers.takeFirst();
}

bool RecordingMessageService::input(QWidget *, const QString &caption, const QString &prompt, QString &value, bool)
{
    record({caption, prompt, Icon::Question, {Button::Ok, Button::Cancel}, Button::Ok, true});
    if (m_inputs.isEmpty())
        return false;
    // A scripted std::nullopt counts as cancelled and leaves value untouched, the same as an empty
    // script.
    const std::optional<QString> answer = m_inputs.takeFirst();
    if (!answer)
        return false;
    value = *answer;
    return true;
}

QStringList RecordingMessageService::texts() const
{
    QStringList result;
    for (const RecordedMessage &message : m_messages)
        result << message.text;
    return result;
}

QStringList RecordingMessageService::captions() const
{
    QStringList result;
    for (const RecordedMessage &message : m_messages)
        result << message.caption;
    return result;
}

// The scripts are reset too, so answers left unused before clear cannot reach later boxes;
// onMessage is kept.
void RecordingMessageService::clear()
{
    m_messages.clear();
    m_answers.clear();
    m_inputs.clear();
}
