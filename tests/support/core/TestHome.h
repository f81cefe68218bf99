#pragma once

#include "core/database/Database.h"
#include "core/shell/AppHome.h"

#include <QTemporaryDir>

// A temporary home folder with its own database, migrated to the full schema: the home's SQLite file, or, when
// the run is on the PostgreSQL test server (TestServer::active()), a fresh database there that the home's
// Config.ini names and that is dropped afterwards.
class TestHome
{
public:
    explicit TestHome(bool migrate = true);
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    const AppHome &home() const { return m_home; }
    Database &db() { return m_db; }
    QString folder() const { return m_dir.path(); }

    // Runs the tevanu-admin built beside the tests with `--home` this folder; returns the exit status.
    int admin(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr,
              const QByteArray &input = {}) const;
    // The same for any home folder.
    static int runAdmin(const QString &homeFolder, const QStringList &args, QByteArray *out = nullptr,
                        QByteArray *err = nullptr, const QByteArray &input = {});

private:
    QTemporaryDir m_dir;
    AppHome m_home;
    Database m_db;
    QString m_serverDatabase;
};

// Path of the tevanu-admin executable (from the test environment).
QString adminExecutable();
