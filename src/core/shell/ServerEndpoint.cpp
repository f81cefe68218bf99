/*
 * Reads and writes the upgrade server's host, two ports and node id in the [server] section of an
 * ini file under the app home, passing each value through the string cipher with the caller's key.
 * load returns nothing when the file is absent, and reports any other failure through the optional
 * error text. save writes the four keys into the file as it was loaded.
 */
#include "core/shell/ServerEndpoint.h"

#include "core/security/StringCipher.h"
#include "core/shell/AppHome.h"
#include "core/shell/IniFile.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("server");

} // namespace

QString ServerEndpoint::fileName(const AppHome &home)
{
    return home.file(QStringLiteral("config/server_client.ini"));
}

std::optional<ServerEndpoint> ServerEndpoint::load(const AppHome &home, const QString &key, QString *error)
{
    const QString file = fileName(home);
    // A missing file is not a failure, so error is left untouched.
    if (!QFileInfo::exists(file))
        return std::nullopt;
    IniFile ini(file);
    const auto fail = [&](const QString &message) -> std::optional<ServerEndpoint> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!ini.load())
        return fail(QStringLiteral("无法读取 ") + file);

    // An absent key gives `fallback`; a present one is deciphered.
    const auto value = [&](const QString &name, const QString &fallback) -> std::optional<QString> {
        // An absent key is taken as plain text and not deciphered; for example, no TaskPort key
        // gives 5881.
        if (!ini.hasKey(Section, name))
            return fallback;
        const DecipherResult result = decipher(ini.readString(Section, name), key);
        if (!result.ok())
            return std::nullopt;
        return result.text;
    };
    ServerEndpoint endpoint;
    const auto hostText = value(QStringLiteral("server_name"), QString());
    const auto messagePortText = value(QStringLiteral("MsgPort"), QString::number(DefaultMessagePort));
    const auto taskPortText = value(QStringLiteral("TaskPort"), QString::number(DefaultTaskPort));
    const auto nodeIdText = value(QStringLiteral("nodeid"), QString());
    // All four values are deciphered before any is checked, so one key that fails rejects the
    // whole endpoint.
    if (!hostText || !messagePortText || !taskPortText || !nodeIdText)
        return fail(QStringLiteral("升级服务器设置无法解密：") + file);
    bool messagePortOk = false;
    bool taskPortOk = false;
    endpoint.host = *hostText;
    endpoint.messagePort = messagePortText->toInt(&messagePortOk);
    endpoint.taskPort = taskPortText->toInt(&taskPortOk);
    endpoint.nodeId = *nodeIdText;
    if (!messagePortOk || !taskPortOk)
        return fail(QStringLiteral("升级服务器端口不是数字：") + file);
    return endpoint;
}

bool ServerEndpoint::save(const AppHome &home, const QString &key) const
{
    IniFile ini(fileName(home));
    // Writing into the loaded file keeps its other keys; when loading fails, nothing is written
    // and false is returned.
    if (!ini.load())
        return false;
    ini.writeString(Section, QStringLiteral("server_name"), encipher(host, key));
    ini.writeString(Section, QStringLiteral("MsgPort"), encipher(QString::number(messagePort), key));
    ini.writeString(Section, QStringLiteral("TaskPort"), encipher(QString::number(taskPort), key));
    ini.writeString(Section, QStringLiteral("nodeid"), encipher(nodeId, key));
    return ini.save();
}
