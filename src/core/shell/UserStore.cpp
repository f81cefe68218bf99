#include "core/shell/UserStore.h"

#include "core/platform/Clock.h"
#include "core/platform/Database.h"
#include "core/platform/PasswordHash.h"

const QStringList &UserStore::permissionColumns()
{
    static const QStringList columns = {
        QStringLiteral("sfgl"), QStringLiteral("yegl"), QStringLiteral("zhtj"), QStringLiteral("jczl"),
        QStringLiteral("yfgl"), QStringLiteral("csh"),  QStringLiteral("sjgl"), QStringLiteral("cwgl"),
        QStringLiteral("qyxx"), QStringLiteral("wpgl"), QStringLiteral("gdzc"), QStringLiteral("dsf"),
        QStringLiteral("issf"),
    };
    return columns;
}

bool UserStore::hasSuperUser() const
{
    return m_db.selectOne(QStringLiteral("SELECT yfm FROM yfb WHERE yflb=?"), {QStringLiteral("超级管理员")})
        .has_value();
}

bool UserStore::exists(const QString &name) const
{
    return m_db.selectOne(QStringLiteral("SELECT yfm FROM yfb WHERE yfm=?"), {name}).has_value();
}

void UserStore::createSuperUser(const QString &name, const QString &password, const Clock &clock)
{
    // Column names come from the fixed list above, never from input.
    const QStringList &flags = permissionColumns();
    QString sql = QStringLiteral("INSERT INTO yfb (yfm, yfmm, yfjs, yflb, yfzt, yfcjsj");
    for (const QString &flag : flags)
        sql += QStringLiteral(", ") + flag;
    sql += QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?") + QStringLiteral(", 1").repeated(flags.size()) + u')';
    m_db.executesql(sql, {name, PasswordHash::hash(password), QStringLiteral("系统管理员"),
                          QStringLiteral("超级管理员"), QStringLiteral("启用"),
                          clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
}
