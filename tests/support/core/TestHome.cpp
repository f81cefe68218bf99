/*
 * Sets up a temporary home with its own database, either its SQLite file or a new database on the
 * PostgreSQL test server, and runs tevanu-admin on a home folder as a child process.
 */
#include "TestHome.h"

#include "TestServer.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/IniFile.h"
#include "core/shell/Schema.h"

#include <QProcess>

// m_dir is declared before m_home, so the folder exists when m_home is built from its path.
TestHome::TestHome(bool migrate) : m_home(m_dir.path()), m_db(QStringLiteral("test"))
{
    m_home.prepare();
    if (TestServer::active()) {
        // A database of its own on the test server, named in the home's settings so tevanu-admin uses it too.
        m_serverDatabase = TestServer::createDatabase();
        const DatabaseTarget target = TestServer::target(m_serverDatabase);
        // The target goes into the home's config file, so a later tevanu-admin run on this folder
        // reaches the same database.
        IniFile ini(m_home.configFile());
        ini.load();
        DatabaseSettings::write(ini, target);
        ini.save();
        m_db.open(target);
    } else {
        m_db.open(m_home.databaseFile());
    }
    if (migrate)
        Schema::migrate(m_db);
}

TestHome::~TestHome()
{
    m_db.close();
    // Only a database made on the server needs dropping, and a failed drop is swallowed so the
    // destructor never throws.
    if (!m_serverDatabase.isEmpty()) {
        try {
            TestServer::dropDatabase(m_serverDatabase);
        } catch (const std::exception &) {
            // The whole cluster is removed after the run.
        }
    }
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
    // Closing the write channel after the input gives the program end of input on stdin.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    // A crashed process gives -1, so a crash never looks like exit code 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
