// tevanu-xlsread: reads the first sheet of one workbook (.xls or .xlsx) for the program, in a process of its own.
// A file from outside may be built to make a reader misbehave; here that costs at most this process, which
// runs with bounded memory, processor time and no right to write files. The program opens the file (a regular
// file of bounded size) and hands it over as standard input; the result goes to standard output in the frame
// XlsReader reads (see XlsReader.cpp).
#include "core/spreadsheet/WorkbookParser.h"

#include <QStringEncoder>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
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

// The frame, written in pieces of at most a megabyte: the program reads one while the next is made, and no copy of
// the whole sheet is ever held.
class Frame
{
public:
    Frame() { m_buffer.reserve(chunk + 64); }

    void word(quint32 value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_buffer.append(bytes, 4);
        flushWhenFull();
    }
    void text(const QString &text)
    {
        // UTF-8 straight into the frame: no temporary array per cell.
        static QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + 4 + text.size() * 3);
        char *start = m_buffer.data() + at + 4;
        const qsizetype size = utf8.appendToBuffer(start, text) - start;
        m_buffer.resize(at + 4 + size);
        qToLittleEndian(quint32(size), m_buffer.data() + at);
        flushWhenFull();
    }
    void bytes(const char *data, qsizetype size) { m_buffer.append(data, size); }

    // Writes what is left; false when the program stopped listening.
    bool flush()
    {
        const char *p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, p, size_t(left));
            if (written <= 0)
                return m_ok = false;
            p += written;
            left -= written;
        }
        m_buffer.resize(0);
        return m_ok;
    }

private:
    static constexpr qsizetype chunk = 1 << 20;

    void flushWhenFull()
    {
        if (m_buffer.size() >= chunk)
            flush();
    }

    QByteArray m_buffer;
    bool m_ok = true;
};

// A pipe holds 64 KiB: a frame of megabytes would pass in a hundred turns of this process and the program, each
// waiting for the other to be scheduled. A pipe of a megabyte (the system's usual bound) takes a piece at once.
void widenPipe()
{
    for (int size = 1 << 20; size > 65536; size /= 2) {
        if (::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, size) >= 0)
            return;
    }
}

int refusal(const QString &reason)
{
    Frame frame;
    frame.bytes("TXR1\x01", 5);
    frame.text(reason);
    return frame.flush() ? 0 : 3;
}

} // namespace

int main(int argc, char *[])
{
    if (argc != 1 || isatty(STDIN_FILENO)) {
        std::fputs("usage: tevanu-xlsread < WORKBOOK (.xls or .xlsx)\n", stderr);
        return 2;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than any limit that means something here.
    limit(RLIMIT_AS, rlim_t(1536) * 1024 * 1024);
#endif
    limit(RLIMIT_CPU, 30);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CORE, 0);

    struct stat status
    {
    };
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

    widenPipe();
    Frame frame;
    frame.bytes("TXR1\x00", 5);
    frame.word(quint32(sheet.rows));
    frame.word(quint32(sheet.columns));
    frame.word(quint32(sheet.cells.size()));
    for (const SheetCells::Cell &cell : std::as_const(sheet.cells)) {
        frame.word(quint32(cell.row));
        frame.word(quint32(cell.column));
        frame.text(cell.text);
    }
    return frame.flush() ? 0 : 3;
}
