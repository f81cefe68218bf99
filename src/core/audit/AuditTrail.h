#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;

// The record of every change to money and access (table czrz): who did what, when, at which desk. A record is
// added inside the transaction of the change it describes, so both are stored or neither; records are never
// changed or deleted. Each carries a SHA-256 over its content and the previous record's hash, so a record changed,
// removed or slipped in afterwards breaks the chain where verify() finds it.
//
// On PostgreSQL the desks add their records one at a time (a lock held until the change commits), so they all
// extend one chain.
class AuditTrail
{
public:
    // The stored action names (czlx); captionOf gives each its Chinese caption.
    struct Action
    {
        static inline const QString payment = QStringLiteral("payment");
        static inline const QString receiptDeleted = QStringLiteral("receipt-deleted");
        static inline const QString notCharged = QStringLiteral("not-charged");
        static inline const QString temporaryReceipt = QStringLiteral("temporary-receipt");
        static inline const QString depositRegistered = QStringLiteral("deposit-registered");
        static inline const QString depositRefunded = QStringLiteral("deposit-refunded");
        static inline const QString settlement = QStringLiteral("settlement");
        static inline const QString goodsIssue = QStringLiteral("goods-issue");
        static inline const QString dataCleared = QStringLiteral("data-cleared");
        static inline const QString backup = QStringLiteral("backup");
        static inline const QString restore = QStringLiteral("restore");
        static inline const QString settingsSaved = QStringLiteral("settings-saved");
        static inline const QString userAdded = QStringLiteral("user-added");
        static inline const QString userChanged = QStringLiteral("user-changed");
        static inline const QString userRemoved = QStringLiteral("user-removed");
        static inline const QString loginFailed = QStringLiteral("login-failed");
        static inline const QString locked = QStringLiteral("locked");
    };

    struct Entry
    {
        qint64 id = 0;
        QString at; // "YYYY-MM-DD HH:MM:SS"
        QString user;
        QString desk;
        QString action;
        QString detail; // the JSON text as stored
        QString previousHash;
        QString hash;

        QJsonObject detailObject() const;
    };

    struct Filter
    {
        QDate from; // invalid: no bound
        QDate to;
        QString user; // empty: every user
        QString action;
    };

    struct Verification
    {
        qint64 entries = 0;
        std::optional<qint64> firstBroken; // the ID of the first record that does not fit
        bool ok() const { return !firstBroken; }
    };

    // Adds one record by the connection's acting user at this desk. Inside an open transaction it becomes part of
    // it (and holds the trail's lock until that commits); outside one it is a unit of its own. Throws DatabaseError.
    static void append(Database &db, const QString &action, const QJsonObject &detail);

    // The last record's hash, or an empty text when there is none.
    static QString lastHash(Database &db);

    // Records in the order they were added (oldest first), filtered.
    static QList<Entry> list(Database &db, const Filter &filter);
    static QStringList users(Database &db);
    static QStringList actions(Database &db);

    // The payment dates (jfsj) of receipts deleted after they were settled: those dates' settlements no longer hold
    // what was settled.
    static QSet<QString> settledDatesChangedAfterwards(Database &db);

    // Walks the whole chain; the first record whose hash or link does not fit is named.
    static Verification verify(Database &db);

    // The hash of a record's content behind `previousHash` (lower-case hex).
    static QString hashOf(const QString &previousHash, const QString &at, const QString &user, const QString &desk,
                          const QString &action, const QString &detail);

    // "收费", "删除收据", … ; an unknown name is shown as stored.
    static QString captionOf(const QString &action);
    // Every known action name, in a fixed order (the window's action filter).
    static const QStringList &knownActions();

    // This desk's name as recorded.
    static QString deskName();
    // The operating-system user running this process (the command line's acting user).
    static QString operatingSystemUser();

    // append() for a record of something already done outside the database (a backup written, the screen locked):
    // a failure to record it is reported by the result, never thrown, so it cannot undo or hide what was done.
    static bool tryAppend(Database &db, const QString &action, const QJsonObject &detail) noexcept;
};
