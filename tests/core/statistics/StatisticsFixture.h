#pragma once

#include "core/base/Clock.h"
#include "core/base/Money.h"
#include "core/database/Database.h"

#include "core/TestHome.h"

#include <QDate>

#include <optional>

// A small kindergarten for the statistics: grades 小班 and 中班 (after the new pupils' grade), one class each,
// the items 保育费 (01) and 伙食费 (02), and receipts written straight into the tables as the fee window and
// the temporary receipts store them.
struct Kindergarten
{
    struct Line
    {
        QString code; // "lssj" for a temporary receipt's line
        QString name;
        Money amount;
    };

    TestHome home;
    FixedClock clock{QDateTime(QDate(2024, 5, 20), QTime(17, 30, 0))};

    Kindergarten()
    {
        Database &db = home.db();
        for (const char *grade : {"小班", "中班"})
            db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {QString::fromUtf8(grade)});
        db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班'), ('中一班', '中班')"));
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje) VALUES ('01', '保育费', 8000000), "
                                  "('02', '伙食费', 3000000)"));
    }

    Database &db() { return home.db(); }

    void child(const QString &childNumber, const QString &childName, const QString &grade, const QString &className,
               bool left = false, QVariant may = {})
    {
        db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly, a5) VALUES (?, ?, ?, ?, ?, ?)"),
                     {childNumber, childName, grade, className, left ? 1 : 0, may});
    }

    // A receipt of kind `djlb` paid on `date` for the month of that date; the amount due is the sum of the
    // lines, the amount received the same unless given.
    void receipt(const QString &receiptNumber, const QString &childNumber, QDate date, const QList<Line> &lines,
                 const QString &method = QStringLiteral("现金"), const QString &receiptKind = QStringLiteral("1"),
                 std::optional<Money> received = std::nullopt, const QString &reference = {})
    {
        Money due;
        for (const Line &line : lines)
            due += line.amount;
        const QString billingYear = QString::number(date.year());
        const QString billingMonth = QString::number(date.month());
        db().execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfje, ssje, jmje, jfsj, jffs, jfy, jfm, jsf, djlb, bz, "
                                    "jydh) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, '否', ?, '', ?)"),
                     {childNumber, receiptNumber, due.units(), received.value_or(due).units(),
                      date.toString(Qt::ISODate), method, billingYear, billingMonth, receiptKind, reference});
        for (const Line &line : lines)
            db().execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm, jflb) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                         {receiptNumber, line.name, line.amount.units(), line.code, childNumber, billingYear,
                          billingMonth, receiptKind == QStringLiteral("2") ? QStringLiteral("1") : QString()});
    }

    // A "本月不收费" marker: no date, no amount, no lines.
    void marker(const QString &receiptNumber, const QString &childNumber)
    {
        db().execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfy, jfm, bz, djlb) "
                                    "VALUES (?, ?, '2024', '5', 'admin设置该幼儿本月不收费', '0')"),
                     {childNumber, receiptNumber});
    }

    // 王小明 (小班, 小一班) and 李红 (中班, 中一班); receipts of 19 May (800 cash), 20 May (434.5 by card and a
    // temporary receipt of 120 in cash) and 8 January (700).
    void fillOffice()
    {
        child(QStringLiteral("20240001"), QStringLiteral("王小明"), QStringLiteral("小班"), QStringLiteral("小一班"));
        child(QStringLiteral("20240002"), QStringLiteral("李红"), QStringLiteral("中班"), QStringLiteral("中一班"));
        receipt(QStringLiteral("20240500001"), QStringLiteral("20240001"), QDate(2024, 5, 19), {care(800)});
        receipt(QStringLiteral("20240500002"), QStringLiteral("20240001"), QDate(2024, 5, 20),
                {care(400), meals(*Money::parse(u"34.5"))}, QStringLiteral("刷卡"));
        receipt(QStringLiteral("20240500003"), QStringLiteral("20240002"), QDate(2024, 5, 20),
                {extra(QStringLiteral("园服"), Money::fromYuan(120))}, QStringLiteral("现金"), QStringLiteral("2"));
        receipt(QStringLiteral("20240100001"), QStringLiteral("20240002"), QDate(2024, 1, 8), {care(700)});
    }

    static Line care(qint64 yuan) { return {QStringLiteral("01"), QStringLiteral("保育费"), Money::fromYuan(yuan)}; }
    static Line meals(Money amount) { return {QStringLiteral("02"), QStringLiteral("伙食费"), amount}; }
    static Line extra(const QString &name, Money amount) { return {QStringLiteral("lssj"), name, amount}; }
};
