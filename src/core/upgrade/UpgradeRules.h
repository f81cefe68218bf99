#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A version of four numbers (major, minor, release, build), compared number by number.
using ModuleVersion = std::array<quint32, 4>;

// One module the upgrade server offers: one line "TYPE<TAB>VERSION<TAB>NAME<TAB>SIZE<TAB>SHA256" of the list.
struct UpgradeModule
{
    QString type;          // "1" templates, "2" pictures, "3" settings files, "4" the program file
    QString versionText;   // as announced
    ModuleVersion version; // parsed
    QString name;          // remote name, relative to the server's upgradefiles/ folder
    qint64 size = 0;
    QByteArray sha256; // 32 raw bytes
};

namespace UpgradeRules {

inline constexpr qint64 MaxModuleListBytes = 1 << 20;
inline constexpr qint64 MaxModuleBytes = qint64(512) << 20;

// One to four decimal numbers joined with "."; missing trailing numbers are 0 ("1.2" is 1.2.0.0).
// nullopt for anything else (blanks, signs, empty parts, a number above 4294967295).
std::optional<ModuleVersion> parseVersion(const QString &text);
// True when `announced` is newer than `local`, number by number ("10.0.0.0" is newer than "9.0.0.0").
bool isNewer(const ModuleVersion &announced, const ModuleVersion &local);

// The name a module is stored under: the announced name without its folder part, either separator.
// Empty (refused) when that leaves nothing, when any part of the name is "." or "..", or when it holds a
// control character or ":".
QString localName(const QString &announcedName);

// The folder of the home a module type is stored in ("prt", "image", "config"); empty for the program file
// ("4") and for unknown types.
QString homeFolderOf(const QString &type);

// Checks the detached Ed25519 signature (base64 on one line) of the exact list bytes against the trusted
// public key (base64 of 32 bytes). Empty when it holds, otherwise why not.
QString verifySignature(const QByteArray &list, const QByteArray &signatureBase64, const QString &publicKeyBase64);

// Parses a signed module list (UTF-8, one module a line, blank lines ignored). The whole list is refused
// (nullopt, *error says which line) when a line is malformed: it was made by our own tools, so a bad line
// means a bad list.
std::optional<QList<UpgradeModule>> parseModuleList(const QByteArray &bytes, QString *error);

} // namespace UpgradeRules
