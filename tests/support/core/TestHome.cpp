#include "TestHome.h"

#include "core/shell/Schema.h"

#include <QProcess>

TestHome::TestHome(bool migrate) : m_home(m_dir.path()), m_db(QStringLiteral("test"))
{
    m_home.prepare();
    m_db.open(m_home.databaseFile());
    if (migrate)
        Schema::migrate(m_db);
}

QString adminExecutable()
{
    const QString fromEnvironment = qEnvironmentVariable("TEVANU_ADMIN");
    return fromEnvironment.isEmpty() ? QStringLiteral(TEVANU_BINARY_DIR "/src/tevanu-admin") : fromEnvironment;
}

int TestHome::admin(const QStringList &args, QByteArray *out, QByteArray *err, const QByteArray &input) const
{
    return runAdmin(m_dir.path(), args, out, err, input);
}

int TestHome::runAdmin(const QString &homeFolder, const QStringList &args, QByteArray *out, QByteArray *err,
                       const QByteArray &input)
{
    QProcess process;
    process.start(adminExecutable(), QStringList{QStringLiteral("--home"), homeFolder} + args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
