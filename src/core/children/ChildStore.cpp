/*
 * Reads and writes the child register table yeda and the lookup tables for grades (nj), classes
 * (bj), ethnic groups (mzb) and charge items (sfxm) through Database. The list queries share one
 * 22-column SELECT prefix whose column order matches listFields(), and each of them keeps only
 * rows with isly=0. Writes take their bound values from fieldValues(), whose order must match the
 * column lists of both the INSERT in insert() and the UPDATE in update(). Changes to one numbered
 * child go through changeOne(), which counts the rows holding that number in the same transaction.
 * add() takes a fresh number inside its own retried transaction.
 */
#include "core/children/ChildStore.h"

#include "core/base/Money.h"
#include "core/database/Database.h"
#include "core/shell/SearchText.h"
#include "core/shell/SerialNumbers.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The prefix ends with WHERE, so each caller appends its own condition. Its 22 columns come back
// in the order of listFields(), which lets list() and listRow() copy them by index.
const QString listSelect =
    QStringLiteral("SELECT xh, xm, yesfzh, csny, xb, mz, jg, dzf, jkdaf, ybf, rysj, bj, mq, jzsfzh, jzgzdw, sj, jtdz, "
                   "email, kqcode, zkl, bydh, bydh1 FROM yeda WHERE ");

// A missing field or a NULL value comes out as an empty text.
QString text(const QSqlRecord &record, const char *field)
{
    return record.value(QLatin1String(field)).toString();
}

// Texts are stored as typed; an empty one is '' rather than NULL.
QVariant stored(const QString &value)
{
    // A default-constructed QString is null and would bind as SQL NULL, so it is swapped for an
    // empty, non-null text.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Returns 24 values: the 23 texts in this order, then the discount. insert() puts xh in front and
// update() puts xh at the end, so this order must stay in step with the column order of both
// statements.
QVariantList fieldValues(const ChildRecord &c)
{
    QVariantList values;
    for (const QString *field : {&c.childName,
                                 &c.sex,
                                 &c.birthDate,
                                 &c.gradeName,
                                 &c.className,
                                 &c.parentName,
                                 &c.phone,
                                 &c.address,
                                 &c.email,
                                 &c.remark1,
                                 &c.remark2,
                                 &c.enrolmentDate,
                                 &c.initials,
                                 &c.linkedItemCodes,
                                 &c.cardNumber,
                                 &c.identityNumber,
                                 &c.ethnicGroup,
                                 &c.nativePlace,
                                 &c.insured,
                                 &c.onlyChild,
                                 &c.parentIdentityNumber,
                                 &c.parentEmployer,
                                 &c.healthRecordKept})
        values << stored(*field);
    values << c.nurseryDiscount;
    return values;
}

} // namespace

ChildStore::ChildStore(Database &db)
    : m_db(db)
{}

QStringList ChildStore::listFields()
{
    return {QStringLiteral("学号"),         QStringLiteral("姓名"),         QStringLiteral("幼儿身份证号"),
            QStringLiteral("出生年月"),     QStringLiteral("性别"),         QStringLiteral("民族"),
            QStringLiteral("籍贯"),         QStringLiteral("是否独生子女"), QStringLiteral("健康档案是否在园"),
            QStringLiteral("是否参加医保"), QStringLiteral("入园时间"),     QStringLiteral("班级"),
            QStringLiteral("家长"),         QStringLiteral("家长身份证号"), QStringLiteral("家长工作单位"),
            QStringLiteral("联系电话"),     QStringLiteral("家庭地址"),     QStringLiteral("邮箱"),
            QStringLiteral("考勤卡片ID"),   QStringLiteral("保育费折扣"),   QStringLiteral("备注1"),
            QStringLiteral("备注2")};
}

QStringList ChildStore::listHeadings()
{
    QStringList headings = listFields();
    headings.prepend(QStringLiteral("序号"));
    // Because "序号" is put in front, every field moves up one index. Index 19 is listFields'
    // "考勤卡片ID", and 21 and 22 are "备注1" and "备注2"; the grid gives these three their own titles.
    headings[19] = QStringLiteral("考勤卡版ID");
    headings[21] = QStringLiteral("备注一");
    headings[22] = QStringLiteral("备注二");
    return headings;
}

// Builds one WHERE condition and its bound values for each filter, then copies every column of
// each row as text in listSelect order; rows come in id order.
QList<QStringList> ChildStore::list(const Selection &selection)
{
    const QString &value = selection.text;
    QString condition;
    QVariantList values;
    switch (selection.filter) {
    case Filter::All:
        condition = QStringLiteral("isly=0");
        break;
    case Filter::Grade:
        condition = QStringLiteral("nj=? AND isly=0");
        values = {value};
        break;
    case Filter::Class:
        condition = QStringLiteral("nj=? AND bj=? AND isly=0");
        // Values bind in placeholder order: the grade first for nj, then the class name held in
        // text for bj.
        values = {selection.grade, value};
        break;
    case Filter::Name:
        condition = QStringLiteral("xm=? AND isly=0");
        values = {value};
        break;
    case Filter::Search: {
        // A text of nothing but control characters names no child.
        const QString text = SearchText::cleaned(value);
        // A text that was empty to begin with is not caught here and goes on to the query.
        if (text.isEmpty() && !value.isEmpty())
            return {};
        // Typed initials match in any case.
        condition = u"(bm " + m_db.like() + u" ? ESCAPE '\\' OR xm " + m_db.like() + u" ? ESCAPE '\\') AND isly=0";
        // The same pattern binds to both placeholders, first for bm and then for xm.
        values = {SearchText::containsPattern(text), SearchText::containsPattern(text)};
        break;
    }
    }
    QList<QStringList> rows;
    m_db.forEach(listSelect + condition + QStringLiteral(" ORDER BY id"), values, [&rows](const QSqlRecord &record) {
        QStringList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << record.value(i).toString();
        rows << row;
    });
    return rows;
}

// Same columns as a list row, but only for a current child holding that number.
std::optional<QStringList> ChildStore::listRow(const QString &childNumber)
{
    const std::optional<QSqlRecord> record =
        m_db.selectOne(listSelect + QStringLiteral("xh=? AND isly=0 ORDER BY id"), {childNumber});
    if (!record)
        return std::nullopt;
    QStringList row;
    row.reserve(record->count());
    for (int i = 0; i < record->count(); ++i)
        row << record->value(i).toString();
    return row;
}

// Builds the tree in three passes. First children are grouped by (grade, class); then classes are
// taken from bj in table order, with repeats dropped by classes(); then grades are taken from nj
// by rowid. A child whose pair is not in bj, or a class whose grade is not in nj, does not appear;
// a class with no children gets an empty list.
QList<ChildStore::TreeGrade> ChildStore::tree()
{
    // A child is filed under the class of its own grade: two grades may each have a class of the same name.
    QHash<std::pair<QString, QString>, QList<TreeChild>> byClass;
    m_db.forEach(QStringLiteral("SELECT xm, xb, nj, bj FROM yeda WHERE isly=0 ORDER BY id"), {},
                 [&byClass](const QSqlRecord &row) {
                     // boy is true only for "男"; any other stored value counts as a girl, the same
                     // way ChildRules::sexOf reads it.
                     byClass[{text(row, "nj"), text(row, "bj")}].append(
                         {text(row, "xm"), text(row, "xb") == QStringLiteral("男")});
                 });
    QHash<QString, QList<TreeClass>> classesByGrade;
    for (const SchoolClass &klass : classes())
        classesByGrade[klass.grade].append({klass.name, byClass.value({klass.grade, klass.name})});
    QList<TreeGrade> grades;
    m_db.forEach(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid"), {}, [&](const QSqlRecord &row) {
        const QString grade = text(row, "njmc");
        grades.append({grade, classesByGrade.value(grade)});
    });
    return grades;
}

// Unlike list() with Filter::Search, a text that cleans to nothing is not refused here; it goes on
// as the pattern of an empty text.
QList<ChildStore::FoundChild> ChildStore::findChildren(const QString &text)
{
    QList<FoundChild> found;
    const QString pattern = SearchText::containsPattern(SearchText::cleaned(text));
    m_db.forEachRow(u"SELECT xm, xb, xh, nj, bj FROM yeda WHERE isly=0 AND (xm " + m_db.like() +
                        u" ? ESCAPE '\\' OR bm " + m_db.like() + u" ? ESCAPE '\\') ORDER BY id",
                    {pattern, pattern}, [&found](const QSqlQuery &q) {
                        // Columns are read by position, so the SELECT order xm, xb, xh, nj, bj
                        // must match the field order of FoundChild.
                        found.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                      q.value(3).toString(), q.value(4).toString()});
                    });
    return found;
}

bool ChildStore::changeOne(const QString &sql, const QVariantList &values, const QString &childNumber)
{
    // The change touches every row of the number; only a number held by exactly one child counts as done (the
    // rows are counted inside the same unit, as both engines can).
    Transaction transaction(m_db);
    m_db.execute(sql, values);
    // The count has no isly filter, so a child who left but shares the number also makes it false.
    // The change is committed whatever the count is; the bool only reports it.
    const bool one = m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda WHERE xh=?"), {childNumber}).toInt() == 1;
    transaction.commit();
    return one;
}

bool ChildStore::remove(const QString &childNumber)
{
    // No row is deleted; the child drops out of every list here because they all filter on isly=0.
    return changeOne(QStringLiteral("UPDATE yeda SET isly=1 WHERE xh=?"), {childNumber}, childNumber);
}

QString ChildStore::nextNumber(const Clock &clock)
{
    return nextChildNumber(m_db, clock);
}

std::optional<ChildRecord> ChildStore::find(const QString &childNumber)
{
    // LIMIT 2 is enough to tell exactly one row from several. Zero or two rows mean not found.
    // There is no isly filter, so children who left are found too.
    const QList<QSqlRecord> rows = m_db.select(QStringLiteral("SELECT * FROM yeda WHERE xh=? LIMIT 2"), {childNumber});
    if (rows.size() != 1)
        return std::nullopt;
    const QSqlRecord &r = rows.first();
    ChildRecord c;
    c.childNumber = text(r, "xh");
    c.childName = text(r, "xm");
    c.initials = text(r, "bm");
    c.sex = text(r, "xb");
    c.birthDate = text(r, "csny");
    c.gradeName = text(r, "nj");
    c.className = text(r, "bj");
    c.parentName = text(r, "mq");
    c.phone = text(r, "sj");
    c.address = text(r, "jtdz");
    c.email = text(r, "email");
    c.remark1 = text(r, "bydh");
    c.remark2 = text(r, "bydh1");
    c.enrolmentDate = text(r, "rysj");
    c.linkedItemCodes = text(r, "sfgl");
    c.cardNumber = text(r, "kqcode");
    c.identityNumber = text(r, "yesfzh");
    c.ethnicGroup = text(r, "mz");
    c.nativePlace = text(r, "jg");
    c.insured = text(r, "ybf");
    c.onlyChild = text(r, "dzf");
    c.parentIdentityNumber = text(r, "jzsfzh");
    c.parentEmployer = text(r, "jzgzdw");
    c.healthRecordKept = text(r, "jkdaf");
    // A NULL discount reads as 0 and a NULL photo as an empty byte array.
    c.nurseryDiscount = r.value(QStringLiteral("zkl")).toDouble();
    c.photo = r.value(QStringLiteral("zp")).toByteArray();
    return c;
}

bool ChildStore::insert(const ChildRecord &child)
{
    QVariantList values = fieldValues(child);
    // xh goes first to match the INSERT's column list; zp is not among the columns written.
    values.prepend(stored(child.childNumber));
    return m_db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, xb, csny, nj, bj, mq, sj, jtdz, email, bydh, "
                                       "bydh1, rysj, bm, sfgl, kqcode, yesfzh, mz, jg, ybf, dzf, jzsfzh, jzgzdw, "
                                       "jkdaf, zkl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                       "?, ?, ?, ?, ?, ?, ?)"),
                        values);
}

// The number is read and the row inserted inside one transaction, and the lambda works out the
// number again on each run, so a repeated unit never reuses a number read in a failed attempt.
QString ChildStore::add(ChildRecord child, const Clock &clock)
{
    // A unit the server gave up for another desk's runs again with a fresh number.
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        child.childNumber = nextChildNumber(m_db, clock);
        insert(child);
        transaction.commit();
        return child.childNumber;
    });
}

bool ChildStore::update(const ChildRecord &child)
{
    QVariantList values = fieldValues(child);
    // xh goes last for WHERE xh=?; the 24 values before it line up with the 24 SET placeholders.
    values << child.childNumber;
    return changeOne(QStringLiteral("UPDATE yeda SET xm=?, xb=?, csny=?, nj=?, bj=?, mq=?, sj=?, jtdz=?, email=?, "
                                    "bydh=?, bydh1=?, rysj=?, bm=?, sfgl=?, kqcode=?, yesfzh=?, mz=?, jg=?, ybf=?, "
                                    "dzf=?, jzsfzh=?, jzgzdw=?, jkdaf=?, zkl=? WHERE xh=?"),
                     values, child.childNumber);
}

bool ChildStore::savePhoto(const QString &childNumber, const QByteArray &jpeg)
{
    // Refuses unless exactly one row, current or left, holds the number; the check and the update
    // are separate statements.
    if (m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda WHERE xh=?"), {childNumber}).toInt() != 1)
        return false;
    return m_db.execute(QStringLiteral("UPDATE yeda SET zp=? WHERE xh=?"), {jpeg, childNumber});
}

QStringList ChildStore::gradeNames()
{
    QStringList names;
    m_db.forEach(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid"), {},
                 [&names](const QSqlRecord &row) { names << row.value(0).toString(); });
    return names;
}

QStringList ChildStore::classNames(const QString &grade)
{
    QStringList names;
    m_db.forEach(QStringLiteral("SELECT bjmc FROM bj WHERE njmc=? ORDER BY rowid"), {grade},
                 [&names](const QSqlRecord &row) { names << row.value(0).toString(); });
    return names;
}

QList<SchoolClass> ChildStore::classes(const QString &grade)
{
    QList<SchoolClass> classes;
    // A class listed twice in bj with the same grade and name is kept once, at its first position;
    // each row is checked against the list gathered so far.
    const auto collect = [&classes](const QSqlRecord &row) {
        const SchoolClass klass{text(row, "njmc"), text(row, "bjmc")};
        if (!classes.contains(klass))
            classes.append(klass);
    };
    if (grade.isEmpty())
        m_db.forEach(QStringLiteral("SELECT njmc, bjmc FROM bj ORDER BY rowid"), {}, collect);
    else
        m_db.forEach(QStringLiteral("SELECT njmc, bjmc FROM bj WHERE njmc=? ORDER BY rowid"), {grade}, collect);
    return classes;
}

QStringList ChildStore::ethnicGroups()
{
    QStringList names;
    m_db.forEach(QStringLiteral("SELECT mzmc FROM mzb ORDER BY rowid"), {},
                 [&names](const QSqlRecord &row) { names << row.value(0).toString(); });
    return names;
}

QList<ChildStore::ChargeItem> ChildStore::chargeItemsFor(const QString &grade)
{
    // Binds the grade once; items marked "全部年级" come along with them, all in ID order.
    return chargeItems(QStringLiteral("SELECT sfbm, sfxm, sfje, sflx, bz FROM sfxm WHERE yybj=? OR yybj='全部年级' "
                                      "ORDER BY ID"),
                       {grade});
}

QList<ChildStore::ChargeItem> ChildStore::allChargeItems()
{
    return chargeItems(QStringLiteral("SELECT sfbm, sfxm, sfje, sflx, bz FROM sfxm ORDER BY ID"), {});
}

QList<ChildStore::ChargeItem> ChildStore::chargeItems(const QString &sql, const QVariantList &values)
{
    QList<ChargeItem> items;
    m_db.forEach(sql, values, [&items](const QSqlRecord &row) {
        // A NULL amount gives an empty text rather than zero; otherwise the stored integer is read
        // as Money units and formatted by Money.
        const QVariant amount = row.value(QStringLiteral("sfje"));
        items.append({text(row, "sfbm"), text(row, "sfxm"),
                      amount.isNull() ? QString() : Money::fromUnits(amount.toLongLong()).toString(), text(row, "sflx"),
                      text(row, "bz")});
    });
    return items;
}
