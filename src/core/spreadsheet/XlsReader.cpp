#include "core/spreadsheet/XlsReader.h"

#include "core/base/OutsideFile.h"
#include "core/spreadsheet/SheetCells.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <unistd.h>

namespace {

QString fileError(const QString &fileName, const QString &reason)
{
    return QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), reason);
}

// The helper beside the program, else where the environment or the build tree says.
QString helperExecutable()
{
    const QString fromEnvironment = qEnvironmentVariable("TEVANU_XLSREAD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tevanu-xlsread");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef TEVANU_XLSREAD_BUILD_PATH
    return QStringLiteral(TEVANU_XLSREAD_BUILD_PATH);
#else
    return {};
#endif
}

// The helper's frame, in this machine's byte order (it never leaves the machine), in 32-bit words: "TXR2", then
// - 1 and a reason for the user: its length and that many UTF-16 units;
// - or 0 and the sheet: rows, columns, the number of distinct texts, of words of cells and of characters of all
//   texts; where each text ends among the characters; the cells, as runs of cells side by side in a row (row,
//   first column, number of cells, then each cell's text number); the characters of all texts in UTF-16. A text
//   that many cells show (a shared string) comes once, and the cells share one copy.
// Everything is checked: the helper is ours, but it read a file from outside.
class Frame
{
public:
    static constexpr quint32 magic = 0x32525854;

    explicit Frame(const QByteArray &bytes)
        : m_bytes(bytes)
    {}
    bool has(qint64 words) const { return words >= 0 && words <= (m_bytes.size() - m_position) / 4; }
    quint32 word()
    {
        m_position += 4;
        return wordAt(m_position - 4);
    }
    quint32 wordAt(qint64 offset) const { return qFromUnaligned<quint32>(m_bytes.constData() + offset); }
    qint64 position() const { return m_position; }
    void skipWords(qint64 count) { m_position += 4 * count; }
    // `count` UTF-16 units, the rest of the frame.
    bool lastCharacters(qint64 count, const char16_t *&characters)
    {
        if (m_bytes.size() - m_position != 2 * count)
            return false;
        characters = reinterpret_cast<const char16_t *>(m_bytes.constData() + m_position);
        m_position = m_bytes.size();
        return true;
    }

private:
    const QByteArray &m_bytes;
    qint64 m_position = 0;
};

} // namespace

QString XlsReader::numberText(double value)
{
    return SheetCells::numberText(value);
}

QString XlsReader::openFilter()
{
    return QStringLiteral("Excel工作簿|*.xlsx;*.xls;*.XLSX;*.XLS");
}

QList<QStringList> XlsReader::readFirstSheet(const QString &fileName)
{
    QString problem;
    const std::unique_ptr<QFile> file = OutsideFile::open(fileName, SheetCells::maxFileBytes, problem);
    if (!file)
        throw XlsError(problem);

    const QString helper = helperExecutable();
    if (helper.isEmpty() || !QFileInfo(helper).isExecutable())
        throw XlsError(fileError(fileName, QStringLiteral("找不到表格读取程序 tevanu-xlsread，请重新安装本软件。")));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The helper's memory in large pages where the kernel offers them, its heap grown and kept 16 MiB at a time: a
    // sheet of many cells then costs a few hundred page faults rather than thousands, the larger part of its time
    // otherwise.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                       QStringLiteral("glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216"));
    process.setProcessEnvironment(environment);
    // The helper reads the file this process opened and checked, as its standard input: it never opens a path.
    const int handle = file->handle();
    process.setChildProcessModifier([handle] { ::dup2(handle, STDIN_FILENO); });
    process.start(helper, {});
    if (!process.waitForStarted(30000))
        throw XlsError(fileError(fileName, QStringLiteral("无法启动表格读取程序 tevanu-xlsread。")));
    // The helper's own processor-time limit ends a busy loop; this ends anything else.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        throw XlsError(fileError(fileName, QStringLiteral("读取超时，文件可能已损坏。")));
    }
    const QByteArray output = process.readAllStandardOutput();
    const auto broken = [&fileName] {
        return XlsError(
            fileError(fileName, QStringLiteral("文件已损坏或不是Excel工作簿（.xls或.xlsx），读取未能完成。")));
    };
    Frame frame(output);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !frame.has(2) ||
        frame.word() != Frame::magic)
        throw broken();
    const char16_t *characters = nullptr;
    if (frame.word() != 0) {
        const quint32 size = frame.has(1) ? frame.word() : 0;
        if (size == 0 || !frame.lastCharacters(size, characters))
            throw broken();
        throw XlsError(fileError(fileName, QString(reinterpret_cast<const QChar *>(characters), size)));
    }
    if (!frame.has(5))
        throw broken();
    const quint32 rows = frame.word(), columns = frame.word(), textCount = frame.word(), cellWords = frame.word(),
                  characterCount = frame.word();
    if (rows > 1048576 || columns > 16384 || qint64(rows) * columns > SheetCells::maxGridCells ||
        textCount > cellWords || cellWords > 4 * SheetCells::maxGridCells ||
        characterCount > SheetCells::maxTextCharacters || !frame.has(textCount + qint64(cellWords)))
        throw broken();
    const qint64 textEnds = frame.position();
    frame.skipWords(textCount);
    const qint64 cells = frame.position();
    frame.skipWords(cellWords);
    if (!frame.lastCharacters(characterCount, characters))
        throw broken();

    QList<QString> texts;
    texts.reserve(textCount);
    quint32 start = 0;
    for (quint32 i = 0; i < textCount; ++i) {
        const quint32 end = frame.wordAt(textEnds + 4 * qint64(i));
        if (end < start || end > characterCount)
            throw broken();
        texts.append(QString(reinterpret_cast<const QChar *>(characters + start), end - start));
        start = end;
    }
    if (start != characterCount)
        throw broken();
    QList<QStringList> sheet(rows, QStringList(columns));
    for (qint64 at = cells, end = cells + 4 * qint64(cellWords); at < end;) {
        if (end - at < 16)
            throw broken();
        const quint32 row = frame.wordAt(at), column = frame.wordAt(at + 4), length = frame.wordAt(at + 8);
        at += 12;
        if (row >= rows || column >= columns || length == 0 || length > columns - column ||
            qint64(length) > (end - at) / 4)
            throw broken();
        QString *cell = sheet[row].data() + column;
        for (const qint64 last = at + 4 * qint64(length); at < last; at += 4) {
            const quint32 text = frame.wordAt(at);
            if (text >= textCount)
                throw broken();
            *cell++ = texts[text];
        }
    }
    return sheet;
}
