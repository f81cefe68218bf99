#pragma once

#include <QString>

// Where the program's data lives: the home's SQLite file (the default), or a database on a PostgreSQL server
// shared by several desks.
struct DatabaseTarget
{
    enum class Engine { Sqlite, Postgresql };

    Engine engine = Engine::Sqlite;
    QString file; // SQLite: the database file
    // PostgreSQL: the server and the database. The password is the plain text, held only in memory.
    QString host;
    int port = 5432;
    QString name;
    QString user;
    QString password;

    static DatabaseTarget sqlite(const QString &file)
    {
        DatabaseTarget target;
        target.file = file;
        return target;
    }
    bool isPostgresql() const { return engine == Engine::Postgresql; }
    // "host:port/name" or the file name, for messages (never the password).
    QString describe() const { return isPostgresql() ? host + u':' + QString::number(port) + u'/' + name : file; }
};
