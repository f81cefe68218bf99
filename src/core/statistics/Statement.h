#pragma once

#include "core/base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// A statement that cannot be read; text() is the message for the clerk. Nothing was kept of it.
class StatementError : public std::runtime_error
{
public:
    explicit StatementError(const QString &text, bool headerMissing = false)
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_headerMissing(headerMissing)
    {}
    const QString &text() const { return m_text; }
    // No header was found: the statement can be read again with the columns given (StatementColumns).
    bool headerMissing() const { return m_headerMissing; }

private:
    QString m_text;
    bool m_headerMissing = false;
};

// One incoming, successful payment of a statement.
struct StatementLine
{
    int row = 0; // the line's row in the file or sheet, counted from 1
    QDateTime time;
    Money amount;      // above 0
    QString reference; // 交易单号 / 流水号 as printed, blanks and quoting removed; may be empty
    QString payer;     // 交易对方 / 对方户名; may be empty
};

// Where the columns of a statement are, counted from 0; -1 when the statement has no such column.
struct StatementColumns
{
    int time = -1;
    int amount = -1;
    int reference = -1;
    int direction = -1; // 收/支
    int status = -1;    // 交易状态
    int payer = -1;

    bool operator==(const StatementColumns &) const = default;
};

// The day's incoming, successful payments of a statement, and what was left out.
struct Statement
{
    QList<StatementLine> lines; // in the statement's order
    int headerRow = 0;          // the header's row counted from 1; 0 with a column mapping and no header found
    int otherDays = 0;          // incoming successful lines of other days
    int leftOut = 0;            // lines that are outgoing, refunded, closed, failed or of no known status
    int notPayments = 0;        // rows after the header that are no payment (blank, totals, notes)
};

// Reads the statements clerks download: the WeChat or Alipay bill or a bank's transaction list, as CSV (UTF-8,
// with or without its mark, or GBK) or as a workbook (.xls, .xlsx). The statement comes from outside: every value
// is checked, and a statement that cannot be read whole is refused with a message rather than read in part.
namespace StatementReader {

// Statements larger than this are refused before reading.
inline constexpr qint64 maxFileBytes = qint64(64) << 20;
// Rows above the header searched for it.
inline constexpr int headerSearchRows = 100;
// Cells in one CSV row; a longer row is refused (a damaged or crafted file).
inline constexpr int maxCellsPerRow = 256;

// The text of a CSV statement: UTF-8 (its mark removed) when the bytes are valid UTF-8, else GBK. Throws
// StatementError when they are neither, or hold NUL characters (not a text file).
QString decode(const QByteArray &bytes);

// Splits CSV text into rows of cells: commas separate, double quotes enclose a cell that holds commas, quotes
// ("" inside) or line breaks; CR LF, LF and CR end a row. Throws StatementError for a quote left open or a row
// of more than maxCellsPerRow cells. `visit` is called once per row, so a long file is never held as rows.
void forEachCsvRow(const QString &text, const std::function<void(int row, const QStringList &cells)> &visit);

// The columns of a header row, found by the usual names (交易时间/付款时间, 金额/金额(元)/收入金额,
// 交易单号/交易号/流水号/商户单号, 收/支, 交易状态, 交易对方/对方户名…); nullopt unless both a time and an amount
// column are named.
std::optional<StatementColumns> headerColumns(const QStringList &cells);

// A cell as a date and time: "2024-05-12 10:03:07", "2024/5/12 10:03", "2024年5月12日 10:03:07", "20240512100307",
// a date alone (midnight); quoting, tabs and blanks around it ignored. Invalid for anything else.
QDateTime parseTime(const QString &cell);
// A cell as an amount: "¥1,280.50", "￥1280.5", "+1280.50元", "1 280.50"; nullopt for anything that is not an
// amount of at most two decimals below 1 000 000 000 yuan.
std::optional<Money> parseAmount(const QString &cell);
// A cell as a reference: blanks, tabs and the quoting spreadsheets and banks put around long numbers removed.
QString cleanReference(const QString &cell);

// The clerk's column mapping "时间列,金额列[,交易单号列]" counted from 1 ("1,6,2", "1，6"); nullopt for anything else.
std::optional<StatementColumns> parseMapping(const QString &text);

// Incoming: the 收/支 cell says 收入 (or there is no such column). Successful: the status says 已收钱, 支付成功,
// 交易成功, 已到账, 已入账 and the like — never 退款, 关闭, 失败, 撤销 (or there is no such column).
bool isIncoming(const QString &direction);
bool isSuccessful(const QString &status);

// Reads rows (a sheet, or CSV rows) as a statement of `day`. With `mapping` its time, amount and reference
// columns are used (the other columns still come from a header when one is found); otherwise the header is looked
// for in the first headerSearchRows rows. Throws StatementError when no header is found, or a payment row's
// amount is not an amount.
class Builder
{
public:
    Builder(const QDate &day, const std::optional<StatementColumns> &mapping);
    void addRow(int row, const QStringList &cells);
    Statement finish();

private:
    QDate m_day;
    std::optional<StatementColumns> m_mapping;
    std::optional<StatementColumns> m_columns;
    Statement m_statement;
};

Statement read(const QList<QStringList> &rows, const QDate &day, const std::optional<StatementColumns> &mapping = {});
Statement readCsv(const QByteArray &bytes, const QDate &day, const std::optional<StatementColumns> &mapping = {});
// A statement file: a workbook (by its first bytes) through XlsReader, otherwise CSV. The file must be a regular
// file of at most maxFileBytes (OutsideFile).
Statement readFile(const QString &path, const QDate &day, const std::optional<StatementColumns> &mapping = {});

} // namespace StatementReader
