/*
 * Pure checks on what the upgrade server sends: version texts, remote file names, module types,
 * the module list's detached signature, and the list itself. Upgrader::run verifies the signature
 * over the exact list bytes before parseModuleList reads them. parseModuleList uses parseVersion
 * for each line. Failures come back as an empty string or nullopt, with a message where a reason
 * is given.
 */
#include "core/upgrade/UpgradeRules.h"

#include <QStringList>

#include <sodium.h>

#include <limits>

namespace UpgradeRules {

std::optional<ModuleVersion> parseVersion(const QString &text)
{
    // An empty text splits into one empty part, which is refused below. "1.2" gives two parts, and
    // the last two numbers stay 0.
    const QStringList parts = text.split(u'.');
    if (parts.size() > 4)
        return std::nullopt;
    ModuleVersion version{0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // The ten-digit cap keeps the quint64 accumulation from overflowing, since the largest
        // accepted part is 9999999999.
        if (part.isEmpty() || part.size() > 10)
            return std::nullopt;
        quint64 value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + quint64(c.unicode() - u'0');
        }
        // For example, "4294967296" passes the length check but exceeds quint32, so it is refused
        // here.
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
        version[std::size_t(i)] = quint32(value);
    }
    return version;
}

bool isNewer(const ModuleVersion &announced, const ModuleVersion &local)
{
    return announced > local;
}

QString localName(const QString &announcedName)
{
    // Backslashes become slashes first, so "a\..\b" is caught by the segment check the same way as
    // "a/../b".
    const QStringList segments = QString(announcedName).replace(u'\\', u'/').split(u'/');
    // A "." or ".." anywhere points somewhere else than the list says, on the server or here: refused.
    for (const QString &segment : segments)
        if (segment == u"." || segment == u"..")
            return {};
    // A name ending in a separator leaves an empty last segment and is refused. "img/logo.png"
    // gives "logo.png".
    const QString &name = segments.constLast();
    if (name.isEmpty())
        return {};
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == u'\x7f' || c == u':')
            return {};
    return name;
}

QString homeFolderOf(const QString &type)
{
    if (type == u"1")
        return QStringLiteral("prt");
    if (type == u"2")
        return QStringLiteral("image");
    if (type == u"3")
        return QStringLiteral("config");
    return {};
}

QString verifySignature(const QByteArray &list, const QByteArray &signatureBase64, const QString &publicKeyBase64)
{
    // sodium_init returns 0 on first success and 1 when it has already run, so only a negative
    // value is a failure.
    if (sodium_init() < 0)
        return QStringLiteral("签名校验组件无法启动");
    const auto key =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("升级签名公钥格式不正确");
    const auto signature =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES)
        return QStringLiteral("文件清单的签名格式不正确");
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
                                    reinterpret_cast<const unsigned char *>(list.constData()), quint64(list.size()),
                                    reinterpret_cast<const unsigned char *>(key.decoded.constData())) != 0)
        return QStringLiteral("文件清单的签名不正确");
    return {};
}

std::optional<QList<UpgradeModule>> parseModuleList(const QByteArray &bytes, QString *error)
{
    const auto fail = [error](int line, const QString &why) -> std::optional<QList<UpgradeModule>> {
        if (error)
            *error = QStringLiteral("文件清单第%1行%2").arg(line).arg(why);
        return std::nullopt;
    };
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are not valid UTF-8 decode into replacement characters, so re-encoding them no
    // longer matches the input.
    if (text.toUtf8() != bytes)
        return fail(1, QStringLiteral("不是UTF-8文本"));
    QList<UpgradeModule> modules;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // The number counts blank and skipped lines too, so it names the line as it stands in the
        // file.
        const int number = int(i + 1);
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 5)
            return fail(number, QStringLiteral("应有5项，以制表符分隔"));
        UpgradeModule module;
        module.type = fields.at(0);
        module.versionText = fields.at(1);
        module.name = fields.at(2);
        const auto version = parseVersion(module.versionText);
        // parseVersion accepts one to four parts, but a list line needs exactly four, so "1.2.3"
        // is refused here.
        if (!version || module.versionText.count(u'.') != 3)
            return fail(number, QStringLiteral("的版本号不是四段数字"));
        module.version = *version;
        bool ok = false;
        module.size = fields.at(3).toLongLong(&ok);
        // A leading "+" is refused separately, and a minus sign is caught by the size < 0 test.
        if (!ok || module.size < 0 || module.size > MaxModuleBytes || fields.at(3).startsWith(u'+'))
            return fail(number, QStringLiteral("的文件大小不正确"));
        const QString hash = fields.at(4);
        // Uppercase hex is refused, so each hash has only one accepted spelling. fromHex then
        // turns the 64 characters into 32 raw bytes.
        bool lowerHex = hash.size() == 64;
        for (QChar c : hash)
            lowerHex = lowerHex && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
        if (!lowerHex)
            return fail(number, QStringLiteral("的SHA-256不是64位小写十六进制"));
        module.sha256 = QByteArray::fromHex(hash.toLatin1());
        if (module.name.isEmpty())
            return fail(number, QStringLiteral("没有文件名"));
        modules.append(module);
    }
    return modules;
}

} // namespace UpgradeRules
