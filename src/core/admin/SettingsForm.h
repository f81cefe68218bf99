#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

class Database;
class Settings;

// Everything the settings window edits, as plain values. Loaded with the values the program itself uses when a
// key is absent (21 full-attendance days, one print group, zero rule thresholds), so opening the window and
// saving it unchanged changes no effective setting.
struct SettingsForm
{
    // 幼儿园信息
    QString kindergartenName;
    QString address;
    QString telephone;
    QString payee;
    // 邮箱设置: account shown deciphered; an empty box keeps the stored value.
    QString emailUser;
    QString emailPassword;
    QString emailServer;
    QString emailPort;
    // 打印设置
    QString receiptPrinter;
    QString reportPrinter;
    QString printGroups;       // "1" … "10"
    bool portraitPaper = true; // portrait strip printer
    int paperSizeIndex = 0;    // index in paperSizes(portraitPaper)
    // 全勤及收费设置
    bool countsPresentDays = true; // 出勤
    bool normalCharging = true;    // 正常收费
    std::array<QString, 12> fullAttendanceDays;
    bool rule1 = false;
    bool rule2 = false;
    bool rule3 = false;
    QString rule1Days;
    QString rule2Days;
    QString rule3Days;
    QString rule2Percent;
    QString rule3DailyAmount;
    QString notice; // msg.dat
    // 启用月份: the first month fees are taken with the program; invalid = none (every month counts).
    QDate goLiveMonth;
    // 小票图标: a picture chosen to replace image/logo.jpg on apply; empty keeps the current logo.
    QString newLogo;
    // 其他设置
    QString skin;
    QString voice; // "男", "女" or anything else stored (selects neither)

    static SettingsForm load(const Settings &settings);

    // The paper sizes offered for an orientation (index = print_w).
    static const QStringList &paperSizes(bool portrait);
    // byf/type from the rule boxes: 1, 2, 3, 4 (rules 1+2), 5 (rules 2+3); 0 when none is ticked;
    // nullopt for a combination the window cannot produce (rules 1 and 3 together).
    static std::optional<int> childcareRule(bool rule1, bool rule2, bool rule3);
    void setChildcareRule(int type);

    struct Problem
    {
        QString field;   // the field's caption, e.g. "全勤天数（3月）"
        QString message; // the whole sentence for the clerk
    };
    // The first field that cannot be stored, or nothing when every field is fine.
    std::optional<Problem> validate() const;
};

// Applies a checked form: every key written into the settings file in one atomic write, the file copied into
// the database (backconfig), msg.dat and the logo replaced, the settings reloaded (loadSettings). Nothing is written
// when a field is refused; when the file or the database copy fails, the settings file is put back as it was.
struct SettingsApplyResult
{
    std::optional<SettingsForm::Problem> refused; // a field that failed validation
    QString error;                                // a failure while writing
    bool ok() const { return !refused && error.isEmpty(); }
};
SettingsApplyResult applySettings(const SettingsForm &form, Settings &settings, Database &db);
