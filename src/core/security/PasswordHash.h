#pragma once

#include <QString>

// Argon2id password hashes (libsodium's crypto_pwhash_str format, "$argon2id$...").
namespace PasswordHash {

// Why a password cannot be used, for the user, or an empty text: control characters and halves of surrogate
// pairs are refused (their UTF-8 form would make different typed passwords equal).
QString problem(const QString &password);
// Throws std::invalid_argument for a password with a problem().
QString hash(const QString &password);
// False for a password with a problem().
bool verify(const QString &storedHash, const QString &password);
// True when the stored value is a hash, false for a plain password left by an older database.
bool isHash(const QString &stored);

} // namespace PasswordHash
