#pragma once

#include "core/base/SingleInstance.h"
#include "core/database/Database.h"
#include "core/shell/AppHome.h"
#include "core/shell/Session.h"
#include "core/shell/UserStore.h"

#include <QDate>

#include <memory>

class MessageService;
class Settings;

// The steps of start-up before the main window, in their order. Each step that can fail shows its
// message and returns false; the program then ends.
class Startup
{
public:
    Startup(AppHome home, MessageService &messages);
    ~Startup();

    // One running program per home folder: "软件已运行了，请不要重复打开软件。" otherwise.
    bool claimInstance();
    // Closes the database and gives up the home, so a restarted program can take it.
    void releaseInstance();
    // Opens data/yey.db and brings its schema up to date (the new-pupil grade and class included).
    bool openDatabase();
    // Restores config/Config.ini from its copy in the database, then opens and loads it. A file that could not
    // be read, and values out of range, are reported to the user.
    void restoreSettings();
    // A new office: no super user, no child and no receipt yet. Its go-live month is asked once, on this start.
    bool isNewOffice();
    // Writes the go-live month ([golive] month) into Config.ini and its copy in the database; shows the problem and
    // returns false when it cannot be stored.
    bool storeGoLiveMonth(QDate month);

    const AppHome &home() const { return m_home; }
    Database &db() { return m_db; }
    Settings &settings() { return *m_settings; }
    UserStore &users() { return m_users; }
    Session &session() { return m_session; }

    // The lock file that keeps a second program off this home.
    static QString lockFile(const AppHome &home);

private:
    AppHome m_home;
    MessageService &m_messages;
    SingleInstance m_instance;
    Database m_db;
    std::unique_ptr<Settings> m_settings;
    UserStore m_users;
    Session m_session;
};
