#pragma once

#include "core/fees/PaymentStore.h"
#include "core/goods/GoodsStock.h"
#include "core/shell/UserStore.h"

#include <QJsonObject>
#include <QString>

class Database;

// The details of the records the stores add to the trail, built in one place so each store's hook stays one line.
namespace AuditRecords {

// A stored payment: receipt number, child, amounts and method.
QJsonObject payment(const QString &receiptNumber, const PaymentStore::Payment &payment);

// A receipt as it is stored now, with its lines (read before it is deleted); an empty object when there is none.
QJsonObject storedReceipt(Database &db, const QString &receiptNumber);

// An issue of goods: its number, who received and who handed out, and each line's code and quantity.
QJsonObject goodsIssue(const QString &issueNumber, const QString &receiver, const QString &handler,
                       const QList<IssueLine> &lines);

// A user as stored: name, role, category, state and the names of the permissions held.
QJsonObject user(const UserRecord &user);
// What an edit changed of a user, each field as [old, new]; a new password only as the fact that it changed.
QJsonObject userChange(const UserRecord &before, const UserRecord &after, bool passwordChanged);

// The keys a save of Config.ini changed, each as {"key": "section/key", "old", "new"}; a password, key or other
// secret only as {"key", "secret": true}, never its values. The desk's own sections ([database], the note of the
// stored copy) are left out.
QJsonObject settingsChange(const QByteArray &before, const QByteArray &after);

} // namespace AuditRecords
