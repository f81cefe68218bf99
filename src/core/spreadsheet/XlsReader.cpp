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

// Reads the helper's frame: "TXR1", then 0 and the sheet, or 1 and a reason. Everything is checked: the
// helper is ours, but it read a file from outside.
class Frame
{
public:
    explicit Frame(const QByteArray &bytes)
        : m_bytes(bytes)
    {}
    bool has(qint64 count) const { return m_position + count <= m_bytes.size(); }
    quint32 word()
    {
        const quint32 value = qFromLittleEndian<quint32>(m_bytes.constData() + m_position);
        m_position += 4;
        return value;
    }
    bool text(QString &out)
    {
        if (!has(4))
            return false;
        const quint32 size = word();
        if (!has(size))
            return false;
        out = QString::fromUtf8(m_bytes.constData() + m_position, size);
        m_position += size;
        return true;
    }
    quint8 byte() { return quint8(m_bytes.at(m_position++)); }
    bool atEnd() const { return m_position == m_bytes.size(); }

private:
    const QByteArray &m_bytes;
    qint64 m_position = 4;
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
    // The helper's memory in large pages where the kernel offers them: a sheet of many cells then costs a few
    // hundred page faults rather than thousands, the larger part of its time otherwise.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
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
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !output.startsWith("TXR1"))
        throw broken();

    Frame frame(output);
    if (!frame.has(1))
        throw broken();
    if (frame.byte() != 0) {
        QString reason;
        if (!frame.text(reason))
            throw broken();
        throw XlsError(fileError(fileName, reason));
    }
    if (!frame.has(12))
        throw broken();
    const quint32 rows = frame.word(), columns = frame.word(), cells = frame.word();
    if (rows > 1048576 || columns > 16384 || qint64(rows) * columns > SheetCells::maxGridCells ||
        cells > qint64(rows) * columns)
        throw broken();
    QList<QStringList> sheet(rows, QStringList(columns));
    for (quint32 i = 0; i < cells; ++i) {
        if (!frame.has(8))
            throw broken();
        const quint32 row = frame.word(), column = frame.word();
        QString text;
        if (row >= rows || column >= columns || !frame.text(text))
            throw broken();
        sheet[row][column] = text;
    }
    if (!frame.atEnd())
        throw broken();
    return sheet;
}
