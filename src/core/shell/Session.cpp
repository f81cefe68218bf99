#include "core/shell/Session.h"

#include "core/security/PasswordHash.h"

bool Session::isSuperUser() const
{
    return yflb == QStringLiteral("超级管理员");
}

bool Session::getyfqx(const QString &permission) const
{
    return yfqx.contains(permission, Qt::CaseInsensitive);
}

bool Session::verify(const QString &password) const
{
    return PasswordHash::verify(m_verifier, password);
}

QString Session::statusText() const
{
    return QStringLiteral("用户名【") + yfm + QStringLiteral("】用户类别【") + yflb + QStringLiteral("】用户角色【") +
           yfjs + QStringLiteral("】");
}
