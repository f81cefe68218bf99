#pragma once

#include "core/base/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

class Clock;
class Database;

// Records the arrears brought forward of many children from the first sheet of a workbook: a heading row, then
// one child per row, columns A to E = 学号, 姓名, 班级, 金额, 说明. A child is named by its number, or, when that
// cell is blank, by name and class (the class as "班级" or "年级/班级"). All or nothing: any row that cannot be
// stored refuses the whole sheet, with the row named. Throws OpeningBalanceError.
class OpeningBalanceImport
{
public:
    struct Row
    {
        int sheetRow = 0; // as the spreadsheet numbers it (the heading is row 1)
        QString childNumber;
        QString childName;
        QString className;
        Money amount;
        QString note;
    };

    explicit OpeningBalanceImport(Database &db)
        : m_db(db)
    {}

    // The column headings, for messages and the window's hint.
    static const QStringList &headings();

    // The rows of a sheet (as the spreadsheet reader gives it), blank rows left out; refuses a row without a
    // child or with an amount that cannot be recorded.
    static QList<Row> readSheet(const QList<QStringList> &sheet);

    // Finds every row's child among the current children and stores all amounts in one unit of work; returns
    // how many. Refuses a child that is not found, is named twice, or already has an amount.
    int run(const QList<Row> &rows, const Clock &clock);

private:
    Database &m_db;
};
