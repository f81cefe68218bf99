#pragma once

#include "core/fees/ArrearsRules.h"
#include "core/fees/FeeSheet.h"
#include "core/shell/Settings.h"

#include <QDate>
#include <QString>

#include <optional>

class Database;

// The straightforward reading of the rules' inputs: one statement per month and per item charged, as a
// window composing its own look-ups would do. Kept as the reference that the batch loads of FeeStore are
// checked against in tests and measured against in benchmarks; the program itself uses FeeCalculator.
class PerItemFeeLoader
{
public:
    PerItemFeeLoader(Database &db, const FeeSettings &settings)
        : m_db(db)
        , m_settings(settings)
    {}

    std::optional<FeeSheet> calculateFees(const QString &childNumber, QDate billingDate);
    std::optional<OwedMonths> findOwedMonths(const QString &childNumber, QDate today);

private:
    Database &m_db;
    FeeSettings m_settings;
};
