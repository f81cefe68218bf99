/*
 * Fills an empty database with a seeded, random demo kindergarten: grades, classes, cycles, thirty
 * charge items and children with linked codes, discounts and attendance. It then writes receipts
 * and receipt lines for the months up to today. The payment amounts come from FeeRules applied to
 * in-memory copies of the same items and children, so the receipts agree with the stored rows. All
 * writing happens inside one transaction, with the paid-line running totals suspended until the
 * rows are in. writeSettings stores the settings these figures go with.
 */
#include "core/fees/DemoData.h"

#include "core/attendance/AttendanceDemo.h"
#include "core/vehicles/VehicleDemo.h"

#include "core/database/Database.h"
#include "core/database/PaidLineTotals.h"
#include "core/database/RowBatch.h"
#include "core/fees/FeeRules.h"
#include "core/shell/IniFile.h"
#include "core/shell/Pinyin.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

// One charge item to insert. The amount is in whole yuan and months lists month numbers separated
// by commas.
struct ItemDef
{
    const char *name;
    int amount;
    const char *cycle;
    const char *grade;
    const char *months; // empty: every month but July and August
    const char *remark;
};

// Thirty items coded 01..30 in this order.
const ItemDef itemDefs[] = {
    {"伙食费", 12, "月", "全部年级", "", "按缺勤退费"},
    {"伙食退费", 9, "月", "全部年级", "", "按缺勤退费"},
    {"小班保育费", 800, "月", "小班", "", "不退费"},
    {"中班保育费", 780, "月", "中班", "", "不退费"},
    {"大班保育费", 760, "月", "大班", "", "不退费"},
    {"伙食月费", 300, "月", "新生年级", "", "不退费"},
    {"新生保育费", 850, "月", "新生年级", "", "不退费"},
    {"书本费", 120, "学期", "全部年级", "3,9", "不退费"},
    {"教材费", 90, "学期", "全部年级", "3,9", "不退费"},
    {"活动费", 50, "学期", "全部年级", "3,9", "不退费"},
    {"校服费", 180, "学年", "全部年级", "9", "不退费"},
    {"保险费", 100, "学年", "全部年级", "9", "不退费"},
    {"床上用品费", 150, "次", "新生年级", "3,9", "不退费"},
    {"体检费", 60, "学年", "全部年级", "10", "不退费"},
    {"园车接送费", 150, "月", "全部年级", "", "不退费"},
    {"舞蹈班", 120, "月", "全部年级", "", "不退费"},
    {"美术班", 120, "月", "全部年级", "", "不退费"},
    {"英语班", 150, "月", "全部年级", "", "不退费"},
    {"珠心算", 100, "月", "大班", "", "不退费"},
    {"钢琴班", 200, "月", "全部年级", "", "不退费"},
    {"围棋班", 100, "月", "全部年级", "", "不退费"},
    {"跆拳道", 130, "月", "全部年级", "", "不退费"},
    {"午托费", 200, "月", "全部年级", "1,2,3,4,5,6,7,8,9,10,11,12", "不退费"},
    {"空调费", 30, "月", "全部年级", "6,7,8,9", "不退费"},
    {"取暖费", 40, "月", "全部年级", "1,2,3,11,12", "不退费"},
    {"毕业照", 80, "次", "大班", "6", "不退费"},
    {"春游费", 60, "次", "全部年级", "4", "不退费"},
    {"秋游费", 60, "次", "全部年级", "10", "不退费"},
    {"延时服务费", 150, "月", "全部年级", "", "不退费"},
    {"点心费", 80, "月", "全部年级", "", "不退费"},
};

// Codes by kind, for the links of each child.
const char *const childcareOfGrade[][2] = {{"小班", "03"}, {"中班", "04"}, {"大班", "05"}, {"新生年级", "07"}};
// Each of these is linked to a child with a 90 % chance.
const char *const termItems[] = {"08", "09", "10", "11", "12", "14"};
// Zero to three random draws from these; a draw that is already linked is skipped, so a child can
// get fewer.
const char *const optionalItems[] = {"15", "16", "17", "18", "20", "21", "22", "23", "29", "30"};

// A grade's index also counts the years above the youngest grade, which moves the enrolment and
// birth years back.
const char *const grades[] = {"小班", "中班", "大班"};
const char *const classDigits[] = {"一", "二", "三"};
// Working days per month (index m-1), written as the twelve entries of section qqts.
const int workingDays[12] = {22, 17, 21, 21, 20, 19, 22, 22, 21, 18, 21, 22};

const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹");
const QString givenChars = QStringLiteral("子梓浩宇欣怡涵晨思雨嘉一诗佳俊博文轩睿雅萱乐安沐然泽瑞琪彤");
// Split at '|' into eight streets, which matches the draw number(0, 7).
const QString streets = QStringLiteral("和平路|人民路|解放路|建设路|中山路|幸福街|文化路|新华路");

// Draws from one generator seeded once, so the same seed and the same calls give the same sequence
// of values.
class Generator
{
public:
    Generator(Database &db, quint32 seed)
        : m_db(db)
        , m_random(seed)
    {}

    // bounded's upper end is exclusive, hence highest + 1: number(1, 100) returns 1..100
    // inclusive.
    int number(int lowest, int highest) { return int(m_random.bounded(lowest, highest + 1)); }
    // number(1, 100) <= percent, so chance(5) is true for 5 of the 100 values.
    bool chance(int percent) { return number(1, 100) <= percent; }
    QChar pick(const QString &chars) { return chars.at(number(0, int(chars.size()) - 1)); }

    // A prepared statement reused for every row of a table.
    QSqlQuery prepare(const QString &sql)
    {
        QSqlQuery query(m_db.connection());
        // A failure throws DatabaseError, which leaves fill before its commit.
        if (!query.prepare(sql))
            throw DatabaseError(query.lastError().text());
        return query;
    }
    static void run(QSqlQuery &query, const QVariantList &values)
    {
        // Binds by position, so the values must come in the order of the placeholders.
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            throw DatabaseError(query.lastError().text());
    }

private:
    Database &m_db;
    QRandomGenerator m_random;
};

// One "是" or "否" per month. "3,9" marks only March and September; an empty text marks every month
// but July and August.
QStringList monthFlags(const char *months)
{
    const QStringList listed = QString::fromUtf8(months).split(u',', Qt::SkipEmptyParts);
    QStringList flags;
    for (int m = 1; m <= 12; ++m) {
        const bool charged = listed.isEmpty() ? (m != 7 && m != 8) : listed.contains(QString::number(m));
        flags << (charged ? QStringLiteral("是") : QStringLiteral("否"));
    }
    return flags;
}

} // namespace

namespace DemoData {

// Writes the INI values the demo data goes with; the twelve qqts entries come from workingDays.
void writeSettings(IniFile &ini)
{
    ini.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), true);
    ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), true);
    for (int m = 1; m <= 12; ++m)
        ini.writeInteger(QStringLiteral("qqts"), QString::number(m), workingDays[m - 1]);
    ini.writeInteger(QStringLiteral("byf"), QStringLiteral("type"), 1);
    ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values1"), 5);
    ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values2"), 15);
    ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values3"), 15);
    ini.writeInteger(QStringLiteral("byf"), QStringLiteral("je1"), 30);
    ini.writeInteger(QStringLiteral("byf"), QStringLiteral("byfbl"), 0);
    // Childcare and meals print on one receipt, the other fees on a second: the items use print groups 1 and 2.
    ini.writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), 2);
}

// Throws before writing anything when yeda already has any row.
Summary fill(Database &db, const FeeSettings &settings, const Pinyin &pinyin, int childCount, QDate today, int years,
             quint32 seed)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt() > 0)
        throw std::runtime_error("the database already has children");
    Summary summary;
    Generator g(db, seed);
    Transaction transaction(db);
    // Years of receipts are counted into the server's running totals once, at the end.
    PaidLineTotals::suspend(db);

    // Grades and classes; the new pupils' grade and class exist already.
    for (const char *grade : grades) {
        db.execute(QStringLiteral("INSERT INTO nj (njmc, bz) VALUES (?, '')"), {QString::fromUtf8(grade)});
        ++summary.grades;
        for (const char *digit : classDigits) {
            const QString className = QString::fromUtf8(grade).left(1) + QString::fromUtf8(digit) + u'班';
            db.execute(QStringLiteral("INSERT INTO bj (bjmc, njmc, bz) VALUES (?, ?, '')"),
                       {className, QString::fromUtf8(grade)});
            ++summary.classes;
        }
    }
    for (const char *cycle : {"月", "学期", "学年", "次"})
        db.execute(QStringLiteral("INSERT INTO sflx (sflx, bz) VALUES (?, '')"), {QString::fromUtf8(cycle)});

    QSqlQuery insertItem = g.prepare(QStringLiteral(
        "INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, bz, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, yybj, "
        "printwz) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const ItemDef &def : itemDefs) {
        ++summary.items;
        // The running count zero-padded to two digits (1 → "01"), so itemDefs order yields codes
        // 01..30, as used by the code lists above and by the copies built later.
        QVariantList values{QStringLiteral("%1").arg(summary.items, 2, 10, QLatin1Char('0')),
                            QString::fromUtf8(def.name), Money::fromYuan(def.amount).units(),
                            QString::fromUtf8(def.cycle), QString::fromUtf8(def.remark)};
        for (const QString &flag : monthFlags(def.months))
            values << flag;
        // Grade, then print group: the first seven items go in group 1, the rest in group 2,
        // matching print_zs 2.
        values << QString::fromUtf8(def.grade) << (summary.items <= 7 ? QStringLiteral("1") : QStringLiteral("2"));
        Generator::run(insertItem, values);
    }

    // Children.
    RowBatch insertChild(db, QStringLiteral("yeda"),
                         QStringLiteral("xh xm bm xb csny nj bj mq sj jtdz email rysj sfgl zkl isly a1 a2 a3 a4 a5 a6 "
                                        "a7 a8 a9 a10 a11 a12")
                             .split(u' '));
    // Per enrolment year, the last serial given; a child number is the year plus four digits, e.g.
    // the third child of 2023 is 20230003.
    QHash<int, int> serialOfYear;
    const double discounts[] = {9.5, 9, 8.5, 8, 5};
    QList<ChildFeeProfile> children;
    QList<bool> left;
    for (int i = 0; i < childCount; ++i) {
        ChildFeeProfile c;
        QString grade;
        int gradeIndex = 0;
        // 5 % are new pupils, enrolled this year between January and this month. The day is kept
        // within 1..28 so it exists in every month.
        if (g.chance(5)) {
            grade = QStringLiteral("新生年级");
            c.className = QStringLiteral("新生班级");
            c.enrolmentDate = QDate(today.year(), g.number(1, today.month()), g.number(1, 28));
        } else {
            gradeIndex = g.number(0, 2);
            grade = QString::fromUtf8(grades[gradeIndex]);
            c.className = grade.left(1) + QString::fromUtf8(classDigits[g.number(0, 2)]) + u'班';
            // The school year starts in September: in March 2025 it is 2024. A grade-2 child with
            // years 1 then enrols in September 2022.
            const int schoolYear = today.month() >= 9 ? today.year() : today.year() - 1;
            c.enrolmentDate = gradeIndex == 0 && g.chance(10)
                                  ? QDate(today.year(), g.number(1, today.month()), g.number(1, 28))
                                  : QDate(schoolYear - gradeIndex - (years - 1), 9, g.number(1, 5));
        }
        c.gradeName = grade;
        // When a year's serials reach 9999, the child is moved to 1 September of earlier years
        // until one has room, keeping numbers at four digits.
        while (serialOfYear.value(c.enrolmentDate.year()) >= 9999)
            c.enrolmentDate = QDate(c.enrolmentDate.year() - 1, 9, 1);
        const int year = c.enrolmentDate.year();
        c.childNumber = QString::number(year) + QStringLiteral("%1").arg(++serialOfYear[year], 4, 10, QLatin1Char('0'));
        const QChar surname = g.pick(surnames);
        c.childName = QString(surname) + g.pick(givenChars) + (g.chance(70) ? QString(g.pick(givenChars)) : QString());

        // Every child gets 01 and 02 plus its grade's childcare code; new pupils instead get
        // exactly 06, 07 and 13 before the optional codes.
        QStringList links{QStringLiteral("01"), QStringLiteral("02")};
        for (const auto &pair : childcareOfGrade) {
            if (grade == QString::fromUtf8(pair[0]))
                links << QString::fromUtf8(pair[1]);
        }
        if (grade == QStringLiteral("新生年级"))
            links = QStringList{QStringLiteral("06"), QStringLiteral("07"), QStringLiteral("13")};
        for (const char *code : termItems) {
            if (g.chance(90))
                links << QString::fromUtf8(code);
        }
        for (int extra = g.number(0, 3); extra > 0; --extra) {
            const QString code = QString::fromUtf8(optionalItems[g.number(0, int(std::size(optionalItems)) - 1)]);
            if (!links.contains(code))
                links << code;
        }
        if (g.chance(70))
            links << QStringLiteral("24") << QStringLiteral("25");
        if (g.chance(60))
            links << QStringLiteral("27") << QStringLiteral("28");
        // Index 2 is 大班, the only grade items 19 and 26 apply to.
        if (gradeIndex == 2)
            links << QStringLiteral("19") << QStringLiteral("26");
        c.linkedItemCodes = links.join(u',');
        // 12 % get one of the listed discounts in tenths; the rest get 0, meaning none.
        c.nurseryDiscount = g.chance(12) ? discounts[g.number(0, 4)] : 0;
        // Attendance is full days minus 0..3; 8 % of months are replaced by 0..5 days instead, and
        // the result is clamped at 0. Full days come from settings, not from workingDays.
        for (int m = 1; m <= 12; ++m) {
            const int full = settings.fullAttendanceDays(m);
            int present = full - g.number(0, 3);
            if (g.chance(8))
                present = g.number(0, 5);
            c.attendance[std::size_t(m - 1)] = qMax(0, present);
        }
        // Children who left (3 %) are stored with flag 1 and get no receipts below.
        const bool hasLeft = g.chance(3);
        const QString parent = QString(surname) + g.pick(givenChars) + g.pick(givenChars);
        // The order must match insertChild's column list; the birth year is 3 plus the grade index
        // years before the enrolment year.
        QVariantList values{
            c.childNumber,
            c.childName,
            pinyin.pinyinInitials(c.childName),
            g.chance(50) ? QStringLiteral("男") : QStringLiteral("女"),
            QDate(year - 3 - gradeIndex, g.number(1, 12), g.number(1, 28)).toString(Qt::ISODate),
            c.gradeName,
            c.className,
            parent,
            QStringLiteral("13%1").arg(g.number(100000000, 999999999)),
            QString(streets.split(u'|').at(g.number(0, 7)) + QStringLiteral("%1号").arg(g.number(1, 300))),
            g.chance(40) ? QStringLiteral("parent%1@example.com").arg(i + 1) : QString(),
            c.enrolmentDate.toString(Qt::ISODate),
            c.linkedItemCodes,
            c.nurseryDiscount,
            hasLeft ? 1 : 0};
        for (int figure : c.attendance)
            values << figure;
        insertChild.add(values);
        children.append(c);
        left.append(hasLeft);
        ++summary.children;
    }
    // Writes any batched children still pending before the card and vehicle demo data is added.
    insertChild.flush();
    AttendanceDemo::giveCards(db);
    VehicleDemo::addVehicles(db, today);

    // Payments of this year: most children pay each month, some are marked not charged, some pay part,
    // some nothing; this month so far only some have paid.
    QList<ChargeItem> items;
    // The same items rebuilt in memory with the same codes, amounts, grades and month flags, for
    // FeeRules to price the payments.
    for (int i = 0; i < summary.items; ++i) {
        const ItemDef &def = itemDefs[i];
        ChargeItem item;
        item.itemCode = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        item.itemName = QString::fromUtf8(def.name);
        item.itemAmount = Money::fromYuan(def.amount);
        item.chargeCycle = QString::fromUtf8(def.cycle);
        item.applicableGrade = QString::fromUtf8(def.grade);
        const QStringList flags = monthFlags(def.months);
        for (int m = 0; m < 12; ++m)
            item.months[std::size_t(m)] = flags.at(m);
        items.append(item);
    }
    RowBatch insertReceipt(db, QStringLiteral("jfjl"),
                           QStringLiteral("xh jfje jfsj jffs lsh ssje jfy jfm jmje jsf jssj djlb bz").split(u' '));
    RowBatch insertLine(db, QStringLiteral("jflsb"),
                        QStringLiteral("lsh jfxm jfje sfbm xh jfy jfm wz jflb").split(u' '));
    const QString notNull = QStringLiteral(""); // stored as '' (a null QString is bound as NULL)
    QHash<QString, int> serialOfPeriod;
    // Receipt number: yyyyMM of the payment day plus a five-digit serial per month, e.g. the
    // second of March 2025 is 20250300002.
    auto nextReceiptNumber = [&serialOfPeriod](QDate day) -> QString {
        const QString prefix = day.toString(QStringLiteral("yyyyMM"));
        return prefix + QStringLiteral("%1").arg(++serialOfPeriod[prefix], 5, 10, QLatin1Char('0'));
    };
    // One year: the months of this year up to this one, at most six; more years: every month since January.
    const QDate firstMonth =
        years > 1 ? QDate(today.year() - years + 1, 1, 1) : QDate(today.year(), qMax(1, today.month() - 5), 1);
    for (QDate firstDay = firstMonth; firstDay <= today; firstDay = firstDay.addMonths(1)) {
        const int month = firstDay.month();
        const bool thisMonth = firstDay.year() == today.year() && month == today.month();
        const QString yearText = QString::number(firstDay.year());
        for (int i = 0; i < children.size(); ++i) {
            const ChildFeeProfile &c = children.at(i);
            // Skips children who left or who enrol after the last day of this month.
            if (left.at(i) || c.enrolmentDate > firstDay.addMonths(1).addDays(-1))
                continue;
            // One draw decides each past month: 1..80 full payment, 81..85 partial, 86..90 a
            // not-charged marker, 91..100 nothing. In the current month 1..40 pay and the rest
            // have not paid yet.
            const int roll = g.number(1, 100);
            // Drawn even for children who then pay nothing. Past months are paid on day 1..10, the
            // current month on any day up to today.
            const QDate paidOn(firstDay.year(), month, g.number(1, thisMonth ? today.day() : 10));
            if (thisMonth ? roll > 40 : roll > 90)
                continue; // not paid (yet)
            // Taken before the zero-due check below, so a serial may go unused.
            const QString receiptNumber = nextReceiptNumber(paidOn);
            if (!thisMonth && roll > 85) {
                // A marker row with no amounts, type "0", and a remark carrying 本月不收费.
                insertReceipt.add({c.childNumber, QVariant(), QVariant(), QString(), receiptNumber, QVariant(),
                                   yearText, QString::number(month), QVariant(), QString(), QVariant(),
                                   QStringLiteral("0"), QStringLiteral("admin设置该幼儿本月不收费")});
                ++summary.markers;
                continue;
            }
            // Priced with nothing paid yet, for the month of firstDay.
            FeeSheet sheet = FeeRules::calculateFees(items, c, settings, {}, firstDay);
            if (!thisMonth && roll > 80) {
                // A partial payment: the last ticked line is left for later.
                for (qsizetype l = sheet.lines.size() - 1; l >= 0; --l) {
                    if (sheet.lines[l].ticked) {
                        sheet.lines[l].ticked = false;
                        break;
                    }
                }
                sheet.totals = FeeRules::sumTicked(sheet.lines);
            }
            if (sheet.totals.due.isZero())
                continue;
            // Past months are stored as settled, with a settle time of 17:30 on the payment day;
            // current-month receipts are stored unsettled, with no time.
            const bool settled = !thisMonth;
            insertReceipt.add(
                {c.childNumber, sheet.totals.due.units(), paidOn.toString(Qt::ISODate),
                 g.chance(70) ? QStringLiteral("现金") : QStringLiteral("刷卡"), receiptNumber,
                 sheet.totals.due.units(), yearText, QString::number(month), sheet.totals.reduction.units(),
                 settled ? QStringLiteral("是") : QStringLiteral("否"),
                 settled ? QVariant(QString(paidOn.toString(Qt::ISODate) + QStringLiteral(" 17:30:00"))) : QVariant(),
                 QStringLiteral("1"), QString()});
            ++summary.receipts;
            for (const FeeLine &line : sheet.lines) {
                if (!line.ticked)
                    continue;
                // Each ticked line's amount text is parsed back to Money; text that does not parse
                // is stored as 0.
                insertLine.add({receiptNumber, line.name, Money::parse(line.amount).value_or(Money()).units(),
                                line.code, c.childNumber, yearText, QString::number(month), notNull, notNull});
                ++summary.lines;
            }
        }
    }
    insertReceipt.flush();
    insertLine.flush();
    // Runs once all receipts and lines are written and before the commit; analyze follows after
    // the commit.
    PaidLineTotals::ensureKept(db);
    transaction.commit();
    db.analyze();
    return summary;
}

} // namespace DemoData
