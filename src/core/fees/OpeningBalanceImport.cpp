/*
 * Reads a sheet of arrears brought forward into rows and stores them. readSheet checks each row's
 * shape and amount without touching the database. run checks every note first, then, in one
 * transaction after taking the store's lock, loads the current children and the children already
 * recorded, matches every row in memory, and inserts only once all rows have matched, so a refused
 * row throws before the first insert.
 */
#include "core/fees/OpeningBalanceImport.h"

#include "core/database/Database.h"
#include "core/fees/OpeningBalanceStore.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace {

// The indices 0 to 4 are columns A to E; ColumnCount bounds the cells read from each row.
enum Column { NumberColumn, NameColumn, ClassColumn, AmountColumn, NoteColumn, ColumnCount };

QString rowError(int sheetRow, const QString &reason)
{
    return QStringLiteral("第%1行：%2").arg(sheetRow).arg(reason);
}

struct Child
{
    QString number;
    QString name;
    QString grade;
    QString klass;
};

} // namespace

const QStringList &OpeningBalanceImport::headings()
{
    static const QStringList names{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                                   QStringLiteral("金额"), QStringLiteral("说明")};
    return names;
}

QList<OpeningBalanceImport::Row> OpeningBalanceImport::readSheet(const QList<QStringList> &sheet)
{
    QList<Row> rows;
    // Row 0 is the heading, and sheetRow is index + 1, so the first child is spreadsheet row 2.
    for (qsizetype index = 1; index < sheet.size(); ++index) {
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells << sheet.at(index).value(column).trimmed();
        // A skipped blank row does not shift the numbers of the rows after it, since they follow
        // the sheet index.
        if (cells.join(QString()).isEmpty())
            continue;
        Row row;
        row.sheetRow = int(index) + 1;
        row.childNumber = cells.at(NumberColumn);
        row.childName = cells.at(NameColumn);
        row.className = cells.at(ClassColumn);
        row.note = cells.at(NoteColumn);
        // A row needs a number, or both a name and a class.
        if (row.childNumber.isEmpty() && (row.childName.isEmpty() || row.className.isEmpty()))
            throw OpeningBalanceError(rowError(row.sheetRow, QStringLiteral("请填写学号，或者姓名和班级。")));
        // readAmount fills row.amount and returns the problem text, empty when the amount can be
        // recorded.
        if (const QString problem = OpeningBalanceStore::readAmount(cells.at(AmountColumn), row.amount);
            !problem.isEmpty())
            throw OpeningBalanceError(rowError(row.sheetRow, problem));
        rows << row;
    }
    if (rows.isEmpty())
        throw OpeningBalanceError(QStringLiteral("表格中没有要导入的期初欠费（第一行为标题，从第二行起每行一个幼儿，"
                                                 "A至E列依次为：学号、姓名、班级、金额、说明）。"));
    return rows;
}

int OpeningBalanceImport::run(const QList<Row> &rows, const Clock &clock)
{
    OpeningBalanceStore store(m_db);
    for (const Row &row : rows) {
        // Notes are checked before the transaction, so a bad note is refused without taking the
        // lock.
        if (const QString problem = store.noteProblem(row.note); !problem.isEmpty())
            throw OpeningBalanceError(rowError(row.sheetRow, problem));
    }
    // Every table the matching uses is read inside the lambda, so each run works from what its own
    // transaction sees.
    return retryingTransaction(m_db, [&] {
        Transaction transaction(m_db);
        store.lock();
        // Every current child once, and who already has an amount: the rows are matched in memory.
        QHash<QString, Child> byNumber;
        QHash<QString, QList<Child>> byName;
        m_db.forEachRow(QStringLiteral("SELECT xh, xm, nj, bj FROM yeda WHERE isly=0 ORDER BY id"), {},
                        [&](const QSqlQuery &q) {
                            const Child child{q.value(0).toString(), q.value(1).toString().trimmed(),
                                              q.value(2).toString().trimmed(), q.value(3).toString().trimmed()};
                            // Rows come in id order, so when a number repeats, byNumber keeps the
                            // lowest id while byName keeps every child.
                            if (!byNumber.contains(child.number))
                                byNumber.insert(child.number, child);
                            byName[child.name].append(child);
                        });
        QSet<QString> recorded;
        m_db.forEachRow(QStringLiteral("SELECT xh FROM qcqf"), {},
                        [&recorded](const QSqlQuery &q) { recorded.insert(q.value(0).toString()); });

        QHash<QString, int> taken; // child number → sheet row
        QList<std::pair<Child, const Row *>> found;
        for (const Row &row : rows) {
            Child child;
            if (!row.childNumber.isEmpty()) {
                const auto it = byNumber.constFind(row.childNumber);
                if (it == byNumber.cend())
                    throw OpeningBalanceError(
                        rowError(row.sheetRow, OpeningBalanceStore::unknownChild(row.childNumber)));
                child = *it;
                // The name is compared only when given, exactly against the trimmed stored name.
                if (!row.childName.isEmpty() && row.childName != child.name)
                    throw OpeningBalanceError(
                        rowError(row.sheetRow, QStringLiteral("学号%1的幼儿是%2，与表中姓名“%3”不符。")
                                                   .arg(row.childNumber, child.name, row.childName)));
            } else {
                // "年级/班级" names the class of one grade; a class name alone may stand in several grades.
                const QString grade =
                    row.className.contains(u'/') ? row.className.section(u'/', 0, 0).trimmed() : QString();
                const QString klass = row.className.section(u'/', -1).trimmed();
                QList<Child> matches;
                // Both the name key and the row's name are trimmed, so stray spaces on either side
                // do not stop a match.
                for (const Child &candidate : byName.value(row.childName)) {
                    if (candidate.klass == klass && (grade.isEmpty() || candidate.grade == grade))
                        matches << candidate;
                }
                if (matches.isEmpty())
                    throw OpeningBalanceError(rowError(
                        row.sheetRow, QStringLiteral("%1中没有名叫%2的在园幼儿。").arg(row.className, row.childName)));
                // Two or more children of that name in the class are refused rather than guessed
                // between.
                if (matches.size() > 1)
                    throw OpeningBalanceError(
                        rowError(row.sheetRow, QStringLiteral("%1中有%2个名叫%3的幼儿，请填写学号。")
                                                   .arg(row.className)
                                                   .arg(matches.size())
                                                   .arg(row.childName)));
                child = matches.constFirst();
            }
            // A child already in qcqf is refused here, before anything is inserted.
            if (recorded.contains(child.number))
                throw OpeningBalanceError(
                    rowError(row.sheetRow, OpeningBalanceStore::alreadyRecorded(child.name, child.number)));
            // Catches one child named twice in the sheet: by number on row 3 and by name and class
            // on row 7 refuses row 7, naming row 3.
            if (taken.contains(child.number))
                throw OpeningBalanceError(rowError(row.sheetRow, QStringLiteral("%1（%2）与第%3行是同一个幼儿。")
                                                                     .arg(child.name, child.number)
                                                                     .arg(taken.value(child.number))));
            taken.insert(child.number, row.sheetRow);
            found.append({child, &row});
        }
        for (const auto &[child, row] : std::as_const(found))
            store.insert(child.number, row->amount, row->note, clock);
        transaction.commit();
        // Every row either matched or threw, so this equals the number of rows given.
        return int(found.size());
    });
}
