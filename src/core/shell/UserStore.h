#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class Database;

// One row of `yfb` as the editor shows it; the password never leaves the store.
struct UserRecord
{
    QString userName;     // name
    QString userRole;     // role
    QString userCategory; // category
    QString state;        // state: "启用" or "禁用"
    QString createdAt;
    QList<bool> flags; // one per permission column, in table order

    bool isSuperUser() const;
};

// The users table `yfb`: login, passwords, permissions and the user list.
// Passwords are stored as Argon2id hashes; a plain value left by an older database is accepted
// once and replaced by its hash at that login.
class UserStore
{
public:
    enum class LoginOutcome { LoggedIn, UnknownUser, Disabled, WrongPassword };
    struct LoginResult
    {
        LoginOutcome outcome = LoginOutcome::UnknownUser;
        UserRecord user;
        QStringList permissions;
        QString verifier; // the stored hash, for later re-checks
    };
    enum class RemoveOutcome { Removed, IsSuperUser, IsCurrentUser, NotFound };
    enum class SaveOutcome { Saved, EmptyName, DuplicateName, NotFound };

    explicit UserStore(Database &db)
        : m_db(db)
    {}

    // The permission flag columns and their names, both in table order.
    static const QStringList &permissionColumns();
    static const QStringList &permissionNames();
    // The permission names a user holds: all of them for the super user, else those whose flag is set.
    static QStringList permissionsOf(const UserRecord &user);

    bool hasSuperUser() const;
    bool exists(const QString &name) const;
    // Adds the one super user "超级管理员" with every permission flag set; the password is hashed here.
    void createSuperUser(const QString &name, const QString &password, const Clock &clock);

    // Every user name in row order (the login window's list).
    QStringList userNames() const;
    LoginResult login(const QString &name, const QString &password);
    // Stores a new password for `name`; the new verifier, or nothing unless exactly one row has that name.
    std::optional<QString> changePassword(const QString &name, const QString &newPassword);

    // The user list; the super user's row only when `includeSuperUser`.
    QList<UserRecord> list(bool includeSuperUser) const;
    std::optional<UserRecord> find(const QString &name) const;
    // Adds a user; the creation time is now.
    SaveOutcome add(UserRecord user, const QString &password, const Clock &clock);
    // Updates the user called `originalName`; an empty `newPassword` keeps the stored one.
    // The super user keeps category, state and every permission.
    SaveOutcome update(const QString &originalName, UserRecord user, const QString &newPassword);
    RemoveOutcome remove(const QString &name, const QString &currentUser);

private:
    static UserRecord fromRecord(const class QSqlRecord &record);
    // Held until the change commits.
    void lockUsers();

    Database &m_db;
};
