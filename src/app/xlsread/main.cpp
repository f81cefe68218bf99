// tevanu-xlsread: reads the first sheet of one .xls file for the program, in a process of its own.
// A file from outside may be built to make a reader misbehave; here that costs at most this process, which
// runs with bounded memory, processor time and no right to write files. The result goes to standard output
// in the frame XlsReader reads (see XlsReader.cpp).
#include "core/spreadsheet/XlsParser.h"

#include <QFile>

#include <cstdio>
#include <sys/resource.h>

namespace {

void limit(int resource, rlim_t value)
{
    const rlimit bound{value, value};
    setrlimit(resource, &bound);
}

void writeWord(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void writeText(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    writeWord(out, quint32(bytes.size()));
    out.append(bytes);
}

int send(const QByteArray &out)
{
    return std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size()) && std::fflush(stdout) == 0
               ? 0
               : 3;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: tevanu-xlsread FILE.xls\n", stderr);
        return 2;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than any limit that means something here.
    limit(RLIMIT_AS, rlim_t(1536) * 1024 * 1024);
#endif
    limit(RLIMIT_CPU, 30);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CORE, 0);

    QByteArray out("TXR1");
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        out.append('\x01');
        writeText(out, QStringLiteral("无法打开文件。"));
        return send(out);
    }
    if (file.size() > XlsParser::maxFileBytes) {
        out.append('\x01');
        writeText(out, QStringLiteral("文件过大，无法读取。"));
        return send(out);
    }
    const QByteArray bytes = file.readAll();
    XlsParser::Sheet sheet;
    QString error;
    if (!XlsParser::readFirstSheet(bytes, sheet, error)) {
        out.append('\x01');
        writeText(out, error);
        return send(out);
    }
    out.append('\x00');
    writeWord(out, quint32(sheet.rows));
    writeWord(out, quint32(sheet.columns));
    writeWord(out, quint32(sheet.cells.size()));
    for (const XlsParser::Cell &cell : std::as_const(sheet.cells)) {
        writeWord(out, quint32(cell.row));
        writeWord(out, quint32(cell.column));
        writeText(out, cell.text);
    }
    return send(out);
}
