#include "core/admin/BackupRestore.h"

#include "core/audit/AuditTrail.h"
#include "core/database/Database.h"
#include "core/shell/Schema.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// The numbers in `table` (a fixed name) of `live` that `copy` does not hold.
int missingNumbers(Database &live, Database &copy, const QString &table)
{
    QSet<QString> kept;
    const QString sql = QStringLiteral("SELECT lsh FROM ") + table;
    copy.forEachRaw(sql, {}, [&kept](const RawRow &row) { kept.insert(row.text(0)); });
    int missing = 0;
    live.forEachRaw(sql, {}, [&](const RawRow &row) { missing += kept.contains(row.text(0)) ? 0 : 1; });
    return missing;
}

// The schema's rules, and the restored data's trail told of the restore: the backup's chain continues with a record
// naming the file and the last hash of the data it replaces, so the gap between the two is visible.
DatabaseFiles::RestoreRules recordedRestore(const QString &backupFile)
{
    DatabaseFiles::RestoreRules rules = Schema::restoreRules();
    rules.carryOver = [carry = rules.carryOver, backupFile](Database &live, Database &copy) {
        carry(live, copy);
        copy.setActingUser(live.actingUser());
        AuditTrail::append(
            copy, AuditTrail::Action::restore,
            {{QStringLiteral("file"), backupFile}, {QStringLiteral("replacedLastHash"), AuditTrail::lastHash(live)}});
    };
    return rules;
}

} // namespace

BackupRestore::BackupRestore(Database &live, const QString &backupFile, const QDateTime &moment)
    : m_live(live)
    , m_prepared(live, backupFile, moment, recordedRestore(backupFile))
    , m_backupTime(stampOf(backupFile))
{
    if (!m_backupTime.isValid())
        m_backupTime = QFileInfo(backupFile).lastModified();
    m_receiptsLost = missingNumbers(m_live, m_prepared.copy(), QStringLiteral("jfjl"));
    m_depositsLost = missingNumbers(m_live, m_prepared.copy(), QStringLiteral("yjgl"));
}

QString BackupRestore::commit()
{
    return m_prepared.commit();
}

QDateTime BackupRestore::stampOf(const QString &backupFile)
{
    static const QRegularExpression stamp(QStringLiteral("^(\\d{14})(_\\d{2})?\\.bak$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = stamp.match(QFileInfo(backupFile).fileName());
    if (!match.hasMatch())
        return {};
    return QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmss"));
}
