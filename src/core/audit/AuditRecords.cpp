/*
 * Builds the JSON details that go into audit records. Most builders copy fields from records
 * already in memory. storedReceipt instead reads the receipt and its lines from the database, and
 * settingsChange compares two Config.ini byte images. Amounts are written as Money text, not as
 * raw units. Each object is handed to AuditTrail::append as the record's detail.
 */
#include "core/audit/AuditRecords.h"

#include "core/database/Database.h"
#include "core/shell/IniFile.h"

#include <QJsonArray>
#include <QSqlQuery>

#include <algorithm>

namespace AuditRecords {

QJsonObject payment(const QString &receiptNumber, const PaymentStore::Payment &payment)
{
    QJsonObject detail{{QStringLiteral("receipt"), receiptNumber},
                       {QStringLiteral("child"), payment.childNumber},
                       {QStringLiteral("amount"), payment.received.toString()},
                       {QStringLiteral("due"), payment.due.toString()},
                       {QStringLiteral("method"), payment.method},
                       {QStringLiteral("reference"), payment.reference},
                       {QStringLiteral("lines"), int(payment.lines.size())}};
    // A brought-forward payment has no billing month, so it gets the flag instead. Any other
    // payment gets its billing date as year-month text.
    if (payment.broughtForward)
        detail.insert(QStringLiteral("broughtForward"), true);
    else
        detail.insert(QStringLiteral("month"), payment.billingDate.toString(QStringLiteral("yyyy-MM")));
    return detail;
}

QJsonObject storedReceipt(Database &db, const QString &receiptNumber)
{
    // Only the lowest-ID row of jfjl with this lsh is read. The column indexes used below follow
    // the order of this SELECT, so changing the list means renumbering them.
    const std::optional<QSqlRecord> row =
        db.selectOne(QStringLiteral("SELECT xh, jfje, ssje, jmje, jfsj, jffs, jfy, jfm, jsf, jssj, djlb, jydh FROM jfjl "
                                    "WHERE lsh=? ORDER BY ID LIMIT 1"),
                     {receiptNumber});
    if (!row)
        return {};
    // The stored integer units are converted with Money::fromUnits so that amounts match the text
    // used by payment().
    const auto money = [&row](int column) {
        return Money::fromUnits(row->value(column).toLongLong()).toString();
    };
    QJsonArray lines;
    db.forEachRow(QStringLiteral("SELECT sfbm, jfxm, jfje FROM jflsb WHERE lsh=? ORDER BY ID"), {receiptNumber},
                  [&lines](const QSqlQuery &line) {
                      lines.append(QJsonObject{
                          {QStringLiteral("code"), line.value(0).toString()},
                          {QStringLiteral("item"), line.value(1).toString()},
                          {QStringLiteral("amount"), Money::fromUnits(line.value(2).toLongLong()).toString()}});
                  });
    // settledAt is filled only when column 8 holds exactly that text, and is an empty string
    // otherwise. AuditTrail::settledDatesChangedAfterwards relies on this emptiness to tell
    // settled receipts from unsettled ones.
    const bool settled = row->value(8).toString() == QStringLiteral("是");
    return {{QStringLiteral("receipt"), receiptNumber},
            {QStringLiteral("child"), row->value(0).toString()},
            {QStringLiteral("kind"), row->value(10).toString()},
            {QStringLiteral("due"), money(1)},
            {QStringLiteral("amount"), money(2)},
            {QStringLiteral("reduction"), money(3)},
            {QStringLiteral("paidAt"), row->value(4).toString()},
            {QStringLiteral("method"), row->value(5).toString()},
            {QStringLiteral("reference"), row->value(11).toString()},
            {QStringLiteral("billingYear"), row->value(6).toString()},
            {QStringLiteral("billingMonth"), row->value(7).toString()},
            {QStringLiteral("settledAt"), settled ? row->value(9).toString() : QString()},
            {QStringLiteral("lines"), lines}};
}

QJsonObject goodsIssue(const QString &issueNumber, const QString &receiver, const QString &handler,
                       const QList<IssueLine> &lines)
{
    QJsonArray issued;
    for (const IssueLine &line : lines)
        issued.append(QJsonObject{{QStringLiteral("code"), line.code},
                                  {QStringLiteral("name"), line.name},
                                  {QStringLiteral("quantity"), line.quantity}});
    return {{QStringLiteral("issue"), issueNumber},
            {QStringLiteral("receiver"), receiver},
            {QStringLiteral("handler"), handler},
            {QStringLiteral("lines"), issued}};
}

QJsonObject user(const UserRecord &user)
{
    return {{QStringLiteral("name"), user.userName},
            {QStringLiteral("role"), user.userRole},
            {QStringLiteral("category"), user.userCategory},
            {QStringLiteral("state"), user.state},
            {QStringLiteral("permissions"), QJsonArray::fromStringList(UserStore::permissionsOf(user))}};
}

QJsonObject userChange(const UserRecord &before, const UserRecord &after, bool passwordChanged)
{
    QJsonObject changes;
    // Only fields whose values differ are added, each as [old, new]. For example, a role changed
    // from "a" to "b" gives "role": ["a", "b"]. An edit that changes nothing gives an empty
    // "changes" object.
    const auto compare = [&changes](const char *field, const QJsonValue &old, const QJsonValue &now) {
        if (old != now)
            changes.insert(QLatin1String(field), QJsonArray{old, now});
    };
    compare("name", before.userName, after.userName);
    compare("role", before.userRole, after.userRole);
    compare("category", before.userCategory, after.userCategory);
    compare("state", before.state, after.state);
    compare("permissions", QJsonArray::fromStringList(UserStore::permissionsOf(before)),
            QJsonArray::fromStringList(UserStore::permissionsOf(after)));
    // The name is taken from before, so the record names the user as it was even when the edit
    // renamed them.
    QJsonObject detail{{QStringLiteral("name"), before.userName}, {QStringLiteral("changes"), changes}};
    if (passwordChanged)
        detail.insert(QStringLiteral("passwordChanged"), true);
    return detail;
}

namespace {

// A name counts as secret when it contains any listed word as a substring, ignoring case. For
// example, "DbPassword" matches "pass" and "ApiKey" matches "key".
bool isSecret(const QString &key)
{
    static const QStringList words = {QStringLiteral("pass"),   QStringLiteral("paw"), QStringLiteral("pwd"),
                                      QStringLiteral("secret"), QStringLiteral("key"), QStringLiteral("username")};
    return std::any_of(words.cbegin(), words.cend(),
                       [&key](const QString &word) { return key.contains(word, Qt::CaseInsensitive); });
}

} // namespace

QJsonObject settingsChange(const QByteArray &before, const QByteArray &after)
{
    // Both INI images are loaded from bytes into IniFile objects built with an empty path.
    IniFile old{QString()};
    IniFile now{QString()};
    old.loadBytes(before);
    now.loadBytes(after);
    // The sections are merged as old ones first, then new ones not already present ignoring case.
    // This way a section added or dropped by the save is still compared key by key.
    QStringList sections = old.sections();
    for (const QString &section : now.sections())
        if (!sections.contains(section, Qt::CaseInsensitive))
            sections << section;
    QJsonArray changes;
    for (const QString &section : std::as_const(sections)) {
        // These two sections are skipped whatever they hold, so changes in them never reach the
        // trail.
        if (section.compare(QStringLiteral("database"), Qt::CaseInsensitive) == 0 ||
            section.compare(QStringLiteral("backconfig"), Qt::CaseInsensitive) == 0)
            continue;
        QStringList keys = old.keys(section);
        // Keys are merged the same way as sections. Each key is then compared by the text
        // readString returns from the old and the new file, and only differing ones are reported.
        for (const QString &key : now.keys(section))
            if (!keys.contains(key, Qt::CaseInsensitive))
                keys << key;
        for (const QString &key : std::as_const(keys)) {
            const QString was = old.readString(section, key);
            const QString is = now.readString(section, key);
            if (was == is)
                continue;
            const QString name = section + u'/' + key;
            // A secret key or section records only its name, never the old or new value.
            if (isSecret(key) || isSecret(section))
                changes.append(QJsonObject{{QStringLiteral("key"), name}, {QStringLiteral("secret"), true}});
            else
                changes.append(QJsonObject{
                    {QStringLiteral("key"), name}, {QStringLiteral("old"), was}, {QStringLiteral("new"), is}});
        }
    }
    return {{QStringLiteral("changes"), changes}};
}

} // namespace AuditRecords
