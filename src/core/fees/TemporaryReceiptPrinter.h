#pragma once

#include "core/fees/ReceiptPrinter.h"

class Clock;
class Database;
class Settings;

// Printing a temporary receipt (`printTemporaryReceipt`): the book row and its lines on the receipt templates the
// settings choose, once per print pass (print_zs); temporary lines have no print group, so every pass
// carries the whole receipt. A receipt without lines prints nothing.
class TemporaryReceiptPrinter
{
public:
    TemporaryReceiptPrinter(Database &db, const Settings &settings, const Clock &clock);

    ReceiptPrint printTemporaryReceipt(const QString &receiptNumber);

    // True when the stored receipt `receiptNumber` is a temporary receipt (kind "2").
    static bool isTemporary(Database &db, const QString &receiptNumber);

private:
    Database &m_db;
    const Settings &m_settings;
    const Clock &m_clock;
};
