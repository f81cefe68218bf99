/*
 * Hashes and checks passwords with libsodium's Argon2id string format, refusing any password that
 * problem() flags before either step. hash and verify both make sure libsodium is initialised
 * first, and verify also refuses stored values that isHash does not recognise.
 */
#include "core/security/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace {

void ensureSodium()
{
    // The function-local static runs sodium_init once per process; a failure is remembered, and
    // every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

namespace PasswordHash {

QString problem(const QString &password)
{
    if (!password.isValidUtf16())
        return QStringLiteral("密码中含有无效的字符，请重新输入。");
    for (const QChar c : password) {
        // Other_Control is the Cc category, such as tab, newline and NUL.
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("密码中不能含有控制字符，请重新输入。");
    }
    return {};
}

QString hash(const QString &password)
{
    if (!problem(password).isEmpty())
        throw std::invalid_argument("the password holds a control character or half a surrogate pair");
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated ASCII string that fits this buffer.
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a login takes a fraction of a second on an office computer.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verify(const QString &storedHash, const QString &password)
{
    // A stored plain password fails the prefix check and returns false without reaching libsodium.
    if (!isHash(storedHash) || !problem(password).isEmpty())
        return false;
    ensureSodium();
    const QByteArray stored = storedHash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

} // namespace PasswordHash
