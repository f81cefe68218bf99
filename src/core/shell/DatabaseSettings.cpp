#include "core/shell/DatabaseSettings.h"

#include "core/security/StringCipher.h"
#include "core/shell/AppHome.h"
#include "core/shell/IniFile.h"
#include "core/shell/Settings.h"

namespace DatabaseSettings {

namespace {

const QString Section = QStringLiteral("database");

QString cipherKey(const IniFile &ini)
{
    return ini.readString(QStringLiteral("security"), QStringLiteral("emailkey"),
                          SettingsDefaults::EmailCipherKey.toString());
}

} // namespace

DatabaseTarget read(const IniFile &ini, const AppHome &home)
{
    DatabaseTarget target = DatabaseTarget::sqlite(home.databaseFile());
    const QString engine = ini.readString(Section, QStringLiteral("engine")).trimmed().toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlite"))
        return target;
    if (engine != QLatin1String("postgresql"))
        throw Problem(QStringLiteral("设置文件 [database] engine=%1 无效，应为 sqlite 或 postgresql。").arg(engine));
    target.engine = DatabaseTarget::Engine::Postgresql;
    target.file.clear();
    target.host = ini.readString(Section, QStringLiteral("host"), QStringLiteral("localhost")).trimmed();
    const QString portText = ini.readString(Section, QStringLiteral("port"), QStringLiteral("5432")).trimmed();
    bool ok = false;
    target.port = portText.toInt(&ok);
    if (!ok || target.port <= 0 || target.port > 65535)
        throw Problem(QStringLiteral("设置文件 [database] port=%1 无效。").arg(portText));
    target.name = ini.readString(Section, QStringLiteral("name")).trimmed();
    if (target.name.isEmpty())
        throw Problem(QStringLiteral("设置文件 [database] 缺少数据库名称 name。"));
    target.user = ini.readString(Section, QStringLiteral("user")).trimmed();
    const QString stored = ini.readString(Section, QStringLiteral("password")).trimmed();
    if (!stored.isEmpty()) {
        const DecipherResult password = decipher(stored, cipherKey(ini));
        if (!password.ok())
            throw Problem(QStringLiteral("设置文件 [database] password 无法解密：") + password.error);
        target.password = password.text;
    }
    return target;
}

DatabaseTarget target(const AppHome &home)
{
    IniFile ini(home.configFile());
    if (!ini.load())
        throw Problem(QStringLiteral("设置文件“%1”无法读取。").arg(home.configFile()));
    return read(ini, home);
}

void write(IniFile &ini, const DatabaseTarget &target)
{
    if (!target.isPostgresql()) {
        ini.writeString(Section, QStringLiteral("engine"), QStringLiteral("sqlite"));
        return;
    }
    ini.writeString(Section, QStringLiteral("engine"), QStringLiteral("postgresql"));
    ini.writeString(Section, QStringLiteral("host"), target.host);
    ini.writeInteger(Section, QStringLiteral("port"), target.port);
    ini.writeString(Section, QStringLiteral("name"), target.name);
    ini.writeString(Section, QStringLiteral("user"), target.user);
    ini.writeString(Section, QStringLiteral("password"), encipher(target.password, cipherKey(ini)));
}

} // namespace DatabaseSettings
