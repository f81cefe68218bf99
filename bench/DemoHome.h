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
// $TEVANU_BENCH_REUSE names a folder that holds a demo home kept from an earlier run, or is made into one and kept:
// a bench that only reads can then skip filling a large demo again (`reused` says whether it is filled already).
// On PostgreSQL the kept database is named after the folder's last part.
struct DemoHome
{
    QTemporaryDir dir;
    QString reuseFolder = qEnvironmentVariable("TEVANU_BENCH_REUSE");
    AppHome home{reuseFolder.isEmpty() ? dir.path() : reuseFolder};
    Database db;
    DatabaseTarget server; // the maintenance connection's target when on PostgreSQL
    QString serverDatabase;
    bool reused = false;

    DemoHome()
    {
        if (!reuseFolder.isEmpty())
            reused = QFile::exists(reuseFolder + QStringLiteral("/.bench-filled"));
        if (reused) {
            const QString connection = qEnvironmentVariable("TEVANU_BENCH_PG");
            if (connection.isEmpty()) {
                db.open(home.databaseFile());
            } else {
                server = serverTarget(connection);
                DatabaseTarget target = server;
                target.name = reusedServerDatabase();
                db.open(target);
            }
            std::printf("engine: %s (demo reused from %s)\n", db.isPostgresql() ? "PostgreSQL" : "SQLite",
                        qPrintable(reuseFolder));
            Schema::migrate(db); // as the program does when it opens the database
            return;
        }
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
            serverDatabase = reuseFolder.isEmpty() ? QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid())
                                                   : reusedServerDatabase();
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

    // After the fill: the connection opened again, as a desk finds the database the next morning (a closed SQLite
    // file is checkpointed; its write-ahead log no longer holds the whole demo). A kept home is marked filled: the
    // next run with the same $TEVANU_BENCH_REUSE skips the fill.
    void filled()
    {
        if (reused)
            return;
        db.close();
        if (!reuseFolder.isEmpty()) {
            QFile mark(reuseFolder + QStringLiteral("/.bench-filled"));
            mark.open(QIODevice::WriteOnly);
        }
        if (serverDatabase.isEmpty()) {
            db.open(home.databaseFile());
        } else {
            DatabaseTarget target = server;
            target.name = serverDatabase;
            db.open(target);
        }
    }

    // Letters and digits of the kept folder's last part.
    QString reusedServerDatabase() const
    {
        QString name = QStringLiteral("bench_");
        for (const QChar c : reuseFolder.section(u'/', -1, -1, QString::SectionSkipEmpty))
            if (c.isLetterOrNumber() && c.unicode() < 128)
                name += c.toLower();
        return name;
    }

    ~DemoHome()
    {
        db.close();
        if (!serverDatabase.isEmpty() && reuseFolder.isEmpty()) {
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
