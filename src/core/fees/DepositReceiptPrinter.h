#pragma once

#include "core/report/PreparedReport.h"

#include <QString>

class DepositStore;
class Settings;

// The deposit receipt: prt/yjxp.fr3 filled from the stored deposit, with the amount in capitals
// and "第 n 次打印" counting this print among the receipts printed before.
class DepositReceiptPrinter
{
public:
    DepositReceiptPrinter(DepositStore &deposits, const Settings &settings);

    // Throws ReportError when the template cannot be used or there is no deposit `receiptNumber`.
    PreparedReport prepare(const QString &receiptNumber);

private:
    DepositStore &m_deposits;
    const Settings &m_settings;
};
