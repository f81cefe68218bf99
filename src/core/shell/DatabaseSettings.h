#pragma once

#include "core/database/DatabaseTarget.h"

#include <QString>

#include <stdexcept>

class AppHome;
class IniFile;

// The [database] section of the home's Config.ini: which engine holds the data.
//   [database]
//   engine=sqlite|postgresql        absent or empty: the home's SQLite file data/yey.db
//   host=…  port=5432  name=…  user=…
//   password=…                      enciphered like the e-mail account ([security] emailkey)
namespace DatabaseSettings {

// A [database] section that cannot be used; the text says which value and why.
class Problem : public std::runtime_error
{
public:
    explicit Problem(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Reads the section of an already loaded settings file; `home` gives the SQLite file. Throws Problem, also when
// the file was read with damaged bytes that may have changed the section (IniFile::damageReaches).
DatabaseTarget read(const IniFile &ini, const AppHome &home);
// Loads the home's Config.ini and reads its section. Throws Problem when the file cannot be read: where the data
// lives is then unknown, and nothing may be opened or written (a server desk would otherwise fall back to its
// stale local file).
DatabaseTarget target(const AppHome &home);
// The advice that ends the messages of an unreadable section.
QString whatToDo();
// Writes the section for `target` (the password enciphered); the caller saves the file.
void write(IniFile &ini, const DatabaseTarget &target);

} // namespace DatabaseSettings
