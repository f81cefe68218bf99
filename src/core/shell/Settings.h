#pragma once

#include "core/shell/AppHome.h"
#include "core/shell/IniFile.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

class Database;

// Every default of Config.ini, in one place. Where two readers of one key use different defaults, both are here.
namespace SettingsDefaults {
inline constexpr QStringView KindergartenName = u"未注册单位"; // [Registration] BindDomain: the kindergarten's name
inline constexpr QStringView EmailPort = u"25";               // [email] port
inline constexpr int printGroups = 1;                         // [print] print_zs when printing receipts
inline constexpr int printGroupsSettingsWindow = 10;          // [print] print_zs as the settings window shows it
inline constexpr bool portraitPaper = true;                   // [print] print_fx: portrait strip printer
inline constexpr int paperSizeIndex = 0;                      // [print] print_w: first paper size of the orientation
inline constexpr QStringView Voice = u"女";                   // [by] values
inline constexpr bool countsPresentDays = true;               // [qqts] kqfs: figures count days present
inline constexpr int fullAttendanceDays = 21;                 // [qqts] 1..12 for fee rules and statistics
inline constexpr int fullAttendanceDaysSettingsWindow = 24;   // [qqts] 1..12 as the settings window shows them
inline constexpr bool normalCharging = true;                  // [sfms] values: normal charging
inline constexpr int childcareRule = 1;                       // [byf] type
inline constexpr int childcareRuleValue = 0;                  // [byf] values1..3, je1, byfbl for the fee rules
inline constexpr int rule1DaysSettingsWindow = 5;             // [byf] values1 as the settings window shows it
inline constexpr int rule2DaysSettingsWindow = 15;            // [byf] values2 as the settings window shows it
inline constexpr int rule3DaysSettingsWindow = 15;            // [byf] values3 as the settings window shows it
inline constexpr QStringView Skin = u"AlterMetro (internal)"; // [skin] name
inline constexpr bool autoBackup = false;                     // [bakdb] autbak
// [bakdb] bakpath: the home's "bakpath" folder for the backup itself; empty in the data management window.
// Keys of the string cipher. Settings so an installation can change them; changing one makes the values
// stored with the old key unreadable.
inline constexpr QStringView EmailCipherKey = u"Tevanu@1";  // [security] emailkey
inline constexpr QStringView ServerCipherKey = u"Tvn#Srv8"; // [security] serverkey
} // namespace SettingsDefaults

// The fee rules' view of the settings, read in one go.
struct FeeSettings
{
    bool normalCharging = SettingsDefaults::normalCharging; // N: true "正常收费", false "开学收费"
    bool countsPresentDays =
        SettingsDefaults::countsPresentDays; // K: true figures count days present, false days absent
    // full-attendance days of months 1..12
    std::array<int, 12> fullDaysByMonth{SettingsDefaults::fullAttendanceDays, SettingsDefaults::fullAttendanceDays,
                                        SettingsDefaults::fullAttendanceDays, SettingsDefaults::fullAttendanceDays,
                                        SettingsDefaults::fullAttendanceDays, SettingsDefaults::fullAttendanceDays,
                                        SettingsDefaults::fullAttendanceDays, SettingsDefaults::fullAttendanceDays,
                                        SettingsDefaults::fullAttendanceDays, SettingsDefaults::fullAttendanceDays,
                                        SettingsDefaults::fullAttendanceDays, SettingsDefaults::fullAttendanceDays};
    int childcareRule = SettingsDefaults::childcareRule;
    int rule1Days = SettingsDefaults::childcareRuleValue;
    int rule2Days = SettingsDefaults::childcareRuleValue;
    int rule3Days = SettingsDefaults::childcareRuleValue;
    int rule3DailyAmount = SettingsDefaults::childcareRuleValue;
    int rule2Percent = SettingsDefaults::childcareRuleValue; // percentage of rule 2; 0 means 100 %
    // The first month the office takes fees with this program ([golive] month): no earlier month is ever owed.
    // Invalid when none is set: every month counts, as the rules have it.
    QDate goLiveMonth;

    int fullAttendanceDays(int month) const { return fullDaysByMonth.at(std::size_t(month - 1)); }
    // Whether the month of `day` lies before the go-live month (never, when none is set).
    bool isBeforeGoLive(QDate day) const
    {
        return goLiveMonth.isValid() && day.isValid() &&
               (day.year() < goLiveMonth.year() ||
                (day.year() == goLiveMonth.year() && day.month() < goLiveMonth.month()));
    }
};

// The program's one open config/Config.ini and the values `loadSettings` keeps at hand.
// Readers of single keys read the open file each time, so they always see the latest write.
class Settings
{
public:
    // Opens (reads) config/Config.ini of the home and runs loadSettings. A file that cannot be read as it is (neither
    // UTF-8, UTF-16 with a byte-order mark nor GBK, or UTF-8 with damaged bytes) is kept aside first as
    // "Config.ini.unreadable-<yyyyMMddhhmmss>": moved away when nothing could be read (so it is never
    // overwritten), copied when it was read with the damaged bytes replaced. fileProblem() then says so.
    explicit Settings(AppHome home);

    // What happened to a settings file that could not be read as it was, for the user; empty when it was read.
    const QString &fileProblem() const { return m_fileProblem; }
    // Where that file was kept aside; empty when it was read.
    const QString &keptAsideFile() const { return m_keptAside; }
    // Values loadSettings found out of range (full-attendance days outside 0..31, print groups above 10), one
    // message each; their readers use the default instead. A print group count of 0 or less is no problem.
    const QStringList &valueProblems() const { return m_valueProblems; }

    const AppHome &home() const { return m_home; }
    IniFile &ini() { return m_ini; }
    const IniFile &ini() const { return m_ini; }
    // Reads the file again from disk (after something else replaced it); false when it cannot be read.
    bool reopen();
    // Writes pending changes to disk atomically; false on failure.
    bool save() { return m_ini.save(); }

    // Writes the copy kept in table backconfig over config/Config.ini and reads it again; the database is
    // the master copy of the settings once they have been saved there. The desk's own [database] section and
    // keys the copy does not hold stay. A copy this desk already stored or took ([backconfig] taken, its
    // SHA-256) is not taken again, so keys written since (column widths, the last receipt template) survive a
    // restart. Nothing taken (no stored copy, or the same one): false, the file unchanged.
    // Throws DatabaseError, or std::runtime_error when the file cannot be written.
    bool restoreFromDatabase(Database &db);
    // Saves the file and stores its bytes, without [database] and [backconfig], as the single row of table
    // backconfig (one transaction), then notes that copy in [backconfig] taken.
    // Throws DatabaseError, or std::runtime_error when the file cannot be written.
    void storeInDatabase(Database &db);

    // Loads the values below from the file. The e-mail values are deciphered when not blank; a value that
    // cannot be deciphered stays empty, loadSettings returns false and cipherError() says why.
    bool loadSettings();
    const QString &kindergartenName() const { return m_kindergartenName; }
    const QString &address() const { return m_address; }
    const QString &telephone() const { return m_telephone; }
    const QString &emailUser() const { return m_emailUser; }
    const QString &emailPassword() const { return m_emailPassword; }
    const QString &loadedReceiptPrinter() const { return m_receiptPrinter; }
    const QString &loadedVoice() const { return m_voice; }
    bool loadedCountsPresentDays() const { return m_countsPresentDays; }
    const QString &cipherError() const { return m_cipherError; }

    // "收费模式【正常收费】  考勤模式【全勤】", from the file's current values.
    QString modeText() const;

    // [Registration]
    QString payee() const;
    // [email]: server and port; the account is emailUser()/emailPassword(), written enciphered by setEmailAccount().
    QString emailServer() const;
    QString emailPortText() const;
    int emailPort() const; // 25 when the text is not a port number
    // Enciphers both values with the e-mail key and writes them (not saved yet). Throws std::invalid_argument
    // for a character GBK cannot store.
    void setEmailAccount(const QString &user, const QString &password);
    QString emailCipherKey() const;
    QString serverCipherKey() const;

    // [print]
    QString receiptPrinter() const; // receipt printer; empty means the default printer
    QString reportPrinter() const;  // printer of other reports
    // Print groups (receipts per payment, passes per temporary receipt): 0 for a value of 0 or less (nothing is
    // printed), the default for a value above 10 or not a number.
    int printGroups(int defaultValue = SettingsDefaults::printGroups) const;
    bool portraitPaper() const;
    int paperSizeIndex() const;

    // [by], [skin], [bakdb], [user], [lssfmb]
    QString voice() const;
    QString skinName() const;
    QString backupFolder() const; // the home's backup folder when absent
    bool autoBackup() const;
    QString lastUserName() const;
    QString lastReceiptTemplate() const;

    // Fee and attendance settings.
    bool normalCharging() const;
    bool countsPresentDays() const;
    int fullAttendanceDays(int month, int defaultValue = SettingsDefaults::fullAttendanceDays) const;
    int childcareRule() const;
    int childcareRuleDays(int rule,
                          int defaultValue = SettingsDefaults::childcareRuleValue) const; // values1, values2, values3
    int rule3DailyAmount() const;
    int rule2Percent() const;
    // [golive] month ("2024-12"): the first day of that month; invalid when the key is absent or unreadable.
    QDate goLiveMonth() const;
    // Writes the month (not saved yet); an invalid date removes the key.
    void setGoLiveMonth(QDate month);
    // "2024-12" as the file stores it; a date's day is ignored.
    static QString monthText(QDate month);
    // The first day of a "2024-12" month; invalid for anything else.
    static QDate parseMonth(const QString &text);
    FeeSettings feeSettings() const;

    // Remembered column widths of a grid: section = grid name, key = column index.
    int gridColumnWidth(const QString &grid, int column, int defaultWidth) const;
    void setGridColumnWidth(const QString &grid, int column, int width);

private:
    AppHome m_home;
    IniFile m_ini;
    QString m_kindergartenName;
    QString m_address;
    QString m_telephone;
    QString m_emailUser;
    QString m_emailPassword;
    QString m_receiptPrinter;
    QString m_voice;
    bool m_countsPresentDays = SettingsDefaults::countsPresentDays;
    QString m_cipherError;
    QString m_fileProblem;
    QString m_keptAside;
    QStringList m_valueProblems;
};
