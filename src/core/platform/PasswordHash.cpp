/*
 * Hashes and checks passwords in libsodium's Argon2id string format, initialising the library once
 * on first use.
 */
#include "core/platform/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace {

void ensureSodium()
{
    // The static is initialised once; a failed sodium_init makes every later call throw as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

namespace PasswordHash {

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a login takes a fraction of a second on an office computer.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // crypto_pwhash_str writes a NUL-terminated ASCII string holding algorithm, parameters, salt
    // and hash, so verify needs nothing else.
    return QString::fromLatin1(out);
}

bool verify(const QString &storedHash, const QString &password)
{
    // A plain stored password never matches, even when it equals the typed one.
    if (!isHash(storedHash))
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
