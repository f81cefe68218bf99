// tevanu-xlsread: reads the first sheet of one workbook (.xls or .xlsx) for the program, in a process of its own.
// A file from outside may be built to make a reader misbehave; here that costs at most this process, which
// runs with bounded memory, processor time and no right to write files. The program opens the file (a regular
// file of bounded size) and hands it over as standard input; the result goes to standard output in the frame
// XlsReader reads (see XlsReader.cpp).
#include "core/spreadsheet/WorkbookParser.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

namespace {

void limit(int resource, rlim_t value)
{
    const rlimit bound{value, value};
    setrlimit(resource, &bound);
}

// Room for up to `capacity` plain values, reserved at once: what a sheet does not fill is never touched and costs
// nothing, and the values never move as they come (a growing array would copy them at every step). Large pages
// where the kernel offers them: a few page faults rather than one every 4 KiB.
template <typename T> class ReservedArray
{
public:
    explicit ReservedArray(qint64 capacity)
        : m_capacity(size_t(capacity))
        , m_reserved(m_capacity * sizeof(T) + largePage)
    {
        void *room =
            ::mmap(nullptr, m_reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (room == MAP_FAILED)
            throw std::bad_alloc();
        m_room = static_cast<char *>(room);
        // From a large-page boundary: only whole large pages can be large.
        char *start = m_room + (largePage - reinterpret_cast<quintptr>(m_room) % largePage) % largePage;
        ::madvise(start, m_capacity * sizeof(T), MADV_HUGEPAGE);
        m_data = reinterpret_cast<T *>(start);
    }
    ~ReservedArray() { ::munmap(m_room, m_reserved); }
    ReservedArray(const ReservedArray &) = delete;
    ReservedArray &operator=(const ReservedArray &) = delete;

    void append(T value)
    {
        if (m_size == m_capacity)
            throw std::bad_alloc();
        m_data[m_size++] = value;
    }
    void append(const T *values, size_t count)
    {
        if (count > m_capacity - m_size)
            throw std::bad_alloc();
        std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }
    T &at(size_t index) { return m_data[index]; }
    const T *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t largePage = 2 * 1024 * 1024;

    size_t m_capacity = 0;
    size_t m_reserved = 0;
    char *m_room = nullptr;
    T *m_data = nullptr;
    size_t m_size = 0;
};

// The frame (described in XlsReader.cpp): every distinct text once, then the cells as runs along a row, each cell as
// its text number. A text of the workbook's shared table is sent the first time a cell shows it; every other cell
// that shows it only names its number, and the program shares one copy among them. Held whole until the parser has
// accepted the file: a refusal halfway sends no cells.
class SheetFrame : public SheetCells::CellSink
{
public:
    static constexpr quint32 magic = 0x32525854; // "TXR2"

    void cell(int row, int column, const QString &text, qsizetype shared) override
    {
        quint32 number;
        if (shared < 0) {
            number = addText(text);
        } else {
            if (size_t(shared) >= m_sharedNumbers.size())
                m_sharedNumbers.resize(qMax<size_t>(size_t(shared) + 1, 2 * m_sharedNumbers.size()));
            quint32 &sent = m_sharedNumbers[size_t(shared)];
            if (sent == 0)
                sent = addText(text) + 1;
            number = sent - 1;
        }
        // A cell right of the last one lengthens its run; any other starts a run: row, first column, length.
        if (m_runLength == 0 || quint32(row) != m_runRow || quint32(column) != m_runEnd) {
            m_runLength = m_cells.size() + 2;
            m_runRow = quint32(row);
            m_runEnd = quint32(column);
            m_cells.append(m_runRow);
            m_cells.append(m_runEnd);
            m_cells.append(0);
        }
        m_cells.append(number);
        ++m_cells.at(m_runLength);
        ++m_runEnd;
    }
    void finish(int rows, int columns) override
    {
        m_rows = quint32(rows);
        m_columns = quint32(columns);
    }

    // Writes the frame; false when the program stopped listening.
    bool write() const
    {
        const quint32 header[] = {magic,
                                  0,
                                  m_rows,
                                  m_columns,
                                  quint32(m_textEnds.size()),
                                  quint32(m_cells.size()),
                                  quint32(m_characters.size())};
        return writeAll(header, sizeof header) && writeAll(m_textEnds.data(), m_textEnds.size() * sizeof(quint32)) &&
               writeAll(m_cells.data(), m_cells.size() * sizeof(quint32)) &&
               writeAll(m_characters.data(), m_characters.size() * sizeof(char16_t));
    }

    static bool writeAll(const void *data, size_t size)
    {
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, p, size);
            if (written <= 0)
                return false;
            p += written;
            size -= size_t(written);
        }
        return true;
    }

private:
    quint32 addText(const QString &text)
    {
        m_characters.append(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
        m_textEnds.append(quint32(m_characters.size()));
        return quint32(m_textEnds.size() - 1);
    }

    quint32 m_rows = 0;
    quint32 m_columns = 0;
    std::vector<quint32> m_sharedNumbers; // by shared number: the text's number in the frame plus one, 0 unsent
    // As much as the parsers let through: cells and texts up to the largest sheet, characters up to the most text.
    ReservedArray<quint32> m_textEnds{SheetCells::maxGridCells};  // where each text ends in m_characters
    ReservedArray<quint32> m_cells{4 * SheetCells::maxGridCells}; // runs: row, first column, length, text numbers
    size_t m_runLength = 0;                                       // where the last run's length is, 0 before the first
    quint32 m_runRow = 0;
    quint32 m_runEnd = 0; // the column after the last run
    ReservedArray<char16_t> m_characters{SheetCells::maxTextCharacters};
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
    const quint32 header[] = {SheetFrame::magic, 1, quint32(reason.size())};
    return SheetFrame::writeAll(header, sizeof header) &&
                   SheetFrame::writeAll(reason.constData(), size_t(reason.size()) * sizeof(char16_t))
               ? 0
               : 3;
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
    SheetFrame frame;
    QString error;
    if (!WorkbookParser::readFirstSheet(bytes, frame, error))
        return refusal(error);
    widenPipe();
    return frame.write() ? 0 : 3;
}
