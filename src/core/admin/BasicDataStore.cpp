/*
 * Loads, checks and rewrites the four basic-data tables as sheets of text rows, and decides what
 * deleting one sheet row means. load turns a table into texts in the column order of headings,
 * with charge amounts read from stored integer units. save checks every charge-item row before
 * touching the table, then, under one named lock and one transaction, deletes the whole table and
 * reinserts the kept rows. remove asks `yeda` about children who have not left (isly=0): grades
 * and classes are deleted at once when none depend on them, while cycles and charge items only
 * leave the sheet and disappear from the table at the next save.
 */
#include "core/admin/BasicDataStore.h"

#include "core/base/Money.h"
#include "core/database/Database.h"
#include "core/fees/OpeningBalance.h"
#include "core/shell/SearchText.h"

#include <QSqlRecord>

namespace {

// infoCaption heads the success message and the refusals to delete grades or classes;
// noticeCaption heads the charge-item checks and the refusal to delete a linked charge item.
const QString infoCaption = QStringLiteral("信息提示");
const QString noticeCaption = QStringLiteral("操作提示");

// A cell's text as typed; a missing or empty cell is stored as '' rather than NULL.
QString cell(const QStringList &row, int column)
{
    // QStringList::value gives a null QString past the end of a short row; it becomes a non-null
    // empty string so the bound value is '' and never NULL.
    const QString value = row.value(column);
    return value.isNull() ? QStringLiteral("") : value;
}

// The charge-item sheet lists code, name, amount, cycle, remark, the twelve months, grade, print group.
enum ChargeColumn {
    // Sheet column indexes of a charge-item row; the months take FirstMonth + 0..11, that is
    // columns 5 to 16, so Grade follows at 17 and PrintGroup at 18 (ChargeItemColumns is 19).
    Code = 0,
    Name = 1,
    Amount = 2,
    Cycle = 3,
    Remark = 4,
    FirstMonth = 5,
    Grade = 17,
    PrintGroup = 18
};

} // namespace

BasicDataStore::BasicDataStore(Database &db)
    : m_db(db)
{}

// Each list's headings match, one to one, the columns that load selects for it: 2, 3, 2 and 19
// texts.
QStringList BasicDataStore::headings(List list)
{
    switch (list) {
    case List::Grades:
        return {QStringLiteral("年    级"), QStringLiteral("备    注")};
    case List::Classes:
        return {QStringLiteral("年    级"), QStringLiteral("班    级"), QStringLiteral("备    注")};
    case List::Cycles:
        return {QStringLiteral("收费周期"), QStringLiteral("备    注")};
    case List::ChargeItems:
        return {QStringLiteral("收费编码"), QStringLiteral("收费项目"),  QStringLiteral("收费金额"),
                QStringLiteral("收费周期"), QStringLiteral("备     注"), QStringLiteral("一月"),
                QStringLiteral("二月"),     QStringLiteral("三月"),      QStringLiteral("四月"),
                QStringLiteral("五月"),     QStringLiteral("六月"),      QStringLiteral("七月"),
                QStringLiteral("八月"),     QStringLiteral("九月"),      QStringLiteral("十月"),
                QStringLiteral("十一月"),   QStringLiteral("十二月"),    QStringLiteral("适用年级"),
                QStringLiteral("打印组别")};
    }
    // Reached only for a List value outside the four enumerators.
    return {};
}

QString BasicDataStore::statusText(List list)
{
    switch (list) {
    case List::Grades:
        return QStringLiteral("当前操作：年级设置");
    case List::Classes:
        return QStringLiteral("当前操作：班设置");
    case List::Cycles:
        return QStringLiteral("当前操作：收费类型设置");
    case List::ChargeItems:
        return QStringLiteral("当前操作：收费项目设置");
    }
    return {};
}

QList<QStringList> BasicDataStore::load(List list)
{
    QString sql;
    switch (list) {
    case List::Grades:
        // Grades, classes and cycles come back in rowid order, which is the order save inserted
        // them; charge items are ordered by ID.
        sql = QStringLiteral("SELECT njmc, bz FROM nj ORDER BY rowid");
        break;
    case List::Classes:
        sql = QStringLiteral("SELECT njmc, bjmc, bz FROM bj ORDER BY rowid");
        break;
    case List::Cycles:
        sql = QStringLiteral("SELECT sflx, bz FROM sflx ORDER BY rowid");
        break;
    case List::ChargeItems:
        sql = QStringLiteral("SELECT sfbm, sfxm, sfje, sflx, bz, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, "
                             "yybj, printwz FROM sfxm ORDER BY ID");
        break;
    }
    QList<QStringList> rows;
    m_db.forEach(sql, {}, [&](const QSqlRecord &record) {
        QStringList row;
        for (int i = 0; i < record.count(); ++i) {
            const QVariant value = record.value(i);
            // Only the charge-item amount column is converted from integer units to Money text; a
            // NULL amount falls through to toString and shows as empty text.
            if (list == List::ChargeItems && i == Amount && !value.isNull())
                row << Money::fromUnits(value.toLongLong()).toString();
            else
                row << value.toString();
        }
        rows << row;
    });
    return rows;
}

BasicDataStore::Outcome BasicDataStore::save(List list, const QList<QStringList> &rows)
{
    // Rows with a blank first cell are not part of the list.
    QList<int> kept;
    // A first cell of blanks only counts as blank. `kept` keeps sheet indexes, so the messages
    // below can name row i+1 of the sheet as the user sees it.
    for (int i = 0; i < rows.size(); ++i) {
        if (!cell(rows.at(i), 0).trimmed().isEmpty())
            kept << i;
    }

    // Everything that would make a row unstorable is found before the table is touched.
    QList<qint64> amounts(rows.size());
    if (list == List::ChargeItems) {
        for (int i : kept) {
            const QStringList &row = rows.at(i);
            const QString code = cell(row, Code);
            // The code is measured untrimmed, so leading or trailing blanks count towards the ten
            // characters.
            if (code.size() > ChargeCodeLimit) {
                return {false, noticeCaption,
                        QStringLiteral("第%1行的收费编码“%2”超过%3个字符，请修改后再保存。")
                            .arg(i + 1)
                            .arg(code)
                            .arg(ChargeCodeLimit)};
            }
            // The codes of temporary-receipt lines and of arrears brought forward belong to no item.
            for (const QString &reserved : {QStringLiteral("lssj"), OpeningBalance::itemCode()}) {
                // Trimmed and case-insensitive, so " LSSJ " is refused like "lssj".
                if (code.trimmed().compare(reserved, Qt::CaseInsensitive) == 0)
                    return {false, noticeCaption,
                            QStringLiteral("第%1行的收费编码“%2”为系统保留编码，请换一个编码后再保存。")
                                .arg(i + 1)
                                .arg(code)};
            }
            const QString amountText = cell(row, Amount).trimmed();
            // An empty amount is accepted as a default-constructed Money; any other text must
            // parse, or the save stops here.
            const std::optional<Money> amount = amountText.isEmpty() ? Money() : Money::parse(amountText);
            if (!amount) {
                return {false, noticeCaption,
                        QStringLiteral("第%1行的收费金额“%2”不是有效的金额，请修改后再保存。")
                            .arg(i + 1)
                            .arg(cell(row, Amount))};
            }
            amounts[i] = amount->units();
        }
    }

    try {
        // A DatabaseError thrown before commit() leaves the transaction uncommitted, so the DELETE
        // and any inserts already done are undone together.
        Transaction transaction(m_db);
        // A list is replaced whole: a second desk saving at the same moment waits and replaces it after this one.
        m_db.lockUntilCommit(QStringLiteral("tevanu-basic-data"));
        switch (list) {
        case List::Grades:
            m_db.execute(QStringLiteral("DELETE FROM nj"));
            for (int i : kept)
                m_db.execute(QStringLiteral("INSERT INTO nj (njmc, bz) VALUES (?, ?)"),
                             {cell(rows.at(i), 0), cell(rows.at(i), 1)});
            break;
        case List::Classes:
            m_db.execute(QStringLiteral("DELETE FROM bj"));
            for (int i : kept)
                m_db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc, bz) VALUES (?, ?, ?)"),
                             {cell(rows.at(i), 0), cell(rows.at(i), 1), cell(rows.at(i), 2)});
            break;
        case List::Cycles:
            m_db.execute(QStringLiteral("DELETE FROM sflx"));
            for (int i : kept)
                m_db.execute(QStringLiteral("INSERT INTO sflx (sflx, bz) VALUES (?, ?)"),
                             {cell(rows.at(i), 0), cell(rows.at(i), 1)});
            break;
        case List::ChargeItems:
            m_db.execute(QStringLiteral("DELETE FROM sfxm"));
            for (int i : kept) {
                const QStringList &row = rows.at(i);
                // The values follow the INSERT's column list, not the sheet's order: name, cycle,
                // amount in units, remark, the twelve months, grade, code, print group.
                QVariantList values{cell(row, Name), cell(row, Cycle), amounts.at(i), cell(row, Remark)};
                for (int month = 0; month < 12; ++month)
                    values << cell(row, FirstMonth + month);
                values << cell(row, Grade) << cell(row, Code) << cell(row, PrintGroup);
                m_db.execute(QStringLiteral("INSERT INTO sfxm (sfxm, sflx, sfje, bz, a1, a2, a3, a4, a5, a6, a7, "
                                            "a8, a9, a10, a11, a12, yybj, sfbm, printwz) "
                                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             values);
            }
            break;
        }
        transaction.commit();
    } catch (const DatabaseError &error) {
        // The checks above have already passed, so this error comes from the database, and its
        // text goes to the user as it is.
        return {false, QStringLiteral("错误"), error.text()};
    }
    return {true, infoCaption, QStringLiteral("保存成功！")};
}

BasicDataStore::Removal BasicDataStore::remove(List list, const QStringList &row)
{
    using Kind = Removal::Kind;
    switch (list) {
    case List::Grades: {
        const QString grade = cell(row, 0);
        // Only children still in the school (isly=0) block deleting a grade; leavers of that grade
        // do not.
        const int children =
            m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda WHERE nj=? AND isly=0"), {grade}).toInt();
        if (children > 0)
            return {Kind::Refused, infoCaption, grade + QStringLiteral("下还有班级信息，不能删除该年级。")};
        m_db.execute(QStringLiteral("DELETE FROM nj WHERE njmc=?"), {grade});
        return {Kind::DeletedAtOnce, {}, {}};
    }
    case List::Classes: {
        // A class is its grade and its name: another grade's class of the same name stays.
        const QString grade = cell(row, 0);
        const QString klass = cell(row, 1);
        const int children =
            m_db.scalar(QStringLiteral("SELECT count(*) FROM yeda WHERE nj=? AND bj=? AND isly=0"), {grade, klass})
                .toInt();
        if (children > 0) {
            return {Kind::Refused, infoCaption,
                    klass + QStringLiteral("下还有") + QString::number(children) +
                        QStringLiteral("名幼儿信息，不能删除该班级。")};
        }
        // Both keys are needed, or a class of the same name in another grade would go too.
        m_db.execute(QStringLiteral("DELETE FROM bj WHERE njmc=? AND bjmc=?"), {grade, klass});
        return {Kind::DeletedAtOnce, {}, {}};
    }
    case List::Cycles:
        // Cycles have no check; the table row goes when the sheet is next saved.
        return {Kind::SheetOnly, {}, {}};
    case List::ChargeItems: {
        // A substring test on the linked codes, as the clerks know it: code "1" counts as used by "11".
        const QString code = cell(row, Code);
        // A row without a code skips the check and is always allowed to leave the sheet.
        if (!code.isEmpty()) {
            // The pattern is built to match the backslash escape named in the statement's ESCAPE
            // clause; LIMIT 1 is enough because only existence matters.
            const QString pattern = SearchText::containsPattern(code);
            const bool linked = m_db.selectOne(u"SELECT sfgl FROM yeda WHERE sfgl " + m_db.like() +
                                                   u" ? ESCAPE '\\' AND isly=0 LIMIT 1",
                                               {pattern})
                                    .has_value();
            if (linked)
                return {Kind::Refused, noticeCaption, QStringLiteral("该收费项目上已有幼儿关联收费，不能删除。")};
        }
        return {Kind::SheetOnly, {}, {}};
    }
    }
    // Reached only for a List value outside the enum; the default Removal is Refused with no
    // message.
    return {};
}

bool BasicDataStore::hasGrades()
{
    return m_db.selectOne(QStringLiteral("SELECT njmc FROM nj LIMIT 1")).has_value();
}

QStringList BasicDataStore::gradeNames()
{
    QStringList names;
    // Same rowid order as load, so the names keep the order in which they were saved.
    m_db.forEach(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid"), {},
                 [&names](const QSqlRecord &row) { names << row.value(0).toString(); });
    return names;
}

QStringList BasicDataStore::cycleNames()
{
    QStringList names;
    m_db.forEach(QStringLiteral("SELECT sflx FROM sflx ORDER BY rowid"), {},
                 [&names](const QSqlRecord &row) { names << row.value(0).toString(); });
    return names;
}
