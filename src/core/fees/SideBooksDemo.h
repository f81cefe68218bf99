#pragma once

#include <QDate>

class Database;
class Pinyin;

// The demo kindergarten's temporary receipts and deposits: the first child of each class pays a deposit (the
// first of them has it refunded) and uniforms, bedding and books on a temporary receipt of this month.
namespace SideBooksDemo {

struct Summary
{
    int temporaryReceipts = 0;
    int deposits = 0;
};

// Adds them to a filled demo kindergarten, dated up to `today`.
Summary fill(Database &db, const Pinyin &pinyin, QDate today);

} // namespace SideBooksDemo
