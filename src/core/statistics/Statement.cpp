/*
 * Turns a bank or payment statement, from a workbook or a CSV text file, into the chosen day's
 * lines that were received and succeeded. readFile picks workbook or text by the file's first
 * bytes; text is decoded as UTF-8 or GBK and split into rows by forEachCsvRow. Every row, from
 * either source, goes through one Builder. It looks for a header in the first headerSearchRows
 * rows or uses the clerk's mapping, then parses each row's time, amount, reference, direction,
 * status and payer, and counts the rows it leaves out. finish is called once, after the last row.
 */
#include "core/statistics/Statement.h"

#include "core/base/OutsideFile.h"
#include "core/shell/GbkText.h"
#include "core/spreadsheet/XlsReader.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace StatementReader {

namespace {

// A header cell without blanks, quoting and the usual decorations, so "金额（元）", " 金额(元)\t" and "金额" compare.
QString headerName(const QString &cell)
{
    QString name;
    name.reserve(cell.size());
    for (const QChar c : cell) {
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'`' || c == u'\uFEFF')
            continue;
        // Full-width parentheses become ASCII, so 金额（元） and 金额(元) give the same name.
        name.append(c == u'（' ? u'(' : c == u'）' ? u')' : c);
    }
    return name;
}

// Header names by column kind, the best name first: a statement naming two columns of a kind uses the better one.
const QStringList &names(int kind)
{
    // The outer order is the kind index used by headerColumns: 0 time, 1 amount, 2 reference, 3
    // direction, 4 status, 5 payer, which is also the order passed to StatementColumns.
    static const QList<QStringList> all{
        // time
        {QStringLiteral("交易时间"), QStringLiteral("付款时间"), QStringLiteral("入账时间"), QStringLiteral("记账时间"),
         QStringLiteral("交易创建时间"), QStringLiteral("创建时间"), QStringLiteral("交易日期"),
         QStringLiteral("记账日期")},
        // amount
        {QStringLiteral("收入金额"), QStringLiteral("收入金额(元)"), QStringLiteral("金额(元)"), QStringLiteral("金额"),
         QStringLiteral("交易金额"), QStringLiteral("交易金额(元)"), QStringLiteral("贷方发生额"),
         QStringLiteral("贷方金额"), QStringLiteral("入账金额")},
        // reference
        {QStringLiteral("交易单号"), QStringLiteral("交易号"), QStringLiteral("流水号"), QStringLiteral("交易流水号"),
         QStringLiteral("商户单号"), QStringLiteral("商户订单号"), QStringLiteral("订单号")},
        // direction
        {QStringLiteral("收/支"), QStringLiteral("收支"), QStringLiteral("收支类型"), QStringLiteral("资金流向")},
        // status
        {QStringLiteral("交易状态"), QStringLiteral("当前状态"), QStringLiteral("状态")},
        // payer
        {QStringLiteral("交易对方"), QStringLiteral("对方户名"), QStringLiteral("对方账户名"),
         QStringLiteral("对方名称"), QStringLiteral("付款方"), QStringLiteral("付款人"), QStringLiteral("对方")},
    };
    return all.at(kind);
}

QString cell(const QStringList &cells, int column)
{
    // A column of -1, or one past a short row's end, reads as an empty cell.
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

// Blanks, tabs and the marks around a value that spreadsheets and banks add ("`", "'", ="…").
QString unquoted(const QString &cell)
{
    QString text = cell.trimmed();
    // Keeps the text between =" and the final quote, e.g. ="4200001" becomes 4200001; size >= 3
    // stops a bare =" from matching itself.
    if (text.startsWith(QStringLiteral("=\"")) && text.endsWith(u'"') && text.size() >= 3)
        text = text.mid(2, text.size() - 3);
    // Leading backticks, quotes, blanks and byte-order marks, then trailing quotes and blanks, are
    // stripped repeatedly, e.g. `'20240503 becomes 20240503.
    while (!text.isEmpty() && (text.front() == u'`' || text.front() == u'\'' || text.front() == u'"' ||
                               text.front().isSpace() || text.front() == u'\uFEFF'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u'"' || text.back().isSpace()))
        text.chop(1);
    return text;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    // Any NUL byte rejects the bytes before any decoding is tried.
    if (bytes.contains('\0'))
        throw StatementError(QStringLiteral("对账单不是文本文件（含有空字符），也不是可识别的Excel工作簿，无法读取。"));
    QByteArray body = bytes;
    // A UTF-8 byte-order mark is dropped so it does not end up in the first header cell.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    if (const std::optional<QString> text = GbkText::decodeUtf8OrGbk(body))
        return *text;
    throw StatementError(QStringLiteral("对账单的文字编码无法识别（应为UTF-8或GBK），文件可能已损坏。"));
}

void forEachCsvRow(const QString &text, const std::function<void(int row, const QStringList &cells)> &visit)
{
    QStringList cells;
    QString current;
    bool quoted = false;     // inside a quoted cell
    bool cellQuoted = false; // the current cell began with a quote
    int row = 1;
    int rowStart = 1; // a quoted cell may span lines: the row is counted where it began
    // The count is checked before appending, so a row holds at most maxCellsPerRow cells; the
    // message gives the line where the row began.
    const auto endCell = [&] {
        if (cells.size() >= maxCellsPerRow)
            throw StatementError(
                QStringLiteral("对账单第%1行的列数超过%2列，文件可能已损坏。").arg(rowStart).arg(maxCellsPerRow));
        cells.append(current);
        current.clear();
        cellQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        visit(rowStart, cells);
        cells.clear();
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character and a single one ends
            // the quoting; what follows, up to the comma, goes into the same cell.
            if (c == u'"') {
                if (i + 1 < size && text.at(i + 1) == u'"') {
                    current.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A line break inside a quoted cell stays in the cell and is counted, so the next
                // row's number still matches its line in the file.
                if (c == u'\n')
                    ++row;
                current.append(c);
            }
            continue;
        }
        // A quote opens quoting only at a cell's start, and the blanks before it are dropped; any
        // other quote, or one after a closed quoted part, is kept as text.
        if (c == u'"' && current.trimmed().isEmpty() && !cellQuoted) {
            current.clear();
            quoted = true;
            cellQuoted = true;
        } else if (c == u',') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break, and a lone CR or LF also ends a row, so a blank line
            // gives a row of one empty cell.
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            endRow();
            ++row;
            rowStart = row;
        } else {
            current.append(c);
        }
    }
    if (quoted)
        throw StatementError(QStringLiteral("对账单第%1行的引号没有结束，文件可能已损坏。").arg(rowStart));
    // A last row without a closing line break is still emitted, while a text ending in a break
    // gives no extra empty row.
    if (!current.isEmpty() || !cells.isEmpty())
        endRow();
}

std::optional<StatementColumns> headerColumns(const QStringList &cells)
{
    // Indexed by kind; rank holds the position in names(kind) of the name chosen so far.
    int found[6] = {-1, -1, -1, -1, -1, -1};
    int rank[6] = {0, 0, 0, 0, 0, 0};
    for (int column = 0; column < cells.size(); ++column) {
        const QString name = headerName(cells.at(column));
        if (name.isEmpty())
            continue;
        // A name counts for the first kind that lists it, and break keeps it from counting for a
        // second kind.
        for (int kind = 0; kind < 6; ++kind) {
            const qsizetype at = names(kind).indexOf(name);
            if (at < 0)
                continue;
            // A better-ranked name replaces an earlier column, while on equal rank the leftmost
            // column stays; e.g. with 金额 at column 2 and 收入金额 at column 5, amount becomes column
            // 5.
            if (found[kind] < 0 || at < rank[kind]) {
                found[kind] = column;
                rank[kind] = int(at);
            }
            break;
        }
    }
    // A row without both a time and an amount column is not a header.
    if (found[0] < 0 || found[1] < 0)
        return std::nullopt;
    return StatementColumns{found[0], found[1], found[2], found[3], found[4], found[5]};
}

QDateTime parseTime(const QString &cell)
{
    const QString text = unquoted(cell);
    // Accepts e.g. 2024-05-03, 2024/5/3 14:05 and 2024年5月3日 14:05:09; a fractional second matches
    // but is dropped.
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/"
                       ".月]\\s*(\\d{1,2})\\s*日?(?:[\\sT]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?"
                       "(?:\\.\\d+)?)?$"));
    // Also accepts 20240503, 20240503 140509 and 20240503 14:05:09.
    static const QRegularExpression compact(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:\\s*(\\d{2}):?(\\d{2}):?(\\d{2}))?$"));
    QRegularExpressionMatch match = separated.match(text);
    if (!match.hasMatch())
        match = compact.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // A date alone gives midnight, and missing seconds are captured empty and read as 0.
    const QTime time = match.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // Out-of-range parts such as 2024-02-30 or 25:00 give an invalid QDateTime, not a rolled-over
    // one.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

std::optional<Money> parseAmount(const QString &cell)
{
    QString text;
    const QString trimmed = unquoted(cell);
    text.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // Currency signs, ASCII and full-width thousands separators, 元 and blanks are dropped
        // anywhere, e.g. ¥1,234.50 元 becomes 1234.50.
        if (c == u'¥' || c == u'￥' || c == u',' || c == u'，' || c == u'元' || c.isSpace())
            continue;
        text.append(c);
    }
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    // Allows an optional minus, at most nine whole digits and two decimals: .5 and 12. pass, while
    // 1.234 and 1e3 do not.
    static const QRegularExpression shape(QStringLiteral("^-?(\\d{1,9}(\\.\\d{0,2})?|\\.\\d{1,2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // Negative amounts pass here; Builder::addRow then leaves them out as not incoming.
    return Money::parse(text);
}

QString cleanReference(const QString &cell)
{
    QString reference;
    const QString text = unquoted(cell);
    reference.reserve(text.size());
    for (const QChar c : text) {
        // Unlike unquoted, this also removes blanks and quote marks inside the reference, so 4200
        // 0012 becomes 42000012.
        if (!c.isSpace() && c != u'"' && c != u'`' && c != u'\'')
            reference.append(c);
    }
    return reference;
}

std::optional<StatementColumns> parseMapping(const QString &text)
{
    QString plain = text;
    // Full-width commas count as separators, e.g. 1，3，5.
    plain.replace(u'，', u',');
    const QStringList parts = plain.split(u',');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int columns[3] = {-1, -1, -1};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int column = parts.at(i).trimmed().toInt(&ok);
        if (!ok || column < 1 || column > maxCellsPerRow)
            return std::nullopt;
        // Columns are typed from 1 and kept from 0, e.g. 2,5,1 gives time 1, amount 4 and
        // reference 0; with two parts the reference stays -1.
        columns[i] = column - 1;
    }
    StatementColumns mapping;
    mapping.time = columns[0];
    mapping.amount = columns[1];
    mapping.reference = columns[2];
    return mapping;
}

bool isIncoming(const QString &direction)
{
    // Cleaned like a header, so blanks and quotes before 收, 入 or 贷 do not matter.
    const QString text = headerName(direction);
    return text.startsWith(u'收') || text.startsWith(QStringLiteral("入")) || text.startsWith(QStringLiteral("贷"));
}

bool isSuccessful(const QString &status)
{
    const QString text = headerName(status);
    // Failure words are checked first, so 退款成功 or 未完成 count as unsuccessful although they hold a
    // success word; text with neither kind of word also counts as unsuccessful.
    for (const char *word : {"退款", "退回", "已退", "关闭", "失败", "撤销", "冲正", "处理中", "待", "未"}) {
        if (text.contains(QString::fromUtf8(word)))
            return false;
    }
    for (const char *word : {"成功", "已收钱", "已到账", "已入账", "已存入", "已收款", "已完成", "完成"}) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

Builder::Builder(const QDate &day, const std::optional<StatementColumns> &mapping)
    : m_day(day)
    , m_mapping(mapping)
{}

void Builder::addRow(int row, const QStringList &cells)
{
    if (!m_columns) {
        // Only rows up to headerSearchRows are tried as a header, and only until one is found.
        if (const std::optional<StatementColumns> header =
                row <= headerSearchRows ? headerColumns(cells) : std::nullopt) {
            m_statement.headerRow = row;
            m_columns = header;
            if (m_mapping) {
                // The clerk's mapping wins; the header still tells where direction, status and payer are.
                for (auto column :
                     {&StatementColumns::time, &StatementColumns::amount, &StatementColumns::reference,
                      &StatementColumns::direction, &StatementColumns::status, &StatementColumns::payer}) {
                    // Only mapping entries of 0 or above override; the header's columns stay for
                    // the rest.
                    if ((*m_mapping).*column >= 0)
                        (*m_columns).*column = (*m_mapping).*column;
                }
            }
            // The header row itself is not a payment.
            return;
        }
        if (!m_mapping) {
            // Row headerSearchRows, the last one tried, still gave no header; the error carries
            // true, as in finish.
            if (row >= headerSearchRows)
                throw StatementError(
                    QStringLiteral("在对账单的前%1行中没有找到表头（交易时间、金额等列名），请指定各列的位置。")
                        .arg(headerSearchRows),
                    true);
            return;
        }
        // With a mapping, rows above any header are read as they come: a payment row has a time.
    }
    // From here on, a found header, possibly overridden by the mapping, gives the columns; without
    // a header the mapping alone does.
    const StatementColumns &columns = m_columns ? *m_columns : *m_mapping;
    const QDateTime time = parseTime(cell(cells, columns.time));
    // Rows without a valid time are counted in notPayments only once a header was found; rows read
    // by the mapping alone go uncounted.
    if (!time.isValid()) {
        // Blank rows, totals and notes under the table; rows above it when no header was found.
        if (m_columns)
            ++m_statement.notPayments;
        return;
    }
    const QString amountText = cell(cells, columns.amount);
    const std::optional<Money> amount = parseAmount(amountText);
    if (!amount) {
        // A bank's list may leave the income cell of an outgoing line empty.
        if (unquoted(amountText).isEmpty() || unquoted(amountText) == u"-" || unquoted(amountText) == u"/") {
            ++m_statement.leftOut;
            return;
        }
        throw StatementError(
            QStringLiteral("对账单第%1行的金额“%2”不是金额，对账单未读取。").arg(row).arg(amountText.left(40)));
    }
    // Zero and negative amounts are never incoming; without a direction column every positive
    // amount is, and without a status column every line counts as successful.
    const bool incoming = *amount > Money() && (columns.direction < 0 || isIncoming(cell(cells, columns.direction)));
    const bool successful = columns.status < 0 || isSuccessful(cell(cells, columns.status));
    if (!incoming || !successful) {
        ++m_statement.leftOut;
        return;
    }
    // Left-out lines are counted before the day is checked, so an outgoing line of another day
    // goes to leftOut, not otherDays.
    if (time.date() != m_day) {
        ++m_statement.otherDays;
        return;
    }
    // row is the number passed in: the sheet row from read, or the line where the CSV row began
    // from readCsv.
    m_statement.lines.append(
        {row, time, *amount, cleanReference(cell(cells, columns.reference)), unquoted(cell(cells, columns.payer))});
}

Statement Builder::finish()
{
    // Reached with neither only when the input had fewer than headerSearchRows rows and no header,
    // since addRow throws at that row otherwise.
    if (!m_columns && !m_mapping)
        throw StatementError(QStringLiteral("对账单中没有找到表头（交易时间、金额等列名），请指定各列的位置。"), true);
    // The statement is moved out, so one Builder gives one result.
    return std::move(m_statement);
}

Statement read(const QList<QStringList> &rows, const QDate &day, const std::optional<StatementColumns> &mapping)
{
    Builder builder(day, mapping);
    // Sheet rows are numbered from 1 for the messages and headerRow.
    for (int row = 0; row < rows.size(); ++row)
        builder.addRow(row + 1, rows.at(row));
    return builder.finish();
}

Statement readCsv(const QByteArray &bytes, const QDate &day, const std::optional<StatementColumns> &mapping)
{
    Builder builder(day, mapping);
    forEachCsvRow(decode(bytes), [&builder](int row, const QStringList &cells) { builder.addRow(row, cells); });
    return builder.finish();
}

Statement readFile(const QString &path, const QDate &day, const std::optional<StatementColumns> &mapping)
{
    QString problem;
    // The size limit is passed to OutsideFile::read, which reports problems through problem, not
    // by throwing.
    const QByteArray bytes = OutsideFile::read(path, maxFileBytes, problem);
    if (!problem.isEmpty())
        throw StatementError(problem);
    // A workbook by its first bytes (Compound File or zip), whatever the file is called.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || bytes.startsWith("PK\x03\x04")) {
        try {
            // The workbook is read again by path, and XlsReader's errors become StatementErrors,
            // so callers catch a single type.
            return read(XlsReader::readFirstSheet(path), day, mapping);
        } catch (const XlsError &error) {
            throw StatementError(error.text());
        }
    }
    // Checked after the workbook test, which empty bytes cannot pass.
    if (bytes.isEmpty())
        throw StatementError(QStringLiteral("对账单“%1”是空文件。").arg(QFileInfo(path).fileName()));
    return readCsv(bytes, day, mapping);
}

} // namespace StatementReader
