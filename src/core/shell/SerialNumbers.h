#pragma once

#include "core/base/Clock.h"

#include <QString>

#include <stdexcept>

class Database;

// A period's numbers are used up, or a stored number of the period is not a number.
class SerialNumberError : public std::runtime_error
{
public:
    explicit SerialNumberError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The makers of the serial numbers: the highest number of the current period plus one.
// Receipt, deposit and goods numbers are never issued twice: the highest number issued per series and period is
// kept in the table issued_numbers (written in the caller's transaction), so deleting the newest row does not
// hand its number out again. Child numbers need no record: a child's row is never deleted.
//   nextReceiptNumber  receipts (ordinary and temporary, table jfjl): "YYYYMM" + 5 digits, e.g. "20130600001"
//   nextDepositNumber  deposits (table yjgl): "YYYY" + 4 digits, e.g. "20130001"
//   nextChildNumber    child numbers (table yeda): "YYYY" + 4 digits
//   nextGoodsCode      goods codes (table kcb): category code + 4 digits, e.g. "00030001"
// Take the number inside the transaction that stores its row, so two numbers can never be equal:
//   Transaction t(db); const QString number = nextReceiptNumber(db, clock);
//   db.execute("INSERT INTO jfjl ...", {number, ...});
//   t.commit();
// When the period has no number left (99 999 receipts in a month, 9 999 deposits or children in a year,
// 9 999 goods in a category) they throw SerialNumberError rather than run into the next period's numbers.
QString nextReceiptNumber(Database &db, const Clock &clock);
QString nextDepositNumber(Database &db, const Clock &clock);
QString nextChildNumber(Database &db, const Clock &clock);
QString nextGoodsCode(Database &db, const QString &categoryCode);
inline QString nextGoodsCode(Database &db, const Clock &, const QString &categoryCode)
{
    return nextGoodsCode(db, categoryCode);
}

// Before a restored copy takes the live data's place: every number `live` has issued (its issued_numbers and the
// numbers in its rows) that is higher than what `copy` records for the same series and period is recorded in
// `copy`, so a receipt, deposit or goods number issued since the backup is never issued again. One transaction.
void carryIssuedNumbers(Database &live, Database &copy);
