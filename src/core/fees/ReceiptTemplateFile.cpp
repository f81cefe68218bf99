#include "core/fees/ReceiptTemplateFile.h"

#include "core/shell/IniFile.h"

#include <QFileInfo>

namespace {

const QString Extension = QStringLiteral(".ls");

QString value(const IniFile &ini, const char *section, const QString &fallback = {})
{
    return ini.readString(QLatin1String(section), QStringLiteral("value"), fallback);
}

} // namespace

QString ReceiptTemplateFile::fileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.endsWith(Extension, Qt::CaseInsensitive) ? trimmed : trimmed + Extension;
}

QString ReceiptTemplateFile::nameRefusal(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("模板文件名不能为空！");
    // Characters that are path separators here or refused by the file systems templates may be copied to.
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : trimmed)
        if (refused.contains(c) || c.unicode() < 0x20)
            return QStringLiteral("模板文件名不能包含 \\ / : * ? \" < > | 等字符。");
    QString stem = fileName(trimmed);
    stem.chop(Extension.size());
    if (stem.trimmed().isEmpty() || stem == u"." || stem == u"..")
        return QStringLiteral("模板文件名不能为空！");
    return {};
}

bool ReceiptTemplateFile::save(const QString &file) const
{
    IniFile ini(file); // not loaded: the file is written anew
    for (const Line &line : lines)
        if (!line.item.trimmed().isEmpty())
            ini.writeString(QStringLiteral("sfxm"), line.item.trimmed(), line.amount);
    ini.writeString(QStringLiteral("yyje"), QStringLiteral("value"), due);
    ini.writeString(QStringLiteral("zkl"), QStringLiteral("value"), discount);
    ini.writeString(QStringLiteral("ssje"), QStringLiteral("value"), received);
    ini.writeBool(QStringLiteral("sffs"), QStringLiteral("value"), cash);
    ini.writeString(QStringLiteral("bz"), QStringLiteral("value"), note);
    return ini.save();
}

std::optional<ReceiptTemplateFile> ReceiptTemplateFile::load(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    IniFile ini(file);
    if (!ini.load())
        return std::nullopt;
    ReceiptTemplateFile result;
    for (const QString &key : ini.keys(QStringLiteral("sfxm")))
        result.lines.append({key, ini.readString(QStringLiteral("sfxm"), key)});
    result.due = value(ini, "yyje");
    result.discount = value(ini, "zkl", QStringLiteral("0"));
    result.received = value(ini, "ssje");
    result.cash = ini.readBool(QStringLiteral("sffs"), QStringLiteral("value"), true);
    result.note = value(ini, "bz");
    return result;
}
