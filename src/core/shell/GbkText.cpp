/*
 * Converts between GBK and Qt strings through iconv, using UTF-8 as the intermediate form. Every
 * path goes through convert, which fails as a whole rather than substituting characters.
 * decodeUtf8OrGbk first tries Qt's strict UTF-8 decoder and only falls back to GBK when that
 * reports an error.
 */
#include "core/shell/GbkText.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

// Converts the whole input or fails; no partial results, no replacement characters.
std::optional<QByteArray> convert(const char *to, const char *from, const QByteArray &input)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    // Starts the buffer at twice the input size plus 16 bytes; on E2BIG it grows below and the
    // conversion resumes.
    QByteArray output(input.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1))
            continue;
        // An invalid or incomplete sequence (any error other than a full buffer) fails the whole
        // conversion.
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        // The offset is saved before resize, because resize may move the buffer and make out
        // stale.
        const qsizetype used = out - output.data();
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = size_t(output.size() - used);
    }
    // Flush any shift state (none for these encodings, but iconv asks for it).
    if (ok && iconv(cd, nullptr, nullptr, &out, &outLeft) == size_t(-1))
        ok = false;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    // Shrinks the buffer to the bytes actually converted.
    output.resize(out - output.data());
    return output;
}

} // namespace

std::optional<QString> GbkText::decode(const QByteArray &bytes)
{
    // Empty input returns at once without opening iconv.
    if (bytes.isEmpty())
        return QString();
    const auto utf8 = convert("UTF-8", "GBK", bytes);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

std::optional<QString> GbkText::decodeUtf8OrGbk(const QByteArray &bytes)
{
    // Stateless, so hasError reflects only these bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decode(bytes);
}

std::optional<QByteArray> GbkText::encode(const QString &text)
{
    // Empty text gives empty bytes without calling iconv.
    if (text.isEmpty())
        return QByteArray();
    return convert("GBK", "UTF-8", text.toUtf8());
}
