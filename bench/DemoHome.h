#pragma once

#include "core/database/Database.h"
#include "core/fees/DemoData.h"
#include "core/shell/AppHome.h"
#include "core/shell/DatabaseSettings.h"
#include "core/shell/IniFile.h"
#include "core/shell/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

// A throw-away home folder with the demo settings and an open, migrated, still empty database: the home's SQLite
// file, or, when $TEVANU_BENCH_PG names a server's connection file ("host port user password", as
// tests/support/pg_cluster.sh writes it), a fresh database on that PostgreSQL server, dropped afterwards.
struct DemoHome
{
    QTemporaryDir dir;
    AppHome home{dir.path()};
    Database db;
    DatabaseTarget server; // the maintenance connection's target when on PostgreSQL
    QString serverDatabase;

    DemoHome()
    {
        // TEVANU_BENCH_KEEP=1 keeps the home folder (and its SQLite file) for a look afterwards.
        if (qEnvironmentVariableIsSet("TEVANU_BENCH_KEEP")) {
            dir.setAutoRemove(false);
            std::printf("home kept: %s\n", qPrintable(dir.path()));
        }
        home.prepare();
        IniFile ini(home.configFile());
        DemoData::writeSettings(ini);
        const QString connection = qEnvironmentVariable("TEVANU_BENCH_PG");
        if (connection.isEmpty()) {
            ini.save();
            db.open(home.databaseFile());
        } else {
            server = serverTarget(connection);
            serverDatabase = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
            maintenance(QStringLiteral("DROP DATABASE IF EXISTS ") + serverDatabase);
            maintenance(QStringLiteral("CREATE DATABASE ") + serverDatabase +
                        QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"));
            DatabaseTarget target = server;
            target.name = serverDatabase;
            DatabaseSettings::write(ini, target);
            ini.save();
            db.open(target);
        }
        std::printf("engine: %s\n", db.isPostgresql() ? "PostgreSQL" : "SQLite");
        Schema::migrate(db);
    }

    ~DemoHome()
    {
        db.close();
        if (!serverDatabase.isEmpty()) {
            try {
                maintenance(QStringLiteral("DROP DATABASE IF EXISTS ") + serverDatabase + QStringLiteral(" WITH (FORCE)"));
            } catch (const std::exception &) {
            }
        }
    }

    static DatabaseTarget serverTarget(const QString &connectionFile)
    {
        QFile file(connectionFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("TEVANU_BENCH_PG does not name a connection file");
        const QStringList fields = QString::fromUtf8(file.readAll()).simplified().split(u' ');
        if (fields.size() != 4)
            throw std::runtime_error("the connection file needs: host port user password");
        DatabaseTarget target;
        target.engine = DatabaseTarget::Engine::Postgresql;
        target.host = fields.at(0);
        target.port = fields.at(1).toInt();
        target.user = fields.at(2);
        target.password = fields.at(3);
        target.name = QStringLiteral("postgres");
        return target;
    }

    // The database name is made of letters and digits here, never read from outside.
    void maintenance(const QString &sql) const
    {
        Database admin(QStringLiteral("bench-maintenance"));
        admin.open(server);
        admin.execute(sql);
    }
};
