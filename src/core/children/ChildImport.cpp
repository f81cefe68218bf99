/*
 * Imports children from a spreadsheet that has already been read into rows of text. readSheet
 * checks and normalises the cells, and duplicates compares identity numbers with current children
 * so the caller can choose rows to skip. run counts the rows to write and has retryingTransaction
 * call store. store numbers the children from nextChildNumber, creates missing grades and classes,
 * and inserts each child with one prepared statement in a single transaction. Failures leave run
 * as ImportError texts. closingLine and duplicateQuestion word the messages around this.
 */
#include "core/children/ChildImport.h"

#include "core/database/Database.h"
#include "core/shell/Pinyin.h"
#include "core/shell/SerialNumbers.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The twenty columns A..T follow the order of columns() and headings(). The index constants below
// point into both lists.
const int columnCount = 20;
const int birthColumn = 2;
const int enrolColumn = 9;
const int gradeColumn = 10;
const int classColumn = 11;

// Gives a single letter counted from A, which covers the twenty columns here: 0 is A and 19 is T.
QString columnLetter(int column)
{
    return QString(QChar(u'A' + column));
}

// Example: row 5, column 2 and reason "为空。" give "第5行C列（出生日期）为空。".
QString cellError(int sheetRow, int column, const QString &reason)
{
    return QStringLiteral("第%1行%2列（%3）%4")
        .arg(sheetRow)
        .arg(columnLetter(column), ChildImport::headings().at(column), reason);
}

// The first twenty placeholders take the cells in columns() order, followed by xh and bm. store
// binds by position, so this column list must stay in step with columns().
const QString insertSql =
    QStringLiteral("INSERT INTO yeda (xm, yesfzh, csny, xb, mz, jg, dzf, jkdaf, ybf, rysj, nj, bj, mq, jzsfzh, jzgzdw, "
                   "sj, jtdz, email, bydh, bydh1, xh, bm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                   "?, ?, ?, ?, ?)");

// The engine's own message and code of a failed statement.
DatabaseError engineError(const QSqlQuery &query)
{
    // Prefers the engine's own text and falls back to Qt's composed text when the driver supplies
    // none.
    const QSqlError error = query.lastError();
    return DatabaseError(error.databaseText().isEmpty() ? error.text() : error.databaseText(), error.nativeErrorCode());
}

} // namespace

ChildImport::ChildImport(Database &db, const Pinyin &pinyin)
    : m_db(db)
    , m_pinyin(pinyin)
{}

// Built once on first use and returned by reference; index i names the column that headings()
// labels at i.
const QStringList &ChildImport::columns()
{
    static const QStringList names{
        QStringLiteral("xm"),   QStringLiteral("yesfzh"), QStringLiteral("csny"),   QStringLiteral("xb"),
        QStringLiteral("mz"),   QStringLiteral("jg"),     QStringLiteral("dzf"),    QStringLiteral("jkdaf"),
        QStringLiteral("ybf"),  QStringLiteral("rysj"),   QStringLiteral("nj"),     QStringLiteral("bj"),
        QStringLiteral("mq"),   QStringLiteral("jzsfzh"), QStringLiteral("jzgzdw"), QStringLiteral("sj"),
        QStringLiteral("jtdz"), QStringLiteral("email"),  QStringLiteral("bydh"),   QStringLiteral("bydh1")};
    return names;
}

const QStringList &ChildImport::headings()
{
    static const QStringList names{QStringLiteral("姓名"),         QStringLiteral("幼儿身份证号"),
                                   QStringLiteral("出生日期"),     QStringLiteral("性别"),
                                   QStringLiteral("民族"),         QStringLiteral("籍贯"),
                                   QStringLiteral("是否独生子女"), QStringLiteral("健康档案是否在园"),
                                   QStringLiteral("是否参加医保"), QStringLiteral("入园时间"),
                                   QStringLiteral("年级"),         QStringLiteral("班级"),
                                   QStringLiteral("家长"),         QStringLiteral("家长身份证号"),
                                   QStringLiteral("家长工作单位"), QStringLiteral("联系电话"),
                                   QStringLiteral("家庭地址"),     QStringLiteral("邮箱"),
                                   QStringLiteral("备注1"),        QStringLiteral("备注2")};
    return names;
}

// A blank cell gives an empty string, not nullopt, so both dates are optional. nullopt means the
// text is not a recognised date.
std::optional<QString> ChildImport::importDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // One separator throughout; a time after the date (a date-and-time cell) is dropped.
    static const QRegularExpression separated(
        QStringLiteral("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})(?:[ T][0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?)?$"));
    static const QRegularExpression chinese(QStringLiteral("^([0-9]{4})年([0-9]{1,2})月([0-9]{1,2})日?$"));
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$"));
    int year = 0, month = 0, day = 0;
    // The back-reference requires the same separator twice: "2019/5/6 08:30" gives 2019, 5 and 6,
    // with the time dropped, while "2019-5/6" is refused. The Chinese form may omit the final 日,
    // and the compact form needs exactly eight digits, as in "20190506".
    if (const QRegularExpressionMatch m = separated.match(trimmed); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(3).toInt();
        day = m.captured(4).toInt();
    } else if (const QRegularExpressionMatch m = chinese.match(trimmed); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if (const QRegularExpressionMatch m = compact.match(trimmed); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    // QDate rejects impossible days, so "2019-2-30" and month 13 are refused, as are years before
    // 1900. Accepted dates always come out zero-padded, such as "2019-05-06".
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1900)
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<ChildImport::Row> ChildImport::readSheet(const QList<QStringList> &sheet)
{
    QList<Row> rows;
    // Index 0 is the heading row and is skipped. sheetRow counts from 1 as the spreadsheet does,
    // so index 1 becomes row 2.
    for (qsizetype index = 1; index < sheet.size(); ++index) {
        const QStringList &source = sheet.at(index);
        Row row;
        row.sheetRow = int(index) + 1;
        row.cells.reserve(columnCount);
        for (int column = 0; column < columnCount; ++column)
            row.cells << source.value(column).trimmed();
        // A row without a name is skipped without an error, which lets blank lines at the end
        // pass.
        if (row.name().isEmpty())
            continue;
        // Each date is replaced in place by its normalised form. The first unreadable date or
        // empty grade or class throws, so no partial list is returned.
        for (int column : {birthColumn, enrolColumn}) {
            const std::optional<QString> date = importDate(row.cells.at(column));
            if (!date)
                throw ImportError(cellError(row.sheetRow, column,
                                            u"的日期“" + row.cells.at(column) + u"”无法识别，请写成2019-5-6的形式。"));
            row.cells[column] = *date;
        }
        // A child without grade or class would sit in a nameless grade that no list can select.
        for (int column : {gradeColumn, classColumn})
            if (row.cells.at(column).isEmpty())
                throw ImportError(cellError(row.sheetRow, column, QStringLiteral("为空。")));
        rows << row;
    }
    return rows;
}

QList<ChildImport::Duplicate> ChildImport::duplicates(const QList<Row> &rows)
{
    // Numbers from the database are trimmed to compare with the trimmed cells. When two current
    // children share a number, the first in id order is kept, because later ones are not inserted.
    QHash<QString, std::pair<QString, QString>> current; // identity number → (xh, name)
    m_db.forEachRow(QStringLiteral("SELECT yesfzh, xh, xm FROM yeda WHERE isly=0 AND yesfzh IS NOT NULL AND "
                                   "trim(yesfzh)<>'' ORDER BY id"),
                    {}, [&current](const QSqlQuery &q) {
                        const QString number = q.value(0).toString().trimmed();
                        if (!current.contains(number))
                            current.insert(number, {q.value(1).toString(), q.value(2).toString()});
                    });
    QList<Duplicate> found;
    for (const Row &row : rows) {
        // Rows with an empty identity number are never reported as duplicates.
        if (row.identity().isEmpty())
            continue;
        const auto it = current.constFind(row.identity());
        if (it != current.cend())
            found.append({row.sheetRow, row.name(), row.identity(), it->first, it->second});
    }
    return found;
}

ChildImport::Result ChildImport::run(const QList<Row> &rows, const QList<int> &skip, const Clock &clock,
                                     const Progress &progress)
{
    // skip holds sheet row numbers, not list positions. A number that matches no row has no
    // effect.
    const QSet<int> skipped(skip.cbegin(), skip.cend());
    Result result;
    int toWrite = 0;
    for (const Row &row : rows) {
        if (skipped.contains(row.sheetRow))
            result.skipped << row.sheetRow;
        else
            ++toWrite;
    }
    // The message tells a sheet with no children apart from one whose every child was skipped.
    if (toWrite == 0)
        throw ImportError(
            result.skipped.isEmpty()
                ? QStringLiteral("表格中没有要导入的幼儿（第一行为标题，从第二行起每行一个幼儿，姓名在A列）。")
                : QStringLiteral("所有幼儿都已跳过，没有要导入的幼儿。"));

    // Passed by reference into store, so the catch below can name the row that failed. It stays 0
    // for failures before the first row, such as taking the first number.
    int current = 0; // sheet row being written, for the error message
    // store takes result by value, so each retry starts from the skipped list counted here rather
    // than from the counts of a failed attempt.
    try {
        // Another desk taking numbers at the same moment can make the server give up one of the two units: the
        // whole import then simply runs again.
        return retryingTransaction(m_db,
                                   [&] { return store(rows, skipped, toWrite, clock, progress, result, current); });
    } catch (const DatabaseError &error) {
        // A database failure is reported with the sheet row when one was being written, otherwise
        // with a general prefix.
        throw ImportError(current ? QStringLiteral("第%1行写入失败：%2").arg(current).arg(error.text())
                                  : QStringLiteral("写入失败：") + error.text());
    } catch (const SerialNumberError &error) {
        throw ImportError(error.text());
    }
}

ChildImport::Result ChildImport::store(const QList<Row> &rows, const QSet<int> &skipped, int toWrite,
                                       const Clock &clock, const Progress &progress, Result result, int &current)
{
    // Reset for each attempt, so a retry does not report a row from an earlier attempt.
    current = 0;
    {
        Transaction transaction(m_db);
        // The next number is split into a four-character year and a serial. Example: "20240015"
        // gives year "2024" and first serial 15.
        const QString next = nextChildNumber(m_db, clock);
        const QString year = next.left(4);
        const int firstSerial = next.mid(4).toInt();
        // Refuses before any insert when the serials would pass 9999. Example: first serial 9990
        // and 12 children give 9990 + 12 - 1 = 10001, so the message says 10 numbers remain.
        if (firstSerial + toWrite - 1 > 9999)
            throw ImportError(QStringLiteral("本年幼儿编号不足：还能编%1个号，表格中有%2个幼儿。")
                                  .arg(9999 - firstSerial + 1)
                                  .arg(toWrite));

        // Existing grades and classes are loaded once per attempt. The sets are extended as rows
        // create new ones, so each grade or class is inserted at most once and recorded once in
        // the result.
        QSet<QString> grades;
        m_db.forEachRow(QStringLiteral("SELECT njmc FROM nj"), {},
                        [&grades](const QSqlQuery &q) { grades.insert(q.value(0).toString()); });
        QSet<std::pair<QString, QString>> classes;
        m_db.forEachRow(QStringLiteral("SELECT njmc, bjmc FROM bj"), {}, [&classes](const QSqlQuery &q) {
            classes.insert({q.value(0).toString(), q.value(1).toString()});
        });

        // One prepared statement for every child: preparing it anew per row would cost more than the insert.
        QSqlQuery insert(m_db.connection());
        if (!insert.prepare(insertSql))
            throw engineError(insert);
        int serial = firstSerial;
        int done = 0;
        for (const Row &row : rows) {
            if (skipped.contains(row.sheetRow))
                continue;
            current = row.sheetRow;
            if (progress)
                progress(done);
            // A grade that appears first in this sheet is created on its first row.
            if (!grades.contains(row.grade())) {
                m_db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES (?)"), {row.grade()});
                grades.insert(row.grade());
                result.gradesCreated << row.grade();
            }
            // A class belongs to its grade: the same class name under another grade is another class.
            const std::pair<QString, QString> pair{row.grade(), row.klass()};
            if (!classes.contains(pair)) {
                m_db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES (?, ?)"), {pair.first, pair.second});
                classes.insert(pair);
                result.classesCreated << pair;
            }
            // Example: year "2024" with serial 15 gives "20240015". Serials are padded to four
            // digits and advance only for written rows, so skipped rows use no number.
            const QString childNumber = year + QStringLiteral("%1").arg(serial++, 4, 10, QLatin1Char('0'));
            // Blank cells are stored as empty texts, as the editor stores them.
            int position = 0;
            // The twenty cells bind to positions 0..19. The child number then takes position 20
            // and the name's pinyin initials take 21 (bm).
            for (const QString &cell : row.cells) {
                // The server's texts cannot hold NUL: a crafted cell is refused rather than cut short.
                if (m_db.isPostgresql() && cell.contains(QChar(0)))
                    throw DatabaseError(QStringLiteral("文本中含有空字符（NUL），数据库服务器无法保存。"));
                insert.bindValue(position++, cell.isNull() ? QVariant(QStringLiteral("")) : QVariant(cell));
            }
            insert.bindValue(position++, childNumber);
            insert.bindValue(position, m_pinyin.pinyinInitials(row.name()));
            if (!insert.exec())
                throw engineError(insert);
            // Catches an insert that ran without error but wrote no row, and reports it with the
            // row and the name.
            if (insert.numRowsAffected() != 1)
                throw ImportError(QStringLiteral("第%1行的幼儿“%2”未能写入。").arg(row.sheetRow).arg(row.name()));
            // first and last are the first and last numbers given in this run; the numbers in
            // between are consecutive in sheet order.
            if (result.first.isEmpty())
                result.first = childNumber;
            result.last = childNumber;
            ++result.imported;
            ++done;
        }
        // The calls before each row report the rows finished so far. This last call reports the
        // full count once the loop ends.
        if (progress)
            progress(done);
        // The commit comes only after every row is written, so a throw inside the loop leaves it
        // undone.
        transaction.commit();
    }
    // Many new rows: the planner's statistics are refreshed (a failure there loses nothing of the import).
    try {
        // Runs after the transaction block has closed, so the imported rows are already committed;
        // its failure is swallowed.
        m_db.analyze();
    } catch (const DatabaseError &) {
    }
    return result;
}

QString ChildImport::closingLine(int count)
{
    // Example: a count of 3 gives "…共计成功导入3个幼儿信息…".
    return QStringLiteral("导入完毕，共计成功导入") + QString::number(count) +
           QStringLiteral("个幼儿信息，为了保证能正常收费，请对已导入的幼儿进行收费关联操作。");
}

QString ChildImport::duplicateQuestion(const QList<Duplicate> &duplicates)
{
    QString text = QStringLiteral("以下幼儿的身份证号已登记在园幼儿名下：\n");
    // At most twenty rows are listed. The total line appears only beyond that: 25 duplicates show
    // 20 lines followed by "……共25行".
    const int shown = 20;
    for (qsizetype i = 0; i < duplicates.size() && i < shown; ++i) {
        const Duplicate &d = duplicates.at(i);
        text += QStringLiteral("第%1行 %2（%3），已登记为 %4 %5\n")
                    .arg(d.sheetRow)
                    .arg(d.name, d.identity, d.existingNumber, d.existingName);
    }
    if (duplicates.size() > shown)
        text += QStringLiteral("……共%1行\n").arg(duplicates.size());
    text += QStringLiteral("\n是否跳过这些行？（“是”跳过，“否”一并导入）");
    return text;
}
