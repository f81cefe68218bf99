#pragma once

#include <QDate>

class Database;

// Demo goods for trying the program and for screenshots: categories, goods with prices, registrations and
// issues to staff over the last months, stored through the same stock rules as the windows.
namespace GoodsDemo {

struct Summary
{
    int categories = 0;
    int goods = 0;
    int registrations = 0;
    int issues = 0;
};

// Fills a database that has no goods and no goods category yet; otherwise changes nothing and returns zeros.
// The same `today` gives the same goods.
Summary fill(Database &db, QDate today);

} // namespace GoodsDemo
