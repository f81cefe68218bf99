/*
 * Carries the settings window's values between the stored settings and the clerk. load turns the
 * settings into a SettingsForm of texts and flags, validate finds the first field that could not
 * be stored, and applySettings writes an accepted form back. applySettings keeps a fixed order:
 * validation and the steps that can fail come first (reading the logo, enciphering the account),
 * before any key changes. The keys then go into the shared IniFile, and the database copy and an
 * audit entry are committed together. Only after that are the notice and logo files replaced and
 * the settings reloaded.
 */
#include "core/admin/SettingsForm.h"

#include "core/audit/AuditRecords.h"
#include "core/audit/AuditTrail.h"
#include "core/base/OutsideFile.h"
#include "core/base/PhotoFile.h"
#include "core/database/Database.h"
#include "core/security/StringCipher.h"
#include "core/shell/GbkText.h"
#include "core/shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <stdexcept>

namespace {

// Section names used when writing keys (Registration is also read by load); the key names
// themselves are literals at each call.
const QString Registration = QStringLiteral("Registration");
const QString Email = QStringLiteral("email");
const QString Print = QStringLiteral("print");
const QString FullDaysSection = QStringLiteral("qqts");
const QString ChildcareSection = QStringLiteral("byf");

QString number(int value)
{
    return QString::number(value);
}

// A whole number within [low, high], or nothing.
std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    // Trims first, so " 12 " passes as 12, while "12.5", "" or "abc" fail toInt and give nothing;
    // both bounds are inclusive.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

QString readTextFile(const QString &fileName)
{
    // Bytes that decode as neither UTF-8 nor GBK give an empty notice rather than an error.
    QString problem;
    const QByteArray bytes = OutsideFile::read(fileName, OutsideFile::MaxTextBytes, problem);
    // Written by this program as UTF-8; a notice carried over from an older installation is GBK.
    return GbkText::decodeUtf8OrGbk(bytes).value_or(QString());
}

bool writeFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    // The folder is made first because QSaveFile does not create missing directories; the target
    // is replaced only at commit, so a failed open or short write leaves the old file as it was
    // and returns false.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

SettingsForm SettingsForm::load(const Settings &settings)
{
    const IniFile &ini = settings.ini();
    SettingsForm form;
    // A missing BindDomain key falls back to the program's default kindergarten name; address and
    // tel are given no default here.
    form.kindergartenName =
        ini.readString(Registration, QStringLiteral("BindDomain"), SettingsDefaults::KindergartenName.toString());
    form.address = ini.readString(Registration, QStringLiteral("address"));
    form.telephone = ini.readString(Registration, QStringLiteral("tel"));
    form.payee = settings.payee();

    form.emailUser = settings.emailUser();
    form.emailPassword = settings.emailPassword();
    form.emailServer = settings.emailServer();
    form.emailPort = settings.emailPortText();

    form.receiptPrinter = settings.receiptPrinter();
    form.reportPrinter = settings.reportPrinter();
    // Numbers become text because the window edits them as text; validate and applySettings turn
    // them back into integers.
    form.printGroups = number(settings.printGroups());
    form.portraitPaper = settings.portraitPaper();
    form.paperSizeIndex = settings.paperSizeIndex();
    // A stored index outside the list cannot be shown; receipts then use the first size as well.
    if (form.paperSizeIndex < 0 || form.paperSizeIndex >= paperSizes(form.portraitPaper).size())
        form.paperSizeIndex = 0;

    form.countsPresentDays = settings.countsPresentDays();
    form.normalCharging = settings.normalCharging();
    // Month 1 goes into slot 0, so fullAttendanceDays[2] holds March's figure.
    for (int month = 1; month <= 12; ++month)
        form.fullAttendanceDays.at(std::size_t(month - 1)) = number(settings.fullAttendanceDays(month));
    // The stored rule type is spread back into the three tick boxes, and childcareRule reverses
    // this: type 4 ticks rule1 and rule2, and childcareRule(true, true, false) gives 4 again.
    form.setChildcareRule(settings.childcareRule());
    form.rule1Days = number(settings.childcareRuleDays(1));
    form.rule2Days = number(settings.childcareRuleDays(2));
    form.rule3Days = number(settings.childcareRuleDays(3));
    form.rule2Percent = number(settings.rule2Percent());
    form.rule3DailyAmount = number(settings.rule3DailyAmount());
    // The notice lives in msg.dat in the program's home folder, not in the settings file.
    form.notice = readTextFile(settings.home().file(QStringLiteral("msg.dat")));
    form.goLiveMonth = settings.goLiveMonth();

    form.skin = settings.skinName();
    form.voice = settings.voice();
    return form;
}

const QStringList &SettingsForm::paperSizes(bool portrait)
{
    // Static, so the returned reference stays valid; print_w stores an index into the chosen list,
    // so reordering these entries changes what stored indexes mean.
    static const QStringList portraitSizes{QStringLiteral("POS-58"), QStringLiteral("POS-76")};
    static const QStringList landscapeSizes{
        QStringLiteral("190 三等份    (纸 宽190mm 高93mm)"), QStringLiteral("190 二等份    (纸 宽190mm 高140mm)"),
        QStringLiteral("241 二等份    (纸 宽241mm 高140mm)"), QStringLiteral("241 三等份    (纸 宽241mm 高93mm)"),
        QStringLiteral("A4纸          (   宽210   高297)")};
    return portrait ? portraitSizes : landscapeSizes;
}

std::optional<int> SettingsForm::childcareRule(bool rule1, bool rule2, bool rule3)
{
    // Checked first because rules 1 and 3 together have no type; the six other combinations each
    // map to one of 0 to 5.
    if (rule1 && rule3)
        return std::nullopt;
    if (rule1)
        return rule2 ? 4 : 1;
    if (rule3)
        return rule2 ? 5 : 3;
    return rule2 ? 2 : 0;
}

void SettingsForm::setChildcareRule(int type)
{
    // A type outside 0 to 5 ticks no box, the same as type 0.
    rule1 = type == 1 || type == 4;
    rule2 = type == 2 || type == 4 || type == 5;
    rule3 = type == 3 || type == 5;
}

std::optional<SettingsForm::Problem> SettingsForm::validate() const
{
    // Builds the clerk's message from the caption and the bounds; a port of 70000, for example,
    // fails the 1 to 65535 check.
    const auto range = [](const QString &field, const QString &text, int low, int high) -> std::optional<Problem> {
        if (wholeNumber(text, low, high))
            return std::nullopt;
        return Problem{field, QStringLiteral("“%1”必须是%2到%3之间的整数。").arg(field).arg(low).arg(high)};
    };
    const int large = 1000000;
    // Checks run in the window's order and stop at the first failure, so only one problem is
    // reported at a time.
    if (auto p = range(QStringLiteral("发件箱端口号"), emailPort, 1, 65535))
        return p;
    if (auto p = range(QStringLiteral("分组打印"), printGroups, 0, 10)) // 0: a desk that prints no receipt
        return p;
    // Checked against the list for the current orientation, because switching orientation can
    // leave an index that only the other list has: index 3 is valid for landscape but not for
    // portrait.
    if (paperSizeIndex < 0 || paperSizeIndex >= paperSizes(portraitPaper).size())
        return Problem{QStringLiteral("打印纸张宽度"), QStringLiteral("请选择“打印纸张宽度”。")};
    for (int month = 1; month <= 12; ++month) {
        if (auto p = range(QStringLiteral("全勤天数（%1月）").arg(month), fullAttendanceDays.at(std::size_t(month - 1)),
                           1, 31))
            return p;
    }
    if (!childcareRule(rule1, rule2, rule3))
        return Problem{QStringLiteral("保育费规则"), QStringLiteral("“保育费规则”1与3不能同时选择。")};
    if (auto p = range(QStringLiteral("规则1出勤天数"), rule1Days, 0, 31))
        return p;
    if (auto p = range(QStringLiteral("规则2出勤天数"), rule2Days, 0, 31))
        return p;
    if (auto p = range(QStringLiteral("规则2收取比例"), rule2Percent, 0, 100))
        return p;
    if (auto p = range(QStringLiteral("规则3出勤天数"), rule3Days, 0, 31))
        return p;
    if (auto p = range(QStringLiteral("规则3每天金额"), rule3DailyAmount, 0, large))
        return p;
    // Enciphering with the fixed key "check" only tests whether the text can be enciphered at all;
    // applySettings uses the settings' own key.
    for (const auto &[field, text] :
         {std::pair{QStringLiteral("发件箱名称"), emailUser}, std::pair{QStringLiteral("发件箱密码"), emailPassword}}) {
        try {
            encipher(text, QStringLiteral("check"));
        } catch (const std::invalid_argument &) {
            return Problem{field, QStringLiteral("“%1”含有无法保存的字符。").arg(field)};
        }
    }
    // An invalid date means no go-live month and passes; only a valid date outside 2000 to 2099 is
    // refused.
    if (goLiveMonth.isValid() && (goLiveMonth.year() < 2000 || goLiveMonth.year() > 2099))
        return Problem{QStringLiteral("启用月份"), QStringLiteral("“启用月份”必须在2000年到2099年之间。")};
    // Only readability is checked here; the size limit is applied when applySettings reads the
    // file.
    if (!newLogo.isEmpty() && !QFileInfo(newLogo).isReadable())
        return Problem{QStringLiteral("小票图标"), QStringLiteral("“小票图标”无法读取：%1").arg(newLogo)};
    return std::nullopt;
}

SettingsApplyResult applySettings(const SettingsForm &form, Settings &settings, Database &db)
{
    SettingsApplyResult result;
    result.refused = form.validate();
    if (result.refused)
        return result;

    // Everything that can fail before a byte is written is prepared first.
    QByteArray logo;
    // The logo is read before anything is written, so a read problem refuses the whole apply with
    // the settings untouched.
    if (!form.newLogo.isEmpty()) {
        QString problem;
        logo = OutsideFile::read(form.newLogo, PhotoFile::MaxPhotoBytes, problem);
        if (!problem.isEmpty()) {
            result.error = QStringLiteral("无法读取图标文件：") + problem;
            return result;
        }
    }
    const QString key = settings.emailCipherKey();
    // Both texts are enciphered even when a box is empty, but below only a non-empty box is
    // written.
    const QString storedUser = encipher(form.emailUser, key);
    const QString storedPassword = encipher(form.emailPassword, key);

    IniFile &ini = settings.ini();
    // These bytes from before any change serve twice: as the old side of the audit record, and as
    // what is restored if the database step fails.
    const QByteArray before = ini.toBytes();
    // validate has already checked these texts, so toInt succeeds; trimming and number() store "
    // 07 " as "7".
    const auto integer = [](const QString &text) {
        return text.trimmed().toInt();
    };

    ini.writeString(Registration, QStringLiteral("BindDomain"), form.kindergartenName);
    ini.writeString(Registration, QStringLiteral("address"), form.address);
    ini.writeString(Registration, QStringLiteral("tel"), form.telephone);
    ini.writeString(Registration, QStringLiteral("skr"), form.payee);
    ini.writeString(QStringLiteral("skin"), QStringLiteral("name"), form.skin);
    ini.writeBool(FullDaysSection, QStringLiteral("kqfs"), form.countsPresentDays);
    ini.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), form.normalCharging);
    ini.writeInteger(Print, QStringLiteral("print_w"), form.paperSizeIndex);
    // An empty account box keeps the stored value.
    if (!form.emailUser.trimmed().isEmpty())
        ini.writeString(Email, QStringLiteral("username"), storedUser);
    if (!form.emailPassword.trimmed().isEmpty())
        ini.writeString(Email, QStringLiteral("userpaw"), storedPassword);
    ini.writeString(Email, QStringLiteral("pop"), form.emailServer.trimmed());
    ini.writeString(Email, QStringLiteral("port"), number(integer(form.emailPort)));
    ini.writeString(Print, QStringLiteral("print_xp"), form.receiptPrinter);
    ini.writeString(Print, QStringLiteral("print_qt"), form.reportPrinter);
    ini.writeInteger(Print, QStringLiteral("print_zs"), integer(form.printGroups));
    ini.writeBool(Print, QStringLiteral("print_fx"), form.portraitPaper);
    // Neither voice chosen: the stored value stays as it is.
    if (form.voice == QStringLiteral("男") || form.voice == QStringLiteral("女"))
        ini.writeString(QStringLiteral("by"), QStringLiteral("values"), form.voice);
    ini.writeString(ChildcareSection, QStringLiteral("values1"), number(integer(form.rule1Days)));
    ini.writeString(ChildcareSection, QStringLiteral("values2"), number(integer(form.rule2Days)));
    ini.writeString(ChildcareSection, QStringLiteral("values3"), number(integer(form.rule3Days)));
    ini.writeInteger(ChildcareSection, QStringLiteral("je1"), integer(form.rule3DailyAmount));
    ini.writeString(ChildcareSection, QStringLiteral("byfbl"), number(integer(form.rule2Percent)));
    // validate has refused rules 1 and 3 together, so childcareRule has a value to dereference
    // here.
    ini.writeInteger(ChildcareSection, QStringLiteral("type"),
                     *SettingsForm::childcareRule(form.rule1, form.rule2, form.rule3));
    for (int month = 1; month <= 12; ++month)
        ini.writeInteger(FullDaysSection, number(month), integer(form.fullAttendanceDays.at(std::size_t(month - 1))));
    settings.setGoLiveMonth(form.goLiveMonth);

    // One atomic write of the file, then its copy in the database; either failing puts the file back.
    const QJsonObject changes = AuditRecords::settingsChange(before, ini.toBytes());
    try {
        // The database copy and the audit entry commit together or not at all.
        Transaction recorded(db);
        settings.storeInDatabase(db);
        AuditTrail::append(db, AuditTrail::Action::settingsSaved, changes);
        recorded.commit();
    } catch (const std::exception &e) {
        // On failure the in-memory IniFile gets its earlier bytes back and is saved, and the
        // settings are reloaded, so the values the program uses match the restored file.
        ini.loadBytes(before);
        ini.save();
        settings.loadSettings();
        result.error = QStringLiteral("参数保存失败：") + QString::fromLocal8Bit(e.what());
        return result;
    }

    const AppHome &home = settings.home();
    // These files are written after the settings are committed, so a failure here leaves the
    // settings saved and only sets the error; if both writes fail, the logo's message replaces the
    // notice's.
    if (!writeFileAtomically(home.file(QStringLiteral("msg.dat")), form.notice.toUtf8()))
        result.error = QStringLiteral("小票通知保存失败：") + home.file(QStringLiteral("msg.dat"));
    if (!form.newLogo.isEmpty() && !writeFileAtomically(home.file(QStringLiteral("image/logo.jpg")), logo))
        result.error = QStringLiteral("小票图标保存失败：") + home.file(QStringLiteral("image/logo.jpg"));
    // Reloaded so the values the program uses reflect the keys just written.
    settings.loadSettings();
    return result;
}
