/*
 * Translates the [database] settings section into a DatabaseTarget and back. read checks every
 * value and throws Problem on anything unusable, rather than falling back to the local file.
 * target loads the file first and treats an unreadable file the same way. write stores the same
 * keys that read expects. Both sides encipher the password with the key from [security] emailkey,
 * or its default, so read can decipher what write stored.
 */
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

QString whatToDo()
{
    return QStringLiteral("为避免把数据写到错误的地方，软件不会启动，也不会写入任何数据。请用记事本打开该文件，"
                          "核对 [database] 部分后以 UTF-8 编码保存；数据保存在本机的电脑也可以删除该文件，"
                          "其余设置会从数据库中恢复。");
}

// The damage check comes before any value is read; a repaired file whose damage lies elsewhere is
// still read normally.
DatabaseTarget read(const IniFile &ini, const AppHome &home)
{
    // Guessing here would send a server desk's payments into a stale local file: a section that a damaged byte
    // may have changed is not read at all.
    if (ini.isRepaired() && ini.damageReaches(Section))
        throw Problem(QStringLiteral("设置文件“config/Config.ini”中有无法识别的字符，其中的数据库设置 [database] "
                                     "无法确定。") +
                      whatToDo());
    DatabaseTarget target = DatabaseTarget::sqlite(home.databaseFile());
    // Trimmed and lowercased, so "PostgreSQL" and " postgresql " are both accepted.
    const QString engine = ini.readString(Section, QStringLiteral("engine")).trimmed().toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlite"))
        return target;
    if (engine != QLatin1String("postgresql"))
        throw Problem(QStringLiteral("设置文件 [database] engine=%1 无效，应为 sqlite 或 postgresql。").arg(engine));
    target.engine = DatabaseTarget::Engine::Postgresql;
    // Clears the SQLite file name that sqlite() set above.
    target.file.clear();
    target.host = ini.readString(Section, QStringLiteral("host"), QStringLiteral("localhost")).trimmed();
    const QString portText = ini.readString(Section, QStringLiteral("port"), QStringLiteral("5432")).trimmed();
    bool ok = false;
    // Example: "5432x" fails toInt, and "0" or "70000" fail the range check; each throws Problem.
    target.port = portText.toInt(&ok);
    if (!ok || target.port <= 0 || target.port > 65535)
        throw Problem(QStringLiteral("设置文件 [database] port=%1 无效。").arg(portText));
    target.name = ini.readString(Section, QStringLiteral("name")).trimmed();
    if (target.name.isEmpty())
        throw Problem(QStringLiteral("设置文件 [database] 缺少数据库名称 name。"));
    target.user = ini.readString(Section, QStringLiteral("user")).trimmed();
    // An absent or blank password is not deciphered, and target.password keeps its value from the
    // construction above.
    const QString stored = ini.readString(Section, QStringLiteral("password")).trimmed();
    if (!stored.isEmpty()) {
        // Uses the default 128-bit key size, the same one write uses through encipher.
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
        throw Problem(QStringLiteral("设置文件“config/Config.ini”无法读取（不是 UTF-8、带标记的 UTF-16 或 GBK 编码的"
                                     "文本），无法确定数据保存在本机还是数据库服务器。") +
                      whatToDo());
    return read(ini, home);
}

void write(IniFile &ini, const DatabaseTarget &target)
{
    // For SQLite only engine is written. Any host, port or other keys already in the file stay
    // unchanged.
    if (!target.isPostgresql()) {
        ini.writeString(Section, QStringLiteral("engine"), QStringLiteral("sqlite"));
        return;
    }
    ini.writeString(Section, QStringLiteral("engine"), QStringLiteral("postgresql"));
    ini.writeString(Section, QStringLiteral("host"), target.host);
    ini.writeInteger(Section, QStringLiteral("port"), target.port);
    ini.writeString(Section, QStringLiteral("name"), target.name);
    ini.writeString(Section, QStringLiteral("user"), target.user);
    // encipher throws std::invalid_argument, not Problem, when the password holds a character GBK
    // cannot store.
    ini.writeString(Section, QStringLiteral("password"), encipher(target.password, cipherKey(ini)));
}

} // namespace DatabaseSettings
