/*
 * Keeps the user table yfb: logging in, adding, editing and removing users, and turning the
 * permission columns into display names. permissionColumns and permissionNames are parallel lists
 * matched by index. fromRecord reads the flags in column order, and add and update write them in
 * that same order, so all three must stay aligned. add and update take the users lock inside their
 * transaction before checking names, so the check and the write act as one step. Changes and
 * refused logins append audit entries. Passwords are stored as hashes, and a plain stored password
 * is replaced by its hash at login.
 */
#include "core/shell/UserStore.h"

#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/security/PasswordHash.h"

#include <QSqlRecord>

namespace {

// Value of column yflb that marks the super user. It is also bound as a parameter to find or
// exclude that account.
const QString superUser = QStringLiteral("超级管理员");
// Value of column yfzt that a user needs to log in. createSuperUser writes it for the new account.
const QString enabled = QStringLiteral("启用");

// Column list of the permission flags, from the fixed list only.
QString flagColumns()
{
    return UserStore::permissionColumns().join(QStringLiteral(", "));
}

// Columns shared by login, list and find so that fromRecord finds every column it reads. The
// password column yfmm is left out, and login adds it itself.
QString userColumns()
{
    return QStringLiteral("yfm, yfjs, yflb, yfzt, yfcjsj, ") + flagColumns();
}

// Creation time as text down to the second, the form written to column yfcjsj.
QString timeText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A login refused: recorded with the name typed (never the password), then handed back.
UserStore::LoginResult recordedFailure(Database &db, const QString &name, const UserStore::LoginResult &result)
{
    // Indexed by int(result.outcome), so this order has to match the enumerators of LoginOutcome.
    static const char *const reasons[] = {"", "unknown-user", "disabled", "wrong-password"};
    AuditTrail::append(
        db, AuditTrail::Action::loginFailed,
        {{QStringLiteral("name"), name}, {QStringLiteral("reason"), QLatin1String(reasons[int(result.outcome)])}});
    return result;
}

} // namespace

bool UserRecord::isSuperUser() const
{
    // Whether a user is the super user depends only on the category text, not on the name or the
    // role.
    return userCategory == superUser;
}

const QStringList &UserStore::permissionColumns()
{
    // This order is the order of UserRecord::flags and matches permissionNames index by index;
    // both lists hold 15 entries.
    static const QStringList columns = {
        QStringLiteral("sfgl"), QStringLiteral("yegl"), QStringLiteral("zhtj"), QStringLiteral("jczl"),
        QStringLiteral("yfgl"), QStringLiteral("csh"),  QStringLiteral("sjgl"), QStringLiteral("cwgl"),
        QStringLiteral("qyxx"), QStringLiteral("wpgl"), QStringLiteral("gdzc"), QStringLiteral("dsf"),
        QStringLiteral("issf"), QStringLiteral("ywgl"), QStringLiteral("czrz"),
    };
    return columns;
}

const QStringList &UserStore::permissionNames()
{
    // Each display name belongs to the column at the same index in permissionColumns.
    static const QStringList names = {
        QStringLiteral("收费管理"),   QStringLiteral("幼儿管理"), QStringLiteral("综合统计"),
        QStringLiteral("基础资料"),   QStringLiteral("用户管理"), QStringLiteral("系统设置"),
        QStringLiteral("数据管理"),   QStringLiteral("财务管理"), QStringLiteral("全园信息"),
        QStringLiteral("物品管理"),   QStringLiteral("固定资产"), QStringLiteral("收费删除"),
        QStringLiteral("本月不收费"), QStringLiteral("园务概览"), QStringLiteral("操作日志"),
    };
    return names;
}

QStringList UserStore::permissionsOf(const UserRecord &user)
{
    // The super user gets every name, whatever its stored flags say.
    if (user.isSuperUser())
        return permissionNames();
    QStringList result;
    for (qsizetype i = 0; i < permissionNames().size(); ++i)
        if (i < user.flags.size() && user.flags.at(i))
            result << permissionNames().at(i);
    return result;
}

UserRecord UserStore::fromRecord(const QSqlRecord &record)
{
    UserRecord user;
    user.userName = record.value(QStringLiteral("yfm")).toString();
    user.userRole = record.value(QStringLiteral("yfjs")).toString();
    user.userCategory = record.value(QStringLiteral("yflb")).toString();
    user.state = record.value(QStringLiteral("yfzt")).toString();
    user.createdAt = record.value(QStringLiteral("yfcjsj")).toString();
    // Adds one flag per permission column. Any non-zero integer grants the permission, and a null
    // or non-numeric value converts to 0, which leaves it unset.
    for (const QString &column : permissionColumns())
        user.flags << (record.value(column).toInt() != 0);
    return user;
}

bool UserStore::hasSuperUser() const
{
    return m_db.selectOne(QStringLiteral("SELECT yfm FROM yfb WHERE yflb=?"), {superUser}).has_value();
}

bool UserStore::exists(const QString &name) const
{
    return m_db.selectOne(QStringLiteral("SELECT yfm FROM yfb WHERE yfm=?"), {name}).has_value();
}

void UserStore::createSuperUser(const QString &name, const QString &password, const Clock &clock)
{
    const QStringList &flags = permissionColumns();
    // Binds six "?" for the fixed fields and writes a literal 1 for each permission column. With
    // 15 columns, ", 1" is repeated 15 times, so every flag of the super user is set in the table
    // as well.
    const QString sql = QStringLiteral("INSERT INTO yfb (yfm, yfmm, yfjs, yflb, yfzt, yfcjsj, ") + flagColumns() +
                        QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?") + QStringLiteral(", 1").repeated(flags.size()) +
                        u')';
    // The role is fixed, and the creation time comes from the passed clock.
    m_db.execute(sql, {name, PasswordHash::hash(password), QStringLiteral("系统管理员"), superUser, enabled,
                       timeText(clock.now())});
}

QStringList UserStore::userNames() const
{
    QStringList names;
    // Names come back in ID order.
    m_db.forEach(QStringLiteral("SELECT yfm FROM yfb ORDER BY ID"), {},
                 [&names](const QSqlRecord &record) { names << record.value(0).toString(); });
    return names;
}

UserStore::LoginResult UserStore::login(const QString &name, const QString &password)
{
    LoginResult result;
    // Reads every row with that name, not just one, so a duplicated name can be detected.
    const QList<QSqlRecord> rows = m_db.select(
        QStringLiteral("SELECT ID, yfmm, ") + userColumns() + QStringLiteral(" FROM yfb WHERE yfm=?"), {name});
    // A name that occurs twice is as good as unknown: nobody can tell which row is meant.
    if (rows.size() != 1)
        return recordedFailure(m_db, name, result);
    const QSqlRecord &row = rows.constFirst();
    result.user = fromRecord(row);
    // The state is checked before the password, so a disabled account reports Disabled even when
    // the password is wrong.
    if (result.user.state != enabled) {
        result.outcome = LoginOutcome::Disabled;
        return recordedFailure(m_db, name, result);
    }
    const QString stored = row.value(QStringLiteral("yfmm")).toString();
    if (PasswordHash::isHash(stored)) {
        if (!PasswordHash::verify(stored, password)) {
            result.outcome = LoginOutcome::WrongPassword;
            return recordedFailure(m_db, name, result);
        }
        // The caller receives the stored hash as the verifier.
        result.verifier = stored;
    } else {
        // A plain password of an older database: compared as typed, then replaced by its hash. One that no
        // hash may hold (a control character) cannot log in; the super user sets a new one.
        if (stored != password || !PasswordHash::problem(password).isEmpty()) {
            result.outcome = LoginOutcome::WrongPassword;
            return recordedFailure(m_db, name, result);
        }
        // The hash is computed once, then both returned and written. The update matches on ID, so
        // only this row changes even though names are matched elsewhere.
        result.verifier = PasswordHash::hash(password);
        m_db.execute(QStringLiteral("UPDATE yfb SET yfmm=? WHERE ID=?"),
                     {result.verifier, row.value(QStringLiteral("ID"))});
    }
    result.outcome = LoginOutcome::LoggedIn;
    // Permissions are filled in only for a successful login.
    result.permissions = permissionsOf(result.user);
    return result;
}

std::optional<QString> UserStore::changePassword(const QString &name, const QString &newPassword)
{
    // Requires exactly one row: a missing or duplicated name returns nullopt without writing
    // anything.
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM yfb WHERE yfm=?"), {name}).toInt() != 1)
        return std::nullopt;
    const QString verifier = PasswordHash::hash(newPassword);
    // Returns nullopt when execute reports failure. On success the caller gets the new hash.
    if (!m_db.execute(QStringLiteral("UPDATE yfb SET yfmm=? WHERE yfm=?"), {verifier, name}))
        return std::nullopt;
    return verifier;
}

QList<UserRecord> UserStore::list(bool includeSuperUser) const
{
    QList<UserRecord> users;
    // With includeSuperUser false, the SQL becomes "SELECT … FROM yfb WHERE yflb<>? ORDER BY ID"
    // with superUser bound. With true, nothing is bound.
    const QString sql = QStringLiteral("SELECT ") + userColumns() + QStringLiteral(" FROM yfb") +
                        (includeSuperUser ? QString() : QStringLiteral(" WHERE yflb<>?")) +
                        QStringLiteral(" ORDER BY ID");
    m_db.forEach(sql, includeSuperUser ? QVariantList{} : QVariantList{superUser},
                 [&users](const QSqlRecord &record) { users << fromRecord(record); });
    return users;
}

std::optional<UserRecord> UserStore::find(const QString &name) const
{
    const auto row =
        m_db.selectOne(QStringLiteral("SELECT ") + userColumns() + QStringLiteral(" FROM yfb WHERE yfm=?"), {name});
    // Returns nullopt when no row has this name.
    if (!row)
        return std::nullopt;
    return fromRecord(*row);
}

void UserStore::lockUsers()
{
    // A name is checked free and stored as one step for every desk (SQLite's write transaction already
    // excludes the others).
    m_db.lockUntilCommit(QStringLiteral("tevanu-users"));
}

UserStore::SaveOutcome UserStore::add(UserRecord user, const QString &password, const Clock &clock)
{
    // The name is trimmed before the empty and duplicate checks, so a name of spaces alone gives
    // EmptyName, and surrounding spaces cannot create a second copy of an existing name.
    user.userName = user.userName.trimmed();
    if (user.userName.isEmpty())
        return SaveOutcome::EmptyName;
    Transaction transaction(m_db);
    // The lock is taken inside the transaction, so it holds until commit().
    lockUsers();
    if (exists(user.userName))
        return SaveOutcome::DuplicateName;
    // Only the installed account is the super user; the editor offers the two other categories.
    if (user.isSuperUser())
        user.userCategory = QStringLiteral("普通管理员");
    QVariantList values{user.userName, PasswordHash::hash(password), user.userRole, user.userCategory,
                        user.state,    timeText(clock.now())};
    for (qsizetype i = 0; i < permissionColumns().size(); ++i)
        values << int(i < user.flags.size() && user.flags.at(i));
    const QString sql = QStringLiteral("INSERT INTO yfb (yfm, yfmm, yfjs, yflb, yfzt, yfcjsj, ") + flagColumns() +
                        QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?") +
                        QStringLiteral(", ?").repeated(permissionColumns().size()) + u')';
    m_db.execute(sql, values);
    // The audit entry is written in the same transaction, so it is stored only together with the
    // new row.
    AuditTrail::append(m_db, AuditTrail::Action::userAdded, AuditRecords::user(user));
    transaction.commit();
    return SaveOutcome::Saved;
}

UserStore::SaveOutcome UserStore::update(const QString &originalName, UserRecord user, const QString &newPassword)
{
    Transaction transaction(m_db);
    // The lock is taken before find, so the record read and the name check happen under the same
    // lock.
    lockUsers();
    const std::optional<UserRecord> current = find(originalName);
    if (!current)
        return SaveOutcome::NotFound;
    user.userName = user.userName.trimmed();
    if (user.userName.isEmpty())
        return SaveOutcome::EmptyName;
    // Keeping the same name skips the duplicate check, since the row itself would match it.
    if (user.userName != originalName && exists(user.userName))
        return SaveOutcome::DuplicateName;
    if (current->isSuperUser()) {
        user.userCategory = current->userCategory;
        user.state = current->state;
        // The super user keeps its category and state, and all its flags are forced true, the same
        // as createSuperUser writes them. Its name, role and password can still change.
        user.flags = QList<bool>(permissionColumns().size(), true);
    } else if (user.isSuperUser()) {
        // Blocks promotion: someone asking for the super user category keeps their current
        // category.
        user.userCategory = current->userCategory;
    }

    QString sql = QStringLiteral("UPDATE yfb SET yfm=?, yfjs=?, yflb=?, yfzt=?");
    QVariantList values{user.userName, user.userRole, user.userCategory, user.state};
    for (qsizetype i = 0; i < permissionColumns().size(); ++i) {
        sql += QStringLiteral(", ") + permissionColumns().at(i) + QStringLiteral("=?");
        values << int(i < user.flags.size() && user.flags.at(i));
    }
    // An empty newPassword keeps the current hash. The audit entry notes whether the password
    // changed.
    if (!newPassword.isEmpty()) {
        sql += QStringLiteral(", yfmm=?");
        values << PasswordHash::hash(newPassword);
    }
    sql += QStringLiteral(" WHERE yfm=?");
    // The WHERE clause matches originalName, so a rename updates the old row.
    values << originalName;
    m_db.execute(sql, values);
    AuditTrail::append(m_db, AuditTrail::Action::userChanged,
                       AuditRecords::userChange(*current, user, !newPassword.isEmpty()));
    transaction.commit();
    return SaveOutcome::Saved;
}

UserStore::RemoveOutcome UserStore::remove(const QString &name, const QString &currentUser)
{
    // The category is read from the table, not from what a list happens to show.
    const std::optional<UserRecord> user = find(name);
    if (!user)
        return RemoveOutcome::NotFound;
    // The super user is refused before the current-user check runs.
    if (user->isSuperUser())
        return RemoveOutcome::IsSuperUser;
    // Compares the exact name text.
    if (name == currentUser)
        return RemoveOutcome::IsCurrentUser;
    Transaction transaction(m_db);
    // The delete and its audit entry are committed together.
    m_db.execute(QStringLiteral("DELETE FROM yfb WHERE yfm=?"), {name});
    AuditTrail::append(m_db, AuditTrail::Action::userRemoved, AuditRecords::user(*user));
    transaction.commit();
    return RemoveOutcome::Removed;
}
