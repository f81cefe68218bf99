#pragma once

#include "core/shell/Settings.h"

#include <QDate>
#include <QString>

class Database;
class IniFile;
class Pinyin;

// A realistic kindergarten for trying the program and for benchmarks: grades, classes, charge cycles, thirty
// charge items (meals, meal refund, childcare, term and optional fees), children with linked items, discounts
// and attendance, and the payments of the months of this year up to `today` — or, over several years, of every
// month since January of the first of them.
namespace DemoData {

struct Summary
{
    int grades = 0;
    int classes = 0;
    int items = 0;
    int children = 0;
    int receipts = 0;
    int markers = 0; // months marked "本月不收费"
    int lines = 0;
};

// The demo's fee settings: attendance counted as days present, full days per month, pro rata below 5 days;
// two receipts per payment, as the items are in print groups 1 and 2.
void writeSettings(IniFile &ini);

// Fills a database that has no child yet, in one transaction; throws std::runtime_error when it has children.
// The same seed gives the same kindergarten. With `years` above 1 the children enrolled that many years earlier
// and paid every month since January of the first year; children numbered past 9999 in a year are enrolled a
// year earlier, so every year's numbers keep four digits.
Summary fill(Database &db, const FeeSettings &settings, const Pinyin &pinyin, int children, QDate today,
             int years = 1, quint32 seed = 20240301);

} // namespace DemoData
