/*
 * Implements the reversible encoding of stored values. encipher trims the text, converts it to
 * GBK, zero-fills it to whole 16-byte blocks and runs it through AES-ECB without padding. It then
 * Base64-encodes the result, breaks it into 76-character lines joined by CR LF, and writes every
 * character as two uppercase hexadecimal digits. decipher undoes the same steps in reverse order,
 * and it returns a message instead of throwing when the input is malformed. Both directions share
 * keyBytes and runAes, so the key is derived the same way each time.
 */
#include "core/security/StringCipher.h"

#include "core/shell/GbkText.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace {

// The AES block size in bytes; the zero fill in encipher and the length check in decipher both
// depend on it.
constexpr int BlockSize = 16;
// The number of Base64 characters on each line before a CR LF.
constexpr qsizetype LineLength = 76;

// Trims what the stored format treats as blank: every character up to U+0020 (zero padding included).
QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Returns nullptr for any other size. Both public functions call this first as their key-size
// check, so runAes is only reached with a valid cipher.
const EVP_CIPHER *cipherFor(int keyBits)
{
    switch (keyBits) {
    case 128:
        return EVP_aes_128_ecb();
    case 192:
        return EVP_aes_192_ecb();
    case 256:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// Worked example: 256 bits and a 40-character key give size 32 and copied = min(32, 40) = 32, so
// the key holds the first 16 characters. A 5-character key at 128 bits copies 5 bytes and leaves
// 11 zeros.
QByteArray keyBytes(const QString &key, int keyBits)
{
    const qsizetype size = keyBits / 8;
    QByteArray bytes(size, '\0');
    QByteArray utf16le;
    utf16le.reserve(key.size() * 2);
    for (QChar c : key) {
        // Each code unit is appended low byte first, then high byte, which is UTF-16LE order.
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    // The number of bytes copied is the key's length in characters, not in bytes (the stored format's rule).
    const qsizetype copied = std::min(size, key.size());
    for (qsizetype i = 0; i < copied; ++i)
        bytes[i] = utf16le.at(i);
    return bytes;
}

// Runs whole blocks through AES-ECB without padding.
QByteArray runAes(const QByteArray &input, const QString &key, int keyBits, bool encrypt)
{
    const EVP_CIPHER *cipher = cipherFor(keyBits);
    const QByteArray keyData = keyBytes(key, keyBits);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Room for one extra block, the most EVP_CipherUpdate plus EVP_CipherFinal_ex may write. With
    // padding off and whole blocks, exactly input.size() bytes come out.
    QByteArray output(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    const auto *keyPointer = reinterpret_cast<const unsigned char *>(keyData.constData());
    // The chain stops at the first step that fails, and unique_ptr frees the context even on the
    // throw. With padding off, EVP_CipherFinal_ex fails on input that is not whole blocks, so such
    // input ends here as the exception.
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, keyPointer, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char *>(output.data()) + written, &finalWritten) !=
            1)
        throw std::runtime_error("AES cipher failed");
    // Shrinks the buffer to the bytes actually produced.
    output.resize(written + finalWritten);
    return output;
}

// Gives -1 for any character that is not a hexadecimal digit, so the caller can reject the whole
// value.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

DecipherResult failure(const QString &message)
{
    return DecipherResult{QString(), message};
}

} // namespace

QString encipher(const QString &plain, const QString &key, int keyBits)
{
    if (!cipherFor(keyBits))
        throw std::invalid_argument("key size must be 128, 192 or 256 bits");
    // Trimming comes first, so a blank text returns empty before the GBK check or any cipher work.
    const QString text = trimControls(plain);
    if (text.isEmpty())
        return QString();
    const auto encoded = GbkText::encode(text);
    if (!encoded)
        throw std::invalid_argument("the text holds characters the GBK code page cannot store");

    QByteArray data = *encoded;
    // Example: 20 GBK bytes leave 20 % 16 = 4, so 12 zeros are added, making 32 bytes (two
    // blocks). A length that is already a multiple of 16 gets no extra block.
    if (data.size() % BlockSize != 0)
        data.append(BlockSize - data.size() % BlockSize, '\0');
    const QByteArray base64 = runAes(data, key, keyBits, true).toBase64();

    QByteArray lines;
    // Example: 64 cipher bytes give 88 Base64 characters, written as a line of 76 and a line of 12
    // with CR LF between them.
    for (qsizetype i = 0; i < base64.size(); i += LineLength) {
        if (i > 0)
            lines.append("\r\n");
        lines.append(base64.mid(i, LineLength));
    }
    // The CR LF separators are hex-encoded along with the rest, as 0D0A.
    return QString::fromLatin1(lines.toHex().toUpper());
}

DecipherResult decipher(const QString &stored, const QString &key, int keyBits)
{
    if (!cipherFor(keyBits))
        return failure(QStringLiteral("密钥长度必须是128、192或256位"));
    const QString hex = stored.trimmed();
    if (hex.isEmpty())
        return DecipherResult{};
    // Rejecting an odd count here keeps hex.at(i + 1) in range inside the loop below.
    if (hex.size() % 2 != 0)
        return failure(QStringLiteral("加密数据格式错误：十六进制位数不成对"));

    QByteArray base64;
    base64.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex.at(i).unicode());
        const int low = hexValue(hex.at(i + 1).unicode());
        if (high < 0 || low < 0)
            return failure(QStringLiteral("加密数据格式错误：不是十六进制数字"));
        const char c = char(high * 16 + low);
        // Line breaks are dropped wherever they fall, so line lengths other than 76 still decode.
        if (c != '\r' && c != '\n')
            base64.append(c);
    }

    // Any character outside the Base64 alphabet makes this return no value instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return failure(QStringLiteral("加密数据格式错误：不是Base64编码"));
    const QByteArray cipherBytes = *decoded;
    // An empty result arises, for example, when the hex held nothing but line breaks.
    if (cipherBytes.isEmpty() || cipherBytes.size() % BlockSize != 0)
        return failure(QStringLiteral("加密数据格式错误：密文长度不是16字节的倍数"));

    // Whole blocks were checked above, so the only failures left in runAes are OpenSSL errors,
    // which throw.
    const QByteArray plainBytes = runAes(cipherBytes, key, keyBits, false);
    // Cut the zero fill before decoding, so only the text itself has to be valid GBK.
    qsizetype end = plainBytes.size();
    while (end > 0 && plainBytes.at(end - 1) == '\0')
        --end;
    const auto text = GbkText::decode(plainBytes.left(end));
    if (!text)
        return failure(QStringLiteral("加密数据无法解密：密钥不符或数据已损坏"));
    // A wrong key usually fails the GBK decode above; when it does not, garbled text is returned
    // here.
    return DecipherResult{trimControls(*text), QString()};
}
