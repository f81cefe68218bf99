/*
 * Declares the Qt implementation of MessageService: information boxes, yes/no questions that can
 * also offer Cancel, and text input that can hide the typed value for passwords.
 */
#pragma once

#include "ui/platform/MessageService.h"

// Message and input boxes shown with QMessageBox and QInputDialog.
class QtMessageService final : public MessageService
{
public:
    void inform(QWidget *parent, const QString &caption, const QString &text, Icon icon = Icon::Information) override;
    Button ask(QWidget *parent, const QString &caption, const QString &text, Button defaultButton = Button::Yes,
               bool withCancel = false) override;
    bool input(QWidget *parent, const QString &caption, const QString &prompt, QString &value,
               bool password = false) override;
};
