#include "ui/shell/Startup.h"

#include "core/database/DatabaseFiles.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/Schema.h"
#include "core/shell/Settings.h"
#include "core/shell/SharedQueries.h"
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
    return home.lockFile();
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
    DatabaseTarget target;
    try {
        target = DatabaseSettings::target(m_home);
    } catch (const DatabaseSettings::Problem &problem) {
        m_messages.inform(nullptr, QStringLiteral("错误"), problem.text(), MessageService::Icon::Critical);
        return false;
    }
    // The home is ours now (claimInstance): no restore runs, so what a killed one left behind goes.
    if (!target.isPostgresql())
        DatabaseFiles::removeRestoreLeftovers(target.file);
    try {
        m_db.open(target);
        Schema::migrate(m_db);
    } catch (const DatabaseError &error) {
        // The office's own file could not be opened (or its data has moved to a server), or the shared server
        // could not be reached.
        const QString text =
            target.isPostgresql()
                ? QStringLiteral("无法连接数据库服务器 %1：%2").arg(target.describe(), error.text().simplified())
            : error.code() == Database::movedToServerCode ? error.text()
                                                          : QStringLiteral("打开文件失败！");
        m_messages.inform(nullptr, QStringLiteral("错误"), text, MessageService::Icon::Critical);
        return false;
    }
    return true;
}

void Startup::restoreSettings()
{
    m_settings = std::make_unique<Settings>(m_home);
    const bool repaired = m_settings->ini().isRepaired();
    bool stored = false;
    try {
        stored = m_settings->restoreFromDatabase(m_db);
    } catch (const std::exception &) {
        // The file on disk stays in use when the stored copy cannot be written over it.
    }
    m_settings->loadSettings();
    // A settings file that could not be read is never used silently: every fee and receipt depends on it.
    if (!m_settings->fileProblem().isEmpty()) {
        const QString what = stored     ? QStringLiteral("现使用数据库中保存的设置。")
                             : repaired ? QStringLiteral("请在系统设置中核对各项设置。")
                                        : QStringLiteral("现使用默认设置，请在系统设置中重新设置并保存。");
        m_messages.warning(nullptr, m_settings->fileProblem() + what);
    }
    if (!m_settings->valueProblems().isEmpty())
        m_messages.warning(nullptr, m_settings->valueProblems().join(u'\n'));
}

bool Startup::isNewOffice()
{
    try {
        return !m_users.hasSuperUser() && SharedQueries::holdsNoRecords(m_db);
    } catch (const DatabaseError &) {
        return false; // an office whose data cannot be read is no new one
    }
}

bool Startup::storeGoLiveMonth(QDate month)
{
    m_settings->setGoLiveMonth(month);
    QString problem;
    try {
        m_settings->storeInDatabase(m_db);
    } catch (const DatabaseError &error) {
        problem = error.text();
    } catch (const std::runtime_error &error) {
        problem = QString::fromUtf8(error.what());
    }
    if (problem.isEmpty())
        return true;
    m_messages.inform(nullptr, QStringLiteral("错误"),
                      QStringLiteral("启用月份未能保存：") + problem + QStringLiteral("\n请在系统设置中重新设置。"),
                      MessageService::Icon::Critical);
    return false;
}
