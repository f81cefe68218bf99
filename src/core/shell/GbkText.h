#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// GBK (code page 936) conversion through iconv: settings and stored values written by older Windows
// installations use that code page.
namespace GbkText {

// nullopt when the bytes are not valid GBK.
std::optional<QString> decode(const QByteArray &bytes);
// Text written by this program (UTF-8) or carried over from an older installation (GBK): UTF-8 when the bytes are
// valid UTF-8, else GBK; nullopt when they are neither.
std::optional<QString> decodeUtf8OrGbk(const QByteArray &bytes);
// nullopt when the text holds a character GBK cannot represent.
std::optional<QByteArray> encode(const QString &text);

} // namespace GbkText
