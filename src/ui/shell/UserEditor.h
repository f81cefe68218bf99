/*
 * Declares the user editor dialog, which works on a UserStore, reports through a MessageService
 * and takes creation times from a Clock. mode is one of Add, Edit or View, and name selects the
 * user to load in the latter two.
 */
#pragma once

#include <QDialog>
#include <QList>

class Clock;
class MessageService;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class UserStore;

// The user editor. Modes: 1 add (several users in a row), 2 edit, 3 view.
class UserEditor : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Add = 1, Edit = 2, View = 3 };

    UserEditor(UserStore &users, MessageService &messages, const Clock &clock, int mode, const QString &name = {},
               QWidget *parent = nullptr);

    // "保存".
    void save();

private:
    void load(const QString &name);
    void startNewRow();

    UserStore &m_users;
    MessageService &m_messages;
    const Clock &m_clock;
    // Kept as a plain int and compared with the Mode values; the constructor takes any int.
    int m_mode;
    QString m_originalName;
    bool m_superUser = false;
    QLineEdit *m_name;
    QLineEdit *m_role;
    QLineEdit *m_password;
    QLineEdit *m_created;
    QComboBox *m_category;
    QComboBox *m_state;
    QGroupBox *m_permissions;
    QList<QCheckBox *> m_flags;
};
