#pragma once

#include <QString>

// Argon2id password hashes (libsodium's crypto_pwhash_str format, "$argon2id$...").
namespace PasswordHash {

QString hash(const QString &password);
bool verify(const QString &storedHash, const QString &password);
// True when the stored value is a hash, false for a plain password left by an older database.
bool isHash(const QString &stored);

} // namespace PasswordHash
