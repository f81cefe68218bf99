#pragma once

#include "core/fees/DemoData.h"
#include "core/platform/Database.h"
#include "core/shell/AppHome.h"
#include "core/shell/IniFile.h"
#include "core/shell/Schema.h"

#include <QTemporaryDir>

// A throw-away home folder with the demo settings and an open, migrated, still empty database.
struct DemoHome
{
    QTemporaryDir dir;
    AppHome home{dir.path()};
    Database db;

    DemoHome()
    {
        home.prepare();
        IniFile ini(home.configFile());
        DemoData::writeSettings(ini);
        ini.save();
        db.open(home.databaseFile());
        Schema::migrate(db);
    }
};
