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

std::optional<ServerEndpoint> ServerEndpoint::loadserverini(const AppHome &home, const QString &key, QString *error)
{
    const QString file = fileName(home);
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
        if (!ini.hasKey(Section, name))
            return fallback;
        const DecipherResult result = Dlah(ini.readString(Section, name), key);
        if (!result.ok())
            return std::nullopt;
        return result.text;
    };
    ServerEndpoint endpoint;
    const auto serverName = value(QStringLiteral("server_name"), QString());
    const auto msgPort = value(QStringLiteral("MsgPort"), QString::number(DefaultMsgPort));
    const auto taskPort = value(QStringLiteral("TaskPort"), QString::number(DefaultTaskPort));
    const auto nodeId = value(QStringLiteral("nodeid"), QString());
    if (!serverName || !msgPort || !taskPort || !nodeId)
        return fail(QStringLiteral("升级服务器设置无法解密：") + file);
    bool msgOk = false;
    bool taskOk = false;
    endpoint.server_name = *serverName;
    endpoint.MsgPort = msgPort->toInt(&msgOk);
    endpoint.TaskPort = taskPort->toInt(&taskOk);
    endpoint.nodeid = *nodeId;
    if (!msgOk || !taskOk)
        return fail(QStringLiteral("升级服务器端口不是数字：") + file);
    return endpoint;
}

bool ServerEndpoint::save(const AppHome &home, const QString &key) const
{
    IniFile ini(fileName(home));
    if (!ini.load())
        return false;
    ini.writeString(Section, QStringLiteral("server_name"), Elah(server_name, key));
    ini.writeString(Section, QStringLiteral("MsgPort"), Elah(QString::number(MsgPort), key));
    ini.writeString(Section, QStringLiteral("TaskPort"), Elah(QString::number(TaskPort), key));
    ini.writeString(Section, QStringLiteral("nodeid"), Elah(nodeid, key));
    return ini.save();
}
