#pragma once

#include "core/children/ChildStore.h"

#include <QDialog>

#include <memory>
#include <optional>

class MessageService;

namespace Ui {
class Tfrm_findye;
}

// The child finder ("幼儿查找"): a modal picker of current children by name or pinyin initials.
//
// Callers use pick():
//   if (const auto child = Tfrm_findye::pick(store, messages, this)) { name->setText(child->xm); oldxh = child->xh; }
//   else { name->clear(); oldxh.clear(); }   // "关闭"
// "确定" on an empty list gives a child whose fields are all empty.
class Tfrm_findye : public QDialog
{
    Q_OBJECT

public:
    // Grid columns.
    enum Column { Number, Name, Sex, Xh, Grade, Class };

    Tfrm_findye(ChildStore &store, MessageService &messages, QWidget *parent = nullptr);
    ~Tfrm_findye() override;

    // Runs the finder modally; the chosen child on "确定" (or a double click), nothing on "关闭".
    static std::optional<ChildStore::FoundChild> pick(ChildStore &store, MessageService &messages, QWidget *parent);

    // The current row's child (all fields empty when there is none).
    ChildStore::FoundChild chosen() const;
    void search(const QString &text);

private:
    std::unique_ptr<Ui::Tfrm_findye> m_ui;
    ChildStore &m_store;
    MessageService &m_messages;
    QList<ChildStore::FoundChild> m_found;
};
