#pragma once

#include <QString>

// The string cipher of stored account values (e-mail sender name and password in Config.ini).
//
// encipher: trim blanks and control characters at both ends; encode as GBK; AES (128, 192 or 256 bits) in ECB mode
// with a zero-filled last block; Base64 with CR LF between lines of 76 characters; every Base64 character written
// as two uppercase hexadecimal digits. The key is a zero-filled block into which the first n bytes of the key
// text's UTF-16LE form are copied, n being the key's length in characters (so an eight-character key
// contributes its first four characters). Values stored by older installations read back unchanged.

struct DecipherResult
{
    QString text;  // the plain text, trimmed; empty on error
    QString error; // empty on success; otherwise a message the caller can show
    bool ok() const { return error.isEmpty(); }
};

// Throws std::invalid_argument when the text holds a character GBK cannot represent, or keyBits is not
// 128, 192 or 256. An empty (or blank) text gives an empty value.
QString encipher(const QString &plain, const QString &key, int keyBits = 128);

// Reverses encipher. Bad hexadecimal, bad Base64, a cipher length that is not a multiple of 16 bytes or bytes that
// are not GBK after deciphering give an error. An empty value gives an empty text.
DecipherResult decipher(const QString &stored, const QString &key, int keyBits = 128);
