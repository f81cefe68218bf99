#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

class Clock;
class Database;
class Pinyin;

// An import that was refused or failed; nothing of it is stored. text() is meant for the user.
class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Registers many children at once from the first sheet of the enrolment workbook: a heading row, then one child
// per row whose name (column A) is not blank, columns A to T in the order of `columns()`. Grades and classes the
// sheet names are created on the way; the whole import is one transaction.
class ChildImport
{
public:
    // One child as read from the sheet: the twenty cells A..T with outer blanks removed and dates in ISO form.
    struct Row
    {
        int sheetRow = 0; // as the spreadsheet numbers it (the heading is row 1)
        QStringList cells;

        const QString &name() const { return cells.at(0); }
        const QString &identity() const { return cells.at(1); }
        const QString &grade() const { return cells.at(10); }
        const QString &klass() const { return cells.at(11); }
    };

    // A row whose identity number already belongs to a current child.
    struct Duplicate
    {
        int sheetRow = 0;
        QString name;
        QString identity;
        QString existingNumber;
        QString existingName;
    };

    struct Result
    {
        int imported = 0;
        QString first; // child numbers given out, consecutive
        QString last;
        QStringList gradesCreated;
        QList<std::pair<QString, QString>> classesCreated; // (grade, class)
        QList<int> skipped;                                // sheet rows left out on request
    };

    // Called before each row is written: how many rows were handled so far.
    using Progress = std::function<void(int done)>;

    ChildImport(Database &db, const Pinyin &pinyin);

    // The `yeda` columns of sheet columns A..T.
    static const QStringList &columns();
    // Column headings as the template names them, for messages ("出生日期").
    static const QStringList &headings();

    // The children of a sheet (rows of cell texts, as XlsReader gives them). Throws ImportError naming the sheet
    // row and column of the first cell that cannot be stored: an unreadable date, a blank grade or class.
    static QList<Row> readSheet(const QList<QStringList> &sheet);

    // A date as people type it or a spreadsheet date cell gives it, in ISO form "yyyy-MM-dd":
    // "2019-5-6", "2019/5/6", "2019.5.6", "2019年5月6日", "20190506", "2019-05-06 00:00:00". Empty stays empty;
    // nullopt for anything else and for days that do not exist.
    static std::optional<QString> importDate(const QString &text);

    // Rows whose non-empty identity number belongs to a current child, in sheet order.
    QList<Duplicate> duplicates(const QList<Row> &rows);

    // Writes the children (leaving out the sheet rows in `skip`) with consecutive numbers from the year's next
    // one, creating missing grades and (grade, class) pairs, all in one transaction. On any failure nothing is
    // stored and ImportError names the row.
    Result run(const QList<Row> &rows, const QList<int> &skip, const Clock &clock, const Progress &progress = {});

    // The log's closing line.
    static QString closingLine(int count);
    // The question asked about duplicates (Yes skips them).
    static QString duplicateQuestion(const QList<Duplicate> &duplicates);

private:
    // One unit of work of run(): the numbers, the missing grades and classes, every child; `current` follows the
    // sheet row being written.
    Result store(const QList<Row> &rows, const QSet<int> &skipped, int toWrite, const Clock &clock,
                 const Progress &progress, Result result, int &current);

    Database &m_db;
    const Pinyin &m_pinyin;
};
