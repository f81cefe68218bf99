#include "ui/shell/Startup.h"

#include "core/shell/Schema.h"
#include "core/shell/Settings.h"
#include "ui/platform/MessageService.h"

#include <QDir>

Startup::Startup(AppHome home, MessageService &messages)
    : m_home(std::move(home))
    , m_messages(messages)
    , m_instance(lockFile(m_home))
    , m_users(m_db)
{}

Startup::~Startup() = default;

QString Startup::lockFile(const AppHome &home)
{
    return home.file(QStringLiteral("tevanu.lock"));
}

bool Startup::claimInstance()
{
    QDir().mkpath(m_home.folder());
    if (m_instance.tryAcquire())
        return true;
    m_messages.inform(nullptr, QStringLiteral("提示"), QStringLiteral("软件已运行了，请不要重复打开软件。"));
    return false;
}

void Startup::releaseInstance()
{
    m_db.close();
    m_instance.release();
}

bool Startup::openDatabase()
{
    try {
        m_db.open(m_home.databaseFile());
        Schema::migrate(m_db);
    } catch (const DatabaseError &) {
        m_messages.inform(nullptr, QStringLiteral("错误"), QStringLiteral("打开文件失败！"),
                          MessageService::Icon::Critical);
        return false;
    }
    return true;
}

void Startup::restoreSettings()
{
    m_settings = std::make_unique<Settings>(m_home);
    try {
        m_settings->readconfig(m_db);
    } catch (const std::exception &) {
        // The file on disk stays in use when the stored copy cannot be written over it.
    }
    m_settings->loadcs();
}
