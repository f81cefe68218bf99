/*
 * Holds the program's ini settings. The constructor loads the file, setting it aside when it is
 * unreadable or repaired. loadSettings then caches the kindergarten details, deciphers the email
 * account and lists out-of-range values. Most getters read the ini on each call, with a default,
 * and some clamp the value. storeInDatabase saves the file and puts one shared copy, without this
 * desk's [database] and copy note, into backconfig. restoreFromDatabase writes that copy back,
 * keeping this desk's own keys and skipping a copy it already took, which it recognises by
 * fingerprint.
 */
#include "core/shell/Settings.h"

#include "core/database/Database.h"
#include "core/security/StringCipher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlRecord>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

const QString Registration = QStringLiteral("Registration");
const QString Email = QStringLiteral("email");
const QString Print = QStringLiteral("print");
const QString FullDaysSection = QStringLiteral("qqts");
const QString ChildcareSection = QStringLiteral("byf");
const QString Security = QStringLiteral("security");
const QString GoLiveSection = QStringLiteral("golive");
const QString GoLiveKey = QStringLiteral("month");
const QString DatabaseSection = QStringLiteral("database");
// This desk's note of the stored copy it last stored or took (never part of the copy).
const QString CopySection = QStringLiteral("backconfig");
const QString CopyTakenKey = QStringLiteral("taken");

// This is the SHA-256 of the stored bytes in hex; an equal fingerprint means this desk already
// holds that very copy, whatever the file has gained since.
QString copyFingerprint(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

namespace {

// A free name "<file>.unreadable-<stamp>", with "_01" … when taken.
QString unreadableName(const QString &file)
{
    // The stamp has second resolution; a second attempt within the same second gets _01, _02 and
    // so on.
    const QString base =
        file + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    QString name = base;
    // At most 99 suffixes are tried, and the last name is returned whether or not it is free.
    for (int n = 1; QFileInfo::exists(name) && n < 100; ++n)
        name = base + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0'));
    return name;
}

// These are the allowed full-attendance days per month and the largest print-group count; getters
// replace values outside them with a default.
const int minFullDays = 0, maxFullDays = 31;
const int maxPrintGroups = 10;

} // namespace

Settings::Settings(AppHome home)
    : m_home(std::move(home))
    , m_ini(m_home.configFile())
{
    const QString file = m_ini.fileName();
    const QString shown = QStringLiteral("config/Config.ini");
    if (!m_ini.load()) {
        // Nothing could be read: the file goes aside untouched and the settings start empty, so no later save
        // can overwrite what the office had.
        const QString aside = unreadableName(file);
        // Only after the rename succeeds are the in-memory settings emptied and the aside name
        // kept; when it fails, only the message is set.
        if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) == 0) {
            m_keptAside = aside;
            m_ini.loadBytes({});
            m_fileProblem =
                QStringLiteral("设置文件“%1”无法读取，原文件已另存为“%2”。").arg(shown, QFileInfo(aside).fileName());
        } else {
            m_fileProblem = QStringLiteral("设置文件“%1”无法读取，本次运行不会改写它。").arg(shown);
        }
    } else if (m_ini.isRepaired()) {
        const QString aside = unreadableName(file);
        if (QFile::copy(file, aside))
            m_keptAside = aside;
        m_fileProblem = QStringLiteral("设置文件“%1”中有无法识别的字符，已读取其余内容；原文件已另存为“%2”。")
                            .arg(shown, QFileInfo(aside).fileName());
    }
    // Runs after any reset, so the cached values come from what was actually loaded.
    loadSettings();
}

bool Settings::reopen()
{
    // Rereads the file into the ini only; the values cached by loadSettings are not refreshed.
    return m_ini.load();
}

bool Settings::restoreFromDatabase(Database &db)
{
    // Takes the newest row, of which storeInDatabase keeps just one; false when there is no row or
    // its fini is NULL.
    const auto row = db.selectOne(QStringLiteral("SELECT fini FROM backconfig ORDER BY rowid DESC LIMIT 1"));
    if (!row || row->value(0).isNull())
        return false;
    QByteArray bytes = row->value(0).toByteArray();
    const QString copy = copyFingerprint(bytes);
    IniFile local(m_ini.fileName());
    // A local file that is missing, unreadable or repaired adds neither its note nor its keys; the
    // copy is then written without [database] and with the note.
    const bool localRead = local.load() && !local.isRepaired();
    // This desk stored or took this very copy already: whatever the file holds beyond it was written here since
    // (a column width, the last receipt template) and is not taken back.
    if (localRead && local.readString(CopySection, CopyTakenKey) == copy)
        return false;
    IniFile stored(m_ini.fileName());
    // Bytes that do not parse as ini are written unchanged, with neither [database] removed nor
    // the note added.
    if (stored.loadBytes(bytes)) {
        // Where the data lives is this computer's own setting: a copy stored by another desk never changes it.
        stored.removeSection(DatabaseSection);
        // Keys the copy does not hold were written at this desk (its own [database] among them) and stay.
        if (localRead)
            for (const QString &section : local.sections())
                for (const QString &key : local.keys(section))
                    if (!stored.hasKey(section, key))
                        stored.writeString(section, key, local.readString(section, key));
        // With the note in place, the next call that finds this same stored copy returns false.
        stored.writeString(CopySection, CopyTakenKey, copy);
        bytes = stored.toBytes();
    }
    // QSaveFile replaces the settings file only on commit, so a failed write leaves the old file;
    // mkpath creates its folder when missing.
    QDir().mkpath(QFileInfo(m_ini.fileName()).absolutePath());
    QSaveFile file(m_ini.fileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write the settings file " + m_ini.fileName().toStdString());
    // Reloads so the getters read the restored keys; the values cached by loadSettings are not
    // reread here.
    if (!m_ini.load())
        throw std::runtime_error("cannot read the settings file " + m_ini.fileName().toStdString());
    return true;
}

void Settings::storeInDatabase(Database &db)
{
    // Saves first so the stored copy holds every change made in memory, then takes the saved
    // file's bytes.
    if (!m_ini.save())
        throw std::runtime_error("cannot write the settings file " + m_ini.fileName().toStdString());
    QFile file(m_ini.fileName());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the settings file " + m_ini.fileName().toStdString());
    QByteArray bytes = file.readAll();
    // Where the data lives (and the server's password) belongs to this desk, not to the copy other desks read;
    // so does the note of the copy this desk has.
    IniFile shared(m_ini.fileName());
    // Bytes that hold neither section, or that do not parse, are stored exactly as read.
    if (shared.loadBytes(bytes) && (shared.hasSection(DatabaseSection) || shared.hasSection(CopySection))) {
        shared.removeSection(DatabaseSection);
        shared.removeSection(CopySection);
        bytes = shared.toBytes();
    }
    Transaction transaction(db);
    // One stored copy: two desks saving at once replace it one after the other.
    db.lockUntilCommit(QStringLiteral("tevanu-backconfig"));
    // Delete then insert inside one transaction leaves exactly one row once committed.
    db.execute(QStringLiteral("DELETE FROM backconfig"));
    db.execute(QStringLiteral("INSERT INTO backconfig (fini) VALUES (?)"), {QVariant(bytes)});
    transaction.commit();
    // Noted so that the next start does not take this copy back over keys written after it. Not saved, the next
    // start takes the copy as before.
    m_ini.writeString(CopySection, CopyTakenKey, copyFingerprint(bytes));
    m_ini.save();
}

bool Settings::loadSettings()
{
    // Name, address and telephone are cached here, and so are the printer, voice and attendance
    // mode, read through their getters.
    m_kindergartenName =
        m_ini.readString(Registration, QStringLiteral("BindDomain"), SettingsDefaults::KindergartenName.toString());
    m_address = m_ini.readString(Registration, QStringLiteral("address"));
    m_telephone = m_ini.readString(Registration, QStringLiteral("tel"));
    m_receiptPrinter = receiptPrinter();
    m_voice = voice();
    m_countsPresentDays = countsPresentDays();

    // Only the first decipher failure is kept. A field that fails stays empty, and loadSettings
    // returns false exactly when a failure occurred.
    m_cipherError.clear();
    const QString key = emailCipherKey();
    const auto readDeciphered = [&](const QString &name, QString &target) {
        target.clear();
        // A blank or absent value leaves the field empty without an error.
        const QString stored = m_ini.readString(Email, name).trimmed();
        if (stored.isEmpty())
            return;
        const DecipherResult result = decipher(stored, key);
        if (result.ok())
            target = result.text;
        else if (m_cipherError.isEmpty())
            m_cipherError = QStringLiteral("[email] ") + name + QStringLiteral(": ") + result.error;
    };
    readDeciphered(QStringLiteral("username"), m_emailUser);
    readDeciphered(QStringLiteral("userpaw"), m_emailPassword);

    // Numbers no office would set (a typing slip, a damaged file) would change every fee or receipt.
    m_valueProblems.clear();
    // checkRange only reports; the getters apply their own bounds. For example, qqts key 2 set to
    // 32 is listed, and fullAttendanceDays(2) returns its default.
    const auto checkRange = [&](const QString &section, const QString &key, int low, int high, const QString &what) {
        const QString text = m_ini.readString(section, key);
        if (text.isEmpty())
            return;
        bool number = false;
        int value = text.toInt(&number);
        if (!number)
            value = text.toInt(&number, 0); // hexadecimal, as readInteger takes it
        // The shown lower bound is at least 0, so print_zs set to 12 reports the range 0～10 rather
        // than the int minimum.
        if (!number || value < low || value > high)
            m_valueProblems << QStringLiteral("设置项%1的值“%2”无效（应为%3～%4），已改用默认值。")
                                   .arg(what, text)
                                   .arg(qMax(low, 0))
                                   .arg(high);
    };
    for (int month = 1; month <= 12; ++month)
        checkRange(FullDaysSection, QString::number(month), minFullDays, maxFullDays,
                   QStringLiteral("“%1月全勤天数”").arg(month));
    // 0 or less is a desk that keeps no paper (nothing printed), not a slip.
    checkRange(Print, QStringLiteral("print_zs"), std::numeric_limits<int>::min(), maxPrintGroups,
               QStringLiteral("“分组打印”"));
    // The go-live month must pass parseMonth: 2024-13 is listed, 2024-12 passes.
    const QString goLive = m_ini.readString(GoLiveSection, GoLiveKey).trimmed();
    if (!goLive.isEmpty() && !parseMonth(goLive).isValid())
        m_valueProblems
            << QStringLiteral("设置项“启用月份”的值“%1”无效（应为2024-12这样的年月），已按未设置处理。").arg(goLive);
    return m_cipherError.isEmpty();
}

QString Settings::modeText() const
{
    return u"收费模式【" + (normalCharging() ? QStringLiteral("正常收费") : QStringLiteral("开学收费")) +
           u"】  考勤模式【" + (countsPresentDays() ? QStringLiteral("全勤") : QStringLiteral("缺勤")) + u"】";
}

QString Settings::payee() const
{
    return m_ini.readString(Registration, QStringLiteral("skr"));
}

QString Settings::emailServer() const
{
    return m_ini.readString(Email, QStringLiteral("pop"));
}

QString Settings::emailPortText() const
{
    return m_ini.readString(Email, QStringLiteral("port"), SettingsDefaults::EmailPort.toString());
}

// Falls back to the default port when the text is not a number or lies outside 1–65535, for
// example 0 or 70000.
int Settings::emailPort() const
{
    bool ok = false;
    const int port = emailPortText().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : SettingsDefaults::EmailPort.toString().toInt();
}

// Both values are enciphered under the current email key. Only the ini in memory changes; nothing
// is saved, and the cached user and password are not updated.
void Settings::setEmailAccount(const QString &user, const QString &password)
{
    const QString key = emailCipherKey();
    const QString storedUser = encipher(user, key);
    const QString storedPassword = encipher(password, key);
    m_ini.writeString(Email, QStringLiteral("username"), storedUser);
    m_ini.writeString(Email, QStringLiteral("userpaw"), storedPassword);
}

// Read on each call, so a key changed in the file applies to the next loadSettings and
// setEmailAccount.
QString Settings::emailCipherKey() const
{
    return m_ini.readString(Security, QStringLiteral("emailkey"), SettingsDefaults::EmailCipherKey.toString());
}

QString Settings::serverCipherKey() const
{
    return m_ini.readString(Security, QStringLiteral("serverkey"), SettingsDefaults::ServerCipherKey.toString());
}

QString Settings::receiptPrinter() const
{
    return m_ini.readString(Print, QStringLiteral("print_xp"));
}

QString Settings::reportPrinter() const
{
    return m_ini.readString(Print, QStringLiteral("print_qt"));
}

// 0 or less gives 0, and more than 10 gives defaultValue: -3 → 0, 4 → 4, 11 → defaultValue.
int Settings::printGroups(int defaultValue) const
{
    const int value = m_ini.readInteger(Print, QStringLiteral("print_zs"), defaultValue);
    if (value <= 0)
        return 0;
    return value > maxPrintGroups ? defaultValue : value;
}

bool Settings::portraitPaper() const
{
    return m_ini.readBool(Print, QStringLiteral("print_fx"), SettingsDefaults::portraitPaper);
}

int Settings::paperSizeIndex() const
{
    return m_ini.readInteger(Print, QStringLiteral("print_w"), SettingsDefaults::paperSizeIndex);
}

QString Settings::voice() const
{
    return m_ini.readString(QStringLiteral("by"), QStringLiteral("values"), SettingsDefaults::Voice.toString());
}

QString Settings::skinName() const
{
    return m_ini.readString(QStringLiteral("skin"), QStringLiteral("name"), SettingsDefaults::Skin.toString());
}

QString Settings::backupFolder() const
{
    return m_ini.readString(QStringLiteral("bakdb"), QStringLiteral("bakpath"), m_home.defaultBackupFolder());
}

bool Settings::autoBackup() const
{
    return m_ini.readBool(QStringLiteral("bakdb"), QStringLiteral("autbak"), SettingsDefaults::autoBackup);
}

QString Settings::lastUserName() const
{
    return m_ini.readString(QStringLiteral("user"), QStringLiteral("username"));
}

QString Settings::lastReceiptTemplate() const
{
    return m_ini.readString(QStringLiteral("lssfmb"), QStringLiteral("value"));
}

bool Settings::normalCharging() const
{
    return m_ini.readBool(QStringLiteral("sfms"), QStringLiteral("values"), SettingsDefaults::normalCharging);
}

bool Settings::countsPresentDays() const
{
    return m_ini.readBool(FullDaysSection, QStringLiteral("kqfs"), SettingsDefaults::countsPresentDays);
}

// Values outside 0–31 give defaultValue: 32 → default, 0 → 0.
int Settings::fullAttendanceDays(int month, int defaultValue) const
{
    const int value = m_ini.readInteger(FullDaysSection, QString::number(month), defaultValue);
    return value < minFullDays || value > maxFullDays ? defaultValue : value;
}

int Settings::childcareRule() const
{
    return m_ini.readInteger(ChildcareSection, QStringLiteral("type"), SettingsDefaults::childcareRule);
}

// The key is "values" followed by the rule number, so rule 2 reads values2; there is no range
// check.
int Settings::childcareRuleDays(int rule, int defaultValue) const
{
    return m_ini.readInteger(ChildcareSection, QStringLiteral("values") + QString::number(rule), defaultValue);
}

int Settings::rule3DailyAmount() const
{
    return m_ini.readInteger(ChildcareSection, QStringLiteral("je1"), SettingsDefaults::childcareRuleValue);
}

int Settings::rule2Percent() const
{
    return m_ini.readInteger(ChildcareSection, QStringLiteral("byfbl"), SettingsDefaults::childcareRuleValue);
}

QString Settings::monthText(QDate month)
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

// Surrounding spaces are trimmed before matching, so " 2024-03 " parses.
QDate Settings::parseMonth(const QString &text)
{
    // Exactly four digits, a dash and two digits: a year the program can work with and a real month.
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    // A year before 1900 or a month outside 1–12 gives an invalid date; 2024-03 gives 1 March
    // 2024.
    if (year < 1900 || month < 1 || month > 12)
        return {};
    return QDate(year, month, 1);
}

// An absent or malformed value gives an invalid QDate, which callers treat as not set.
QDate Settings::goLiveMonth() const
{
    return parseMonth(m_ini.readString(GoLiveSection, GoLiveKey));
}

// An invalid month removes the key rather than writing text that parseMonth would reject.
void Settings::setGoLiveMonth(QDate month)
{
    if (month.isValid())
        m_ini.writeString(GoLiveSection, GoLiveKey, monthText(month));
    else
        m_ini.removeKey(GoLiveSection, GoLiveKey);
}

// Gathers every fee rule into one value through the same clamping getters; month 1 fills
// fullDaysByMonth[0] and month 12 fills [11].
FeeSettings Settings::feeSettings() const
{
    FeeSettings fee;
    fee.normalCharging = normalCharging();
    fee.countsPresentDays = countsPresentDays();
    for (int month = 1; month <= 12; ++month)
        fee.fullDaysByMonth.at(std::size_t(month - 1)) = fullAttendanceDays(month);
    fee.childcareRule = childcareRule();
    fee.rule1Days = childcareRuleDays(1);
    fee.rule2Days = childcareRuleDays(2);
    fee.rule3Days = childcareRuleDays(3);
    fee.rule3DailyAmount = rule3DailyAmount();
    fee.rule2Percent = rule2Percent();
    fee.goLiveMonth = goLiveMonth();
    return fee;
}

// Each grid name is its own ini section and each column index is a key; widths are not
// range-checked.
int Settings::gridColumnWidth(const QString &grid, int column, int defaultWidth) const
{
    return m_ini.readInteger(grid, QString::number(column), defaultWidth);
}

void Settings::setGridColumnWidth(const QString &grid, int column, int width)
{
    m_ini.writeInteger(grid, QString::number(column), width);
}
