// tevanu-xlsread: reads the first sheet of one workbook (.xls or .xlsx) for the program, in a process of its own.
// A file from outside may be built to make a reader misbehave; here that costs at most this process, which
// runs with bounded memory, processor time and no right to write files. The program opens the file (a regular
// file of bounded size) and hands it over as standard input; the result goes to standard output in the frame
// XlsReader reads (see XlsReader.cpp).
#include "core/spreadsheet/WorkbookParser.h"

#include <QStringEncoder>
#include <QtEndian>

#include <cstdio>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void limit(int resource, rlim_t value)
{
    const rlimit bound{value, value};
    setrlimit(resource, &bound);
}

void writeWord(QByteArray &out, quint32 value)
{
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    out.append(bytes, 4);
}

void writeText(QByteArray &out, const QString &text)
{
    const qsizetype at = out.size();
    out.resize(at + 4 + text.size() * 3);
    char *start = out.data() + at + 4;
    // UTF-8 straight into the frame: no temporary array per cell.
    static QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype size = utf8.appendToBuffer(start, text) - start;
    out.resize(at + 4 + size);
    qToLittleEndian(quint32(size), out.data() + at);
}

int send(const QByteArray &out)
{
    const char *p = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, p, size_t(left));
        if (written <= 0)
            return 3;
        p += written;
        left -= written;
    }
    return 0;
}

int refusal(const QString &reason)
{
    QByteArray out("TXR1\x01", 5);
    writeText(out, reason);
    return send(out);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 1 || isatty(STDIN_FILENO)) {
        std::fputs("usage: tevanu-xlsread < WORKBOOK (.xls or .xlsx)\n", stderr);
        return 2;
    }
    (void)argv;
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than any limit that means something here.
    limit(RLIMIT_AS, rlim_t(1536) * 1024 * 1024);
#endif
    limit(RLIMIT_CPU, 30);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CORE, 0);

    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode))
        return refusal(QStringLiteral("无法打开文件。"));
    if (status.st_size > SheetCells::maxFileBytes)
        return refusal(QStringLiteral("文件过大，无法读取。"));
    // The file is mapped, not copied: the parsers read it in place.
    QByteArray bytes;
    if (status.st_size > 0) {
        void *mapped = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, STDIN_FILENO, 0);
        if (mapped == MAP_FAILED)
            return refusal(QStringLiteral("无法读取文件。"));
        bytes = QByteArray::fromRawData(static_cast<const char *>(mapped), qsizetype(status.st_size));
    }
    SheetCells::Sheet sheet;
    QString error;
    if (!WorkbookParser::readFirstSheet(bytes, sheet, error))
        return refusal(error);

    QByteArray out;
    qsizetype characters = 0;
    for (const SheetCells::Cell &cell : std::as_const(sheet.cells))
        characters += cell.text.size();
    out.reserve(17 + sheet.cells.size() * 12 + characters * 3);
    out.append("TXR1\x00", 5);
    writeWord(out, quint32(sheet.rows));
    writeWord(out, quint32(sheet.columns));
    writeWord(out, quint32(sheet.cells.size()));
    for (const SheetCells::Cell &cell : std::as_const(sheet.cells)) {
        writeWord(out, quint32(cell.row));
        writeWord(out, quint32(cell.column));
        writeText(out, cell.text);
    }
    return send(out);
}
