#pragma once

#include "core/base/Clock.h"
#include "core/children/SchoolClass.h"
#include "core/shell/AppHome.h"

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class Database;
class SingleInstance;

// What every command of tevanu-admin gets: the home folder, the clock (--today), its own arguments
// (global options removed) and the two output streams.
struct AdminContext
{
    AppHome home;
    Clock &clock;
    QStringList args;
    QTextStream &out;
    QTextStream &err;

    // Opens the home's database and brings its schema up to date (once per run).
    Database &database();
    // Takes the program's single-instance lock of the home for the rest of the run; a command that replaces
    // or rebuilds the database file calls it first. Throws AdminFailure while the program runs on this home.
    void claimHome();
    // The value after `--name`, or `fallback` when absent; removes both from args.
    QString takeOption(const QString &name, const QString &fallback = {});
    // True when `--name` is present; removes it from args.
    bool takeFlag(const QString &name);
    // The class a class argument names: "年级/班级", or "班级" when one grade alone has a class of that name.
    // Throws AdminFailure (status 2) for an unknown or an ambiguous name, saying which grades share it.
    SchoolClass findClass(const QString &typed);

    std::shared_ptr<Database> openedDatabase;
    std::shared_ptr<SingleInstance> instance;
};

// A failure to report on standard error with a non-zero exit status.
struct AdminFailure
{
    QString message;
    int status = 1;
};

using AdminHandler = std::function<int(AdminContext &)>;

// Commands register themselves from their own source file:
//   static const bool registered = registerAdminCommand("init", "init [--admin NAME]", &runInit);
bool registerAdminCommand(const char *name, const char *usage, AdminHandler handler);
