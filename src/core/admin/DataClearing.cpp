#include "core/admin/DataClearing.h"

#include "core/audit/AuditTrail.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"

#include <array>

namespace DataClearing {

namespace {

// The statements of each group, in the order of Group.
const std::array<QStringList, 10> &statements()
{
    static const std::array<QStringList, 10> all{{
        {QStringLiteral("DELETE FROM yeda")},
        // Payments take the temporary receipts with them, and the arrears brought forward: without their receipts
        // the amounts collected would read as owed again. Reconciliations of receipts no longer kept go too.
        {QStringLiteral("DELETE FROM jfjl"), QStringLiteral("DELETE FROM jflsb"), QStringLiteral("DELETE FROM lssjb"),
         QStringLiteral("DELETE FROM qcqf"), QStringLiteral("DELETE FROM dzjl")},
        {QStringLiteral("DELETE FROM nj"), QStringLiteral("DELETE FROM bj"), QStringLiteral("DELETE FROM sflx"),
         QStringLiteral("DELETE FROM sfxm")},
        // No figure at all, not 0: the fee window can then tell a month whose attendance was never entered.
        {QStringLiteral("UPDATE yeda SET a1=NULL,a2=NULL,a3=NULL,a4=NULL,a5=NULL,a6=NULL,a7=NULL,a8=NULL,a9=NULL,"
                        "a10=NULL,a11=NULL,a12=NULL")},
        {QStringLiteral("DELETE FROM wplqlsb"), QStringLiteral("DELETE FROM templqwpxd"),
         QStringLiteral("DELETE FROM addwplog")},
        {QStringLiteral("DELETE FROM kcb")},
        // Children who left; their receipts stay.
        {QStringLiteral("DELETE FROM yeda WHERE isly<>0")},
        {QStringLiteral("DELETE FROM lssjb")},
        {QStringLiteral("DELETE FROM yjgl")},
        {QStringLiteral("DELETE FROM clxx"), QStringLiteral("DELETE FROM jyjl")},
    }};
    return all;
}

} // namespace

const QList<GroupInfo> &groups()
{
    static const QList<GroupInfo> all{
        {Group::Children, QStringLiteral("children"), QStringLiteral("清空幼儿档案信息")},
        {Group::Payments, QStringLiteral("payments"), QStringLiteral("清空收费记录信息")},
        {Group::Basic, QStringLiteral("basic"), QStringLiteral("清空基础资料")},
        {Group::Attendance, QStringLiteral("attendance"),
         QStringLiteral("清空幼儿考勤信息（新的一年收费开始时需清空上一年度的幼儿考勤信息）")},
        {Group::GoodsLog, QStringLiteral("goods-log"), QStringLiteral("清空物品出入库记录")},
        {Group::Stock, QStringLiteral("stock"), QStringLiteral("清空库存记录")},
        {Group::Leavers, QStringLiteral("leavers"), QStringLiteral("删除已离园幼儿档案")},
        {Group::Temporary, QStringLiteral("temporary"), QStringLiteral("清空临时收费记录")},
        {Group::Deposits, QStringLiteral("deposits"), QStringLiteral("清空押金记录")},
        {Group::Vehicles, QStringLiteral("vehicles"), QStringLiteral("清空车辆")},
    };
    return all;
}

std::optional<Group> fromName(const QString &name)
{
    for (const GroupInfo &info : groups()) {
        if (info.name == name)
            return info.group;
    }
    return std::nullopt;
}

QString name(Group group)
{
    return groups().at(int(group)).name;
}

Outcome clear(Database &db, const QList<Group> &chosen, const QString &backupFolder, const QDateTime &moment)
{
    Outcome outcome;
    outcome.backupFile = DatabaseFiles::writeBackup(db, backupFolder, moment);
    Transaction transaction(db);
    for (const GroupInfo &info : groups()) {
        if (!chosen.contains(info.group))
            continue;
        for (const QString &sql : statements().at(std::size_t(info.group)))
            db.execute(sql);
        outcome.cleared << info.name;
    }
    AuditTrail::append(db, AuditTrail::Action::dataCleared,
                       {{"groups", QJsonArray::fromStringList(outcome.cleared)}, {"backup", outcome.backupFile}});
    transaction.commit();
    // Emptied tables would otherwise be planned as if they were still full.
    db.analyze();
    return outcome;
}

} // namespace DataClearing
