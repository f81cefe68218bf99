#pragma once

#include <QString>
#include <QStringList>

// The logged-in user: name, category, role and permission names. The typed password is not
// kept; the session holds the stored hash and re-checks against it.
class Session
{
public:
    QString userName;        // name
    QString userCategory;    // category
    QString userRole;        // role
    QStringList permissions; // permission names

    bool isLoggedIn() const { return !userName.isEmpty(); }
    bool isSuperUser() const;
    // True when `permission` is one of the user's permission names (letter case ignored).
    bool hasPermission(const QString &permission) const;
    // True when `password` is the user's password.
    bool verify(const QString &password) const;
    void setVerifier(const QString &verifier) { m_verifier = verifier; }

    // Status panel 1: "用户名【…】用户类别【…】用户角色【…】".
    QString statusText() const;

private:
    QString m_verifier;
};
