#include "TestServer.h"

#include "core/database/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <stdexcept>

namespace TestServer {

bool active()
{
    return !qEnvironmentVariableIsEmpty("TEVANU_TEST_PG");
}

DatabaseTarget target(const QString &database)
{
    QFile file(qEnvironmentVariable("TEVANU_TEST_PG"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("TEVANU_TEST_PG does not name the test server's connection file");
    const QStringList fields = QString::fromUtf8(file.readAll()).simplified().split(u' ');
    if (fields.size() != 4)
        throw std::runtime_error("the test server's connection file is damaged");
    DatabaseTarget target;
    target.engine = DatabaseTarget::Engine::Postgresql;
    target.host = fields.at(0);
    target.port = fields.at(1).toInt();
    target.user = fields.at(2);
    target.password = fields.at(3);
    target.name = database.isEmpty() ? QStringLiteral("postgres") : database;
    return target;
}

namespace {

// Names are made here from digits and letters only, so quoting them is not even needed.
void maintenance(const QString &sql)
{
    static int serial = 0;
    Database db(QStringLiteral("test-server-%1").arg(++serial));
    db.open(target());
    db.execute(sql);
    db.close();
}

} // namespace

QString createDatabase()
{
    static int serial = 0;
    const QString name = QStringLiteral("t%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++serial)
                             .arg(QRandomGenerator::global()->generate() % 1000000);
    maintenance(QStringLiteral("CREATE DATABASE ") + name +
                QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"));
    return name;
}

void dropDatabase(const QString &name)
{
    // The server refuses FORCE (42501) while its own autovacuum worker is in the database; the worker is done with
    // a test's few rows in a moment.
    for (int attempt = 1;; ++attempt) {
        try {
            maintenance(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
            return;
        } catch (const DatabaseError &error) {
            if (error.code() != QLatin1String("42501") || attempt == 50)
                throw;
            QThread::msleep(100);
        }
    }
}

} // namespace TestServer
