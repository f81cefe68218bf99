/*
 * Reads and writes receipt template files as INI text and checks the names clerks give them.
 * `nameRefusal` runs the typed name through `fileName` and then checks the stem that is left
 * without the extension. `load` checks every line amount and the discount with the
 * `TemporaryReceiptStore` parsers and returns the plain-digit forms, so nothing refused reaches
 * the form. `save` writes only lines whose item is not blank.
 */
#include "core/fees/ReceiptTemplateFile.h"

#include "core/base/OutsideFile.h"
#include "core/fees/TemporaryReceiptStore.h"
#include "core/shell/IniFile.h"

#include <QFileInfo>

namespace {

// `fileName` compares this extension without regard to case, and `nameRefusal` chops exactly its
// length off the file name to get the stem.
const QString Extension = QStringLiteral(".ls");
// A template is a few dozen short lines; anything near this size is not one.
constexpr qint64 MaxFileSize = 1024 * 1024;

// Each single-value section keeps its value under the key "value"; the fallback is returned when
// the key is absent.
QString value(const IniFile &ini, const char *section, const QString &fallback = {})
{
    return ini.readString(QLatin1String(section), QStringLiteral("value"), fallback);
}

} // namespace

QString ReceiptTemplateFile::fileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // "收费" gives "收费.ls"; "收费.LS" is kept as typed because the comparison ignores case.
    return trimmed.endsWith(Extension, Qt::CaseInsensitive) ? trimmed : trimmed + Extension;
}

QString ReceiptTemplateFile::nameRefusal(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("模板文件名不能为空！");
    // Characters that are path separators here or refused by the file systems templates may be copied to.
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    // Control characters below 0x20 are refused along with the listed ones.
    for (const QChar c : trimmed)
        if (refused.contains(c) || c.unicode() < 0x20)
            return QStringLiteral("模板文件名不能包含 \\ / : * ? \" < > | 等字符。");
    QString stem = fileName(trimmed);
    stem.chop(Extension.size());
    // A name of only ".ls" leaves an empty stem, and "." or ".." would name a folder rather than a
    // file; all three are refused.
    if (stem.trimmed().isEmpty() || stem == u"." || stem == u"..")
        return QStringLiteral("模板文件名不能为空！");
    return {};
}

bool ReceiptTemplateFile::save(const QString &file) const
{
    IniFile ini(file); // not loaded: the file is written anew
    // Items are trimmed, and a line whose item is blank is dropped whatever its amount is.
    for (const Line &line : lines)
        if (!line.item.trimmed().isEmpty())
            ini.writeString(QStringLiteral("sfxm"), line.item.trimmed(), line.amount);
    // The due, discount and received texts are written exactly as held, with no check; `load` is
    // where they are checked.
    ini.writeString(QStringLiteral("yyje"), QStringLiteral("value"), due);
    ini.writeString(QStringLiteral("zkl"), QStringLiteral("value"), discount);
    ini.writeString(QStringLiteral("ssje"), QStringLiteral("value"), received);
    ini.writeBool(QStringLiteral("sffs"), QStringLiteral("value"), cash);
    ini.writeString(QStringLiteral("bz"), QStringLiteral("value"), note);
    return ini.save();
}

std::optional<ReceiptTemplateFile> ReceiptTemplateFile::load(const QString &file, QString *problem)
{
    QString why;
    const auto refuse = [&](const QString &text) -> std::optional<ReceiptTemplateFile> {
        if (problem)
            *problem = text;
        return std::nullopt;
    };
    if (problem)
        problem->clear();
    // A missing file is not a failure: `problem` stays cleared, so the caller can tell "no
    // template" apart from "bad template".
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const QString shown = QFileInfo(file).fileName();
    // `OutsideFile::read` reports a failure, including a file over the size limit, only through
    // `why`.
    const QByteArray bytes = OutsideFile::read(file, MaxFileSize, why);
    if (!why.isEmpty())
        return refuse(QStringLiteral("收据模板无法打开：") + why);
    IniFile ini(file);
    if (!ini.loadBytes(bytes) || ini.isRepaired())
        return refuse(QStringLiteral("收据模板“%1”无法读取：文件内容不是可识别的文字。").arg(shown));

    ReceiptTemplateFile result;
    const QStringList items = ini.keys(QStringLiteral("sfxm"));
    // `i + 1` is the line's position among the [sfxm] keys and is named in the refusal.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        const QString typed = ini.readString(QStringLiteral("sfxm"), item);
        // A full-width "１２．５" becomes "12.5" before the check, and the plain form is what gets
        // stored. A blank amount stays empty and is accepted.
        const QString amount = TemporaryReceiptStore::plainDigits(typed).trimmed();
        // "1000000000" has ten whole digits and fails `parseLineAmount`. The message quotes the
        // item and the typed amount, each cut to 40 characters.
        if (!amount.isEmpty() && !TemporaryReceiptStore::parseLineAmount(amount))
            return refuse(QStringLiteral("收据模板“%1”第%2行“%3”的金额“%4”无效（应为0～999999999.99，最多两位小数），"
                                         "模板未打开。")
                              .arg(shown)
                              .arg(i + 1)
                              .arg(item.left(40), typed.left(40)));
        result.lines.append({item, amount});
    }
    const QString discount = TemporaryReceiptStore::plainDigits(value(ini, "zkl")).trimmed();
    if (!discount.isEmpty() && !TemporaryReceiptStore::parseDiscount(discount))
        return refuse(QStringLiteral("收据模板“%1”的折扣“%2”无效（应为0～9.9，最多一位小数），模板未打开。")
                          .arg(shown, value(ini, "zkl").left(40)));
    // A blank discount becomes "0". "9.5" passes, while "10" and "9.55" are refused by
    // `parseDiscount`.
    result.discount = discount.isEmpty() ? QStringLiteral("0") : discount;
    result.due = value(ini, "yyje");
    result.received = value(ini, "ssje");
    // A file without [sffs] counts as cash.
    result.cash = ini.readBool(QStringLiteral("sffs"), QStringLiteral("value"), true);
    result.note = value(ini, "bz");
    return result;
}
