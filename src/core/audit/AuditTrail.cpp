/*
 * Keeps the hash-chained audit table czrz. append writes one record; under appendLocked it takes
 * the PostgreSQL advisory lock, reads the last hash, and stores the new record with the hash of
 * its fields and that previous hash. verify walks every row in ID order and recomputes the same
 * hash. list, users and actions read the table for display, and settledDatesChangedAfterwards
 * reads back details written by AuditRecords::storedReceipt.
 */
#include "core/audit/AuditTrail.h"

#include "core/database/Database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// An empty text, never NULL: a null QString is bound as NULL.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

void appendLocked(Database &db, const QString &action, const QJsonObject &detail)
{
    // Two desks never extend the chain from the same record: the second waits here until the first commits, and
    // its next statement (read committed) sees the first one's record. On SQLite the open write transaction already
    // excludes the other desks.
    if (db.isPostgresql()) {
        // The lock's name is fixed, so the statement goes out as it stands: one round trip, nothing prepared.
        db.scalar(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tevanu-audit-trail'))"));
    }
    // For the first record this is an empty text. verify starts from an empty previous value as
    // well, so the first link matches.
    const QString previous = text(AuditTrail::lastHash(db));
    // The timestamp is kept to the second. The exact text that is stored is the text that gets
    // hashed, so verify can recompute the hash from the column.
    const QString at = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString user = text(db.actingUser());
    const QString desk = text(AuditTrail::deskName());
    // The compact JSON text is both stored and hashed. detailObject parses it back.
    const QString details = QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact));
    db.execute(QStringLiteral("INSERT INTO czrz (czsj,czy,jqm,czlx,czxq,qhash,hash) VALUES (?,?,?,?,?,?,?)"),
               {at, user, desk, text(action), details, previous,
                AuditTrail::hashOf(previous, at, user, desk, action, details)});
}

void addField(QCryptographicHash &hash, const QString &field)
{
    // Each field with its length first, so no two different records share a byte stream.
    const QByteArray bytes = field.toUtf8();
    // For example, the fields "ab" and "c" feed "2:ab1:c", while "a" and "bc" feed "1:a2:bc".
    const QByteArray length = QByteArray::number(bytes.size()) + ':';
    hash.addData(length);
    hash.addData(bytes);
}

} // namespace

QJsonObject AuditTrail::Entry::detailObject() const
{
    return QJsonDocument::fromJson(detail.toUtf8()).object();
}

void AuditTrail::append(Database &db, const QString &action, const QJsonObject &detail)
{
    // Inside the caller's transaction, the record is stored or dropped together with the change it
    // describes.
    if (db.inTransaction()) {
        appendLocked(db, action, detail);
        return;
    }
    // Each run of the lambda opens its own Transaction and reads the last hash again. commit is
    // the last step.
    retryingTransaction(db, [&] {
        Transaction transaction(db);
        appendLocked(db, action, detail);
        transaction.commit();
    });
}

bool AuditTrail::tryAppend(Database &db, const QString &action, const QJsonObject &detail) noexcept
{
    // catch(...) turns every exception from append into a false result, which keeps the noexcept
    // promise.
    try {
        append(db, action, detail);
        return true;
    } catch (...) {
        return false;
    }
}

QString AuditTrail::lastHash(Database &db)
{
    // The row with the highest ID is the last one appended. With no rows, the value converts to an
    // empty text.
    return db.scalar(QStringLiteral("SELECT hash FROM czrz ORDER BY ID DESC LIMIT 1")).toString();
}

QString AuditTrail::hashOf(const QString &previousHash, const QString &at, const QString &user, const QString &desk,
                           const QString &action, const QString &detail)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString *field : {&previousHash, &at, &user, &desk, &action, &detail})
        addField(hash, *field);
    return QString::fromLatin1(hash.result().toHex());
}

QList<AuditTrail::Entry> AuditTrail::list(Database &db, const Filter &filter)
{
    // WHERE 1=1 lets each filter add " AND …" the same way. The values are bound in the order the
    // placeholders are added.
    QString sql = QStringLiteral("SELECT ID, czsj, czy, jqm, czlx, czxq, qhash, hash FROM czrz WHERE 1=1");
    QVariantList values;
    if (filter.from.isValid()) {
        sql += QStringLiteral(" AND czsj >= ?");
        // The bound is an ISO date, compared as text with "yyyy-MM-dd HH:mm:ss". The bare date
        // sorts before every time on that day, so the whole from-day is included.
        values << filter.from.toString(Qt::ISODate);
    }
    if (filter.to.isValid()) {
        sql += QStringLiteral(" AND czsj < ?");
        // The day after the to-date is used with a strict less-than. For to = D, the bound is czsj
        // < D+1, which still includes "D 23:59:59".
        values << filter.to.addDays(1).toString(Qt::ISODate);
    }
    if (!filter.user.isEmpty()) {
        sql += QStringLiteral(" AND czy = ?");
        values << filter.user;
    }
    if (!filter.action.isEmpty()) {
        sql += QStringLiteral(" AND czlx = ?");
        values << filter.action;
    }
    sql += QStringLiteral(" ORDER BY ID");
    QList<Entry> entries;
    db.forEachRow(sql, values, [&entries](const QSqlQuery &row) {
        entries.append({row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(),
                        row.value(3).toString(), row.value(4).toString(), row.value(5).toString(),
                        row.value(6).toString(), row.value(7).toString()});
    });
    return entries;
}

QStringList AuditTrail::users(Database &db)
{
    QStringList names;
    db.forEachRow(QStringLiteral("SELECT DISTINCT czy FROM czrz ORDER BY czy"), {},
                  [&names](const QSqlQuery &row) { names << row.value(0).toString(); });
    return names;
}

QStringList AuditTrail::actions(Database &db)
{
    QStringList names;
    db.forEachRow(QStringLiteral("SELECT DISTINCT czlx FROM czrz ORDER BY czlx"), {},
                  [&names](const QSqlQuery &row) { names << row.value(0).toString(); });
    return names;
}

QSet<QString> AuditTrail::settledDatesChangedAfterwards(Database &db)
{
    QSet<QString> settlements;
    // The receipt-deleted details are storedReceipt objects. Only those with a non-empty settledAt
    // were settled, and their paidAt date is collected.
    db.forEachRow(QStringLiteral("SELECT czxq FROM czrz WHERE czlx=?"), {Action::receiptDeleted},
                  [&settlements](const QSqlQuery &row) {
                      const QJsonObject detail = QJsonDocument::fromJson(row.value(0).toString().toUtf8()).object();
                      if (!detail.value(QStringLiteral("settledAt")).toString().isEmpty())
                          settlements.insert(detail.value(QStringLiteral("paidAt")).toString());
                  });
    return settlements;
}

AuditTrail::Verification AuditTrail::verify(Database &db)
{
    Verification result;
    QString previous;
    db.forEachRaw(QStringLiteral("SELECT ID, czsj, czy, jqm, czlx, czxq, qhash, hash FROM czrz ORDER BY ID"), {},
                  [&](const RawRow &row) {
                      // Every row is counted, even after the first break, so entries is always the
                      // table's row count.
                      ++result.entries;
                      if (result.firstBroken)
                          return;
                      const QString link = row.text(6);
                      const QString hash = row.text(7);
                      // A record breaks the chain when its qhash differs from the previous row's
                      // stored hash, or its own hash differs from the recomputed one. A deleted
                      // row shows up as a link mismatch on the row after it.
                      if (link != previous ||
                          hash != hashOf(link, row.text(1), row.text(2), row.text(3), row.text(4), row.text(5)))
                          result.firstBroken = row.toLongLong(0);
                      previous = hash;
                  });
    return result;
}

const QStringList &AuditTrail::knownActions()
{
    // All 17 actions are listed in a fixed order, which is the order of the window's filter.
    static const QStringList actions = {
        Action::payment,
        Action::receiptDeleted,
        Action::notCharged,
        Action::temporaryReceipt,
        Action::depositRegistered,
        Action::depositRefunded,
        Action::settlement,
        Action::goodsIssue,
        Action::dataCleared,
        Action::backup,
        Action::restore,
        Action::settingsSaved,
        Action::userAdded,
        Action::userChanged,
        Action::userRemoved,
        Action::loginFailed,
        Action::locked,
    };
    return actions;
}

QString AuditTrail::captionOf(const QString &action)
{
    static const QHash<QString, QString> captions = {
        {Action::payment, QStringLiteral("收费")},
        {Action::receiptDeleted, QStringLiteral("删除收据")},
        {Action::notCharged, QStringLiteral("本月不收费")},
        {Action::temporaryReceipt, QStringLiteral("临时收据")},
        {Action::depositRegistered, QStringLiteral("登记押金")},
        {Action::depositRefunded, QStringLiteral("退还押金")},
        {Action::settlement, QStringLiteral("结算")},
        {Action::goodsIssue, QStringLiteral("物品领取")},
        {Action::dataCleared, QStringLiteral("数据清理")},
        {Action::backup, QStringLiteral("数据备份")},
        {Action::restore, QStringLiteral("数据还原")},
        {Action::settingsSaved, QStringLiteral("系统设置")},
        {Action::userAdded, QStringLiteral("新增用户")},
        {Action::userChanged, QStringLiteral("修改用户")},
        {Action::userRemoved, QStringLiteral("删除用户")},
        {Action::loginFailed, QStringLiteral("登录失败")},
        {Action::locked, QStringLiteral("用户锁定")},
    };
    // An unknown action name becomes its own caption.
    return captions.value(action, action);
}

QString AuditTrail::operatingSystemUser()
{
    // The effective uid's passwd entry is tried first, then the USER variable, then the uid as a
    // number.
    if (const struct passwd *entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QString::number(geteuid()) : fromEnvironment;
}

QString AuditTrail::deskName()
{
    // The host name is read on the first call and reused for the rest of the process.
    static const QString name = QSysInfo::machineHostName();
    return name;
}
