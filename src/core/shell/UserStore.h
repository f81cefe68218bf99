#pragma once

#include <QString>
#include <QStringList>

class Clock;
class Database;

// The users table `yfb`.
class UserStore
{
public:
    explicit UserStore(Database &db) : m_db(db) {}

    // The permission flag columns in table order.
    static const QStringList &permissionColumns();

    bool hasSuperUser() const;
    bool exists(const QString &name) const;
    // Adds the one super user "超级管理员" with every permission flag set; the password is hashed here.
    void createSuperUser(const QString &name, const QString &password, const Clock &clock);

private:
    Database &m_db;
};
