#pragma once

#include "core/children/ChildStore.h"

#include <QDialog>

#include <memory>
#include <optional>

class MessageService;

namespace Ui {
class ChildFinderDialog;
}

// The child finder ("幼儿查找"): a modal picker of current children by name or pinyin initials.
//
// Callers use pick():
//   if (const auto child = ChildFinderDialog::pick(store, messages, this)) { name->setText(child->childName); }
//   else { name->clear(); }   // "关闭"
// "确定" on an empty list gives a child whose fields are all empty.
class ChildFinderDialog : public QDialog
{
    Q_OBJECT

public:
    // Grid columns.
    enum Column { Number, Name, Sex, ChildNumber, Grade, Class };

    ChildFinderDialog(ChildStore &store, MessageService &messages, QWidget *parent = nullptr);
    ~ChildFinderDialog() override;

    // Runs the finder modally; the chosen child on "确定" (or a double click), nothing on "关闭".
    static std::optional<ChildStore::FoundChild> pick(ChildStore &store, MessageService &messages, QWidget *parent);

    // The current row's child (all fields empty when there is none).
    ChildStore::FoundChild chosen() const;
    void search(const QString &text);

private:
    std::unique_ptr<Ui::ChildFinderDialog> m_ui;
    ChildStore &m_store;
    MessageService &m_messages;
    QList<ChildStore::FoundChild> m_found;
};
