#pragma once

#include "core/shell/AppHome.h"
#include "core/shell/IniFile.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

class Database;

// Every default of Config.ini, in one place. Where two readers of one key use different defaults, both are here.
namespace SettingsDefaults {
inline constexpr QStringView BindDomain = u"未注册单位";      // [Registration] BindDomain: the kindergarten's name
inline constexpr QStringView EmailPort = u"25";               // [email] port
inline constexpr int print_zs = 1;                            // [print] print_zs when printing receipts
inline constexpr int print_zsSettingsWindow = 10;             // [print] print_zs as the settings window shows it
inline constexpr bool print_fx = true;                        // [print] print_fx: portrait strip printer
inline constexpr int print_w = 0;                             // [print] print_w: first paper size of the orientation
inline constexpr QStringView Voice = u"女";                   // [by] values
inline constexpr bool kqfs = true;                            // [qqts] kqfs: figures count days present
inline constexpr int qqts = 21;                               // [qqts] 1..12 for fee rules and statistics
inline constexpr int qqtsSettingsWindow = 24;                 // [qqts] 1..12 as the settings window shows them
inline constexpr bool sfms = true;                            // [sfms] values: normal charging
inline constexpr int byfType = 1;                             // [byf] type
inline constexpr int byfValue = 0;                            // [byf] values1..3, je1, byfbl for the fee rules
inline constexpr int byfValues1SettingsWindow = 5;            // [byf] values1 as the settings window shows it
inline constexpr int byfValues2SettingsWindow = 15;           // [byf] values2 as the settings window shows it
inline constexpr int byfValues3SettingsWindow = 15;           // [byf] values3 as the settings window shows it
inline constexpr QStringView Skin = u"AlterMetro (internal)"; // [skin] name
inline constexpr bool autbak = false;                         // [bakdb] autbak
// [bakdb] bakpath: the home's "bakpath" folder for the backup itself; empty in the data management window.
// Keys of the string cipher. Settings so an installation can change them; changing one makes the values
// stored with the old key unreadable.
inline constexpr QStringView EmailCipherKey = u"Tevanu@1";  // [security] emailkey
inline constexpr QStringView ServerCipherKey = u"Tvn#Srv8"; // [security] serverkey
} // namespace SettingsDefaults

// The fee rules' view of the settings, read in one go.
struct FeeSettings
{
    bool sfms = SettingsDefaults::sfms; // N: true "正常收费", false "开学收费"
    bool kqfs = SettingsDefaults::kqfs; // K: true figures count days present, false days absent
    // full-attendance days of months 1..12
    std::array<int, 12> qqtsDays{SettingsDefaults::qqts, SettingsDefaults::qqts, SettingsDefaults::qqts,
                                 SettingsDefaults::qqts, SettingsDefaults::qqts, SettingsDefaults::qqts,
                                 SettingsDefaults::qqts, SettingsDefaults::qqts, SettingsDefaults::qqts,
                                 SettingsDefaults::qqts, SettingsDefaults::qqts, SettingsDefaults::qqts};
    int byfType = SettingsDefaults::byfType;
    int byfValues1 = SettingsDefaults::byfValue;
    int byfValues2 = SettingsDefaults::byfValue;
    int byfValues3 = SettingsDefaults::byfValue;
    int byfJe1 = SettingsDefaults::byfValue;
    int byfBl = SettingsDefaults::byfValue; // percentage of rule 2; 0 means 100 %

    int qqts(int month) const { return qqtsDays.at(std::size_t(month - 1)); }
};

// The program's one open config/Config.ini (`myinifile`) and the values `loadcs` keeps at hand.
// Readers of single keys read the open file each time, so they always see the latest write.
class Settings
{
public:
    // Opens (reads) config/Config.ini of the home and runs loadcs. A file that cannot be read as it is (neither
    // UTF-8, UTF-16 with a byte-order mark nor GBK, or UTF-8 with damaged bytes) is kept aside first as
    // "Config.ini.unreadable-<yyyyMMddhhmmss>": moved away when nothing could be read (so it is never
    // overwritten), copied when it was read with the damaged bytes replaced. fileProblem() then says so.
    explicit Settings(AppHome home);

    // What happened to a settings file that could not be read as it was, for the user; empty when it was read.
    const QString &fileProblem() const { return m_fileProblem; }
    // Where that file was kept aside; empty when it was read.
    const QString &keptAsideFile() const { return m_keptAside; }
    // Values loadcs found out of range (full-attendance days outside 0..31, print groups outside 1..10), one
    // message each; their readers use the default instead.
    const QStringList &valueProblems() const { return m_valueProblems; }

    const AppHome &home() const { return m_home; }
    IniFile &ini() { return m_ini; }
    const IniFile &ini() const { return m_ini; }
    // Reads the file again from disk (after something else replaced it); false when it cannot be read.
    bool reopen();
    // Writes pending changes to disk atomically; false on failure.
    bool save() { return m_ini.save(); }

    // Writes the copy kept in table backconfig over config/Config.ini and reads it again; the database is
    // the master copy of the settings once they have been saved there. No stored copy: nothing changes and
    // false is returned. Throws DatabaseError, or std::runtime_error when the file cannot be written.
    bool readconfig(Database &db);
    // Saves the file and stores its bytes as the single row of table backconfig (one transaction).
    // Throws DatabaseError, or std::runtime_error when the file cannot be written.
    void backconfig(Database &db);

    // Loads the values below from the file. The e-mail values are deciphered when not blank; a value that
    // cannot be deciphered stays empty, loadcs returns false and cipherError() says why.
    bool loadcs();
    const QString &dwmc() const { return m_dwmc; }
    const QString &dwdz() const { return m_dwdz; }
    const QString &dwlxdh() const { return m_dwlxdh; }
    const QString &emailzf() const { return m_emailzf; }
    const QString &emailzfpaw() const { return m_emailzfpaw; }
    const QString &printname() const { return m_printname; }
    const QString &yylb() const { return m_yylb; }
    bool kqlb() const { return m_kqlb; }
    const QString &cipherError() const { return m_cipherError; }

    // "收费模式【正常收费】  考勤模式【全勤】", from the file's current values.
    QString modeText() const;

    // [Registration]
    QString skr() const;
    // [email]: server and port; the account is emailzf()/emailzfpaw(), written enciphered by setEmailAccount().
    QString email_pop() const;
    QString email_portText() const;
    int email_port() const; // 25 when the text is not a port number
    // Enciphers both values with the e-mail key and writes them (not saved yet). Throws std::invalid_argument
    // for a character GBK cannot store.
    void setEmailAccount(const QString &user, const QString &password);
    QString emailCipherKey() const;
    QString serverCipherKey() const;

    // [print]
    QString print_xp() const; // receipt printer; empty means the default printer
    QString print_qt() const; // printer of other reports
    int print_zs(int defaultValue = SettingsDefaults::print_zs) const;
    bool print_fx() const;
    int print_w() const;

    // [by], [skin], [bakdb], [user], [lssfmb]
    QString by_values() const;
    QString skin_name() const;
    QString bakdb_bakpath() const; // the home's backup folder when absent
    bool bakdb_autbak() const;
    QString user_username() const;
    QString lssfmb_value() const;

    // Fee and attendance settings.
    bool sfms_values() const;
    bool qqts_kqfs() const;
    int qqts(int month, int defaultValue = SettingsDefaults::qqts) const;
    int byf_type() const;
    int byf_values(int rule, int defaultValue = SettingsDefaults::byfValue) const; // values1, values2, values3
    int byf_je1() const;
    int byf_byfbl() const;
    FeeSettings feeSettings() const;

    // Remembered column widths of a grid: section = grid name, key = column index.
    int gridColumnWidth(const QString &grid, int column, int defaultWidth) const;
    void setGridColumnWidth(const QString &grid, int column, int width);

private:
    AppHome m_home;
    IniFile m_ini;
    QString m_dwmc;
    QString m_dwdz;
    QString m_dwlxdh;
    QString m_emailzf;
    QString m_emailzfpaw;
    QString m_printname;
    QString m_yylb;
    bool m_kqlb = SettingsDefaults::kqfs;
    QString m_cipherError;
    QString m_fileProblem;
    QString m_keptAside;
    QStringList m_valueProblems;
};
