#pragma once

#include "core/database/DatabaseTarget.h"

#include <QString>

// The throwaway PostgreSQL cluster of a test run (tests/support/pg_cluster.sh). A test executable registered for
// PostgreSQL gets $TEVANU_TEST_PG naming the cluster's connection file; TestHome then gives every home a fresh
// database of its own on that server.
namespace TestServer {

// True when this run's stores work on the PostgreSQL server.
bool active();
// The server with the tests' role; `database` names the database (empty: the maintenance database).
DatabaseTarget target(const QString &database = {});
// A new empty database (UTF-8, texts sorted by code point) and its name, unique in this run.
QString createDatabase();
void dropDatabase(const QString &name);

} // namespace TestServer
