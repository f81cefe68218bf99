/*
 * Answers questions about the logged-in user: super user by exact category text, permission by a
 * case-insensitive list lookup, password by checking against the stored hash, plus the
 * status-panel line.
 */
#include "core/shell/Session.h"

#include "core/security/PasswordHash.h"

bool Session::isSuperUser() const
{
    return userCategory == QStringLiteral("超级管理员");
}

bool Session::hasPermission(const QString &permission) const
{
    return permissions.contains(permission, Qt::CaseInsensitive);
}

bool Session::verify(const QString &password) const
{
    return PasswordHash::verify(m_verifier, password);
}

QString Session::statusText() const
{
    return QStringLiteral("用户名【") + userName + QStringLiteral("】用户类别【") + userCategory +
           QStringLiteral("】用户角色【") + userRole + QStringLiteral("】");
}
