/*
 * Presents change-log entries as a flat, five-column read-only table: time, user, desk, action
 * caption and a one-line summary of the entry's JSON detail. setEntries replaces the whole list
 * under a model reset, so views rebuild instead of tracking single rows. The summary maps each
 * detail key to a Chinese caption and each value to text. It joins the pairs with full-width
 * punctuation.
 */
#include "ui/admin/AuditLogModel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

void AuditLogModel::setEntries(QList<AuditTrail::Entry> entries)
{
    // The list must change between beginResetModel and endResetModel, or views could read old rows
    // against the new size.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int AuditLogModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would mean children of a cell; the table has none, so it reports 0.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int AuditLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant AuditLogModel::data(const QModelIndex &index, int role) const
{
    // Other roles get an empty QVariant, so no alignment, colour or tooltip is given. The row
    // bound rejects indexes past the current list.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_entries.size())
        return {};
    const AuditTrail::Entry &entry = m_entries.at(index.row());
    switch (index.column()) {
    case At:
        return entry.at;
    case User:
        return entry.user;
    case Desk:
        return entry.desk;
    case Action:
        return AuditTrail::captionOf(entry.action);
    case Summary:
        return summary(entry.detail);
    default:
        return {};
    }
}

QVariant AuditLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The headings must stay in the same order as the column constants. value() gives an empty
    // string for a section past the end.
    static const QStringList headings{QStringLiteral("时间"), QStringLiteral("用户"), QStringLiteral("机器"),
                                      QStringLiteral("操作"), QStringLiteral("内容")};
    return headings.value(section);
}

QString AuditLogModel::keyCaption(const QString &key)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("receipt"), QStringLiteral("流水号")},
        {QStringLiteral("child"), QStringLiteral("学号")},
        {QStringLiteral("name"), QStringLiteral("姓名")},
        {QStringLiteral("amount"), QStringLiteral("金额")},
        {QStringLiteral("due"), QStringLiteral("应收")},
        {QStringLiteral("reduction"), QStringLiteral("减免")},
        {QStringLiteral("method"), QStringLiteral("缴费方式")},
        {QStringLiteral("reference"), QStringLiteral("交易号")},
        {QStringLiteral("month"), QStringLiteral("月份")},
        {QStringLiteral("lines"), QStringLiteral("明细")},
        {QStringLiteral("paidAt"), QStringLiteral("缴费日期")},
        {QStringLiteral("settledAt"), QStringLiteral("结算时间")},
        {QStringLiteral("date"), QStringLiteral("日期")},
        {QStringLiteral("receipts"), QStringLiteral("笔数")},
        {QStringLiteral("reason"), QStringLiteral("原因")},
        {QStringLiteral("leave"), QStringLiteral("离园")},
        {QStringLiteral("issue"), QStringLiteral("领取单号")},
        {QStringLiteral("receiver"), QStringLiteral("领取人")},
        {QStringLiteral("handler"), QStringLiteral("经手人")},
        {QStringLiteral("groups"), QStringLiteral("清理项目")},
        {QStringLiteral("backup"), QStringLiteral("安全备份")},
        {QStringLiteral("file"), QStringLiteral("文件")},
        {QStringLiteral("replacedLastHash"), QStringLiteral("被替换数据的最后校验值")},
        {QStringLiteral("changes"), QStringLiteral("改动")},
        {QStringLiteral("role"), QStringLiteral("角色")},
        {QStringLiteral("category"), QStringLiteral("类别")},
        {QStringLiteral("state"), QStringLiteral("状态")},
        {QStringLiteral("permissions"), QStringLiteral("权限")},
        {QStringLiteral("passwordChanged"), QStringLiteral("密码已修改")},
        {QStringLiteral("kind"), QStringLiteral("单据类别")},
        {QStringLiteral("billingYear"), QStringLiteral("缴费年")},
        {QStringLiteral("billingMonth"), QStringLiteral("缴费月")},
        {QStringLiteral("broughtForward"), QStringLiteral("期初欠费")},
    };
    // An unknown key is shown as the key itself, so new detail fields still appear, just without a
    // caption.
    return captions.value(key, key);
}

QString AuditLogModel::summary(const QString &detailJson)
{
    // Invalid JSON or a non-object document gives an empty object, so the summary is empty rather
    // than an error.
    const QJsonObject detail = QJsonDocument::fromJson(detailJson.toUtf8()).object();
    QStringList parts;
    // QJsonObject iterates keys in sorted order, so the parts appear alphabetically by their
    // English key, not in the order they were written.
    for (auto it = detail.constBegin(); it != detail.constEnd(); ++it) {
        const QJsonValue value = it.value();
        QString text;
        // Nested arrays and objects are printed as compact JSON; scalars go through QVariant text.
        if (value.isArray())
            text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        else if (value.isObject())
            text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        else
            text = value.toVariant().toString();
        // For example, {"amount":120,"name":"x"} gives "金额：120" and "姓名：x", joined as
        // "金额：120；姓名：x".
        parts << keyCaption(it.key()) + QStringLiteral("：") + text;
    }
    return parts.join(QStringLiteral("；"));
}
