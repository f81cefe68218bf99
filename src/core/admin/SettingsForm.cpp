#include "core/admin/SettingsForm.h"

#include "core/database/Database.h"
#include "core/security/StringCipher.h"
#include "core/shell/GbkText.h"
#include "core/shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <stdexcept>

namespace {

const QString Registration = QStringLiteral("Registration");
const QString Email = QStringLiteral("email");
const QString Print = QStringLiteral("print");
const QString Qqts = QStringLiteral("qqts");
const QString Byf = QStringLiteral("byf");

QString number(int value)
{
    return QString::number(value);
}

// A whole number within [low, high], or nothing.
std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

QString readTextFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Written by this program as UTF-8; a notice carried over from an older installation is GBK.
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? GbkText::decode(bytes).value_or(QString()) : text;
}

bool writeFileAtomically(const QString &fileName, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

SettingsForm SettingsForm::load(const Settings &settings)
{
    const IniFile &ini = settings.ini();
    SettingsForm form;
    form.bindDomain =
        ini.readString(Registration, QStringLiteral("BindDomain"), SettingsDefaults::BindDomain.toString());
    form.address = ini.readString(Registration, QStringLiteral("address"));
    form.tel = ini.readString(Registration, QStringLiteral("tel"));
    form.skr = settings.skr();

    form.emailUser = settings.emailzf();
    form.emailPassword = settings.emailzfpaw();
    form.emailPop = settings.email_pop();
    form.emailPort = settings.email_portText();

    form.printXp = settings.print_xp();
    form.printQt = settings.print_qt();
    form.printZs = number(settings.print_zs());
    form.printFx = settings.print_fx();
    form.printW = settings.print_w();
    // A stored index outside the list cannot be shown; receipts then use the first size as well.
    if (form.printW < 0 || form.printW >= paperSizes(form.printFx).size())
        form.printW = 0;

    form.kqfs = settings.qqts_kqfs();
    form.sfms = settings.sfms_values();
    for (int month = 1; month <= 12; ++month)
        form.qqts.at(std::size_t(month - 1)) = number(settings.qqts(month));
    form.setByfType(settings.byf_type());
    form.values1 = number(settings.byf_values(1));
    form.values2 = number(settings.byf_values(2));
    form.values3 = number(settings.byf_values(3));
    form.byfbl = number(settings.byf_byfbl());
    form.je1 = number(settings.byf_je1());
    form.notice = readTextFile(settings.home().file(QStringLiteral("msg.dat")));

    form.skin = settings.skin_name();
    form.voice = settings.by_values();
    return form;
}

const QStringList &SettingsForm::paperSizes(bool portrait)
{
    static const QStringList portraitSizes{QStringLiteral("POS-58"), QStringLiteral("POS-76")};
    static const QStringList landscapeSizes{
        QStringLiteral("190 三等份    (纸 宽190mm 高93mm)"), QStringLiteral("190 二等份    (纸 宽190mm 高140mm)"),
        QStringLiteral("241 二等份    (纸 宽241mm 高140mm)"), QStringLiteral("241 三等份    (纸 宽241mm 高93mm)"),
        QStringLiteral("A4纸          (   宽210   高297)")};
    return portrait ? portraitSizes : landscapeSizes;
}

std::optional<int> SettingsForm::byfType(bool rule1, bool rule2, bool rule3)
{
    if (rule1 && rule3)
        return std::nullopt;
    if (rule1)
        return rule2 ? 4 : 1;
    if (rule3)
        return rule2 ? 5 : 3;
    return rule2 ? 2 : 0;
}

void SettingsForm::setByfType(int type)
{
    rule1 = type == 1 || type == 4;
    rule2 = type == 2 || type == 4 || type == 5;
    rule3 = type == 3 || type == 5;
}

std::optional<SettingsForm::Problem> SettingsForm::validate() const
{
    const auto range = [](const QString &field, const QString &text, int low, int high) -> std::optional<Problem> {
        if (wholeNumber(text, low, high))
            return std::nullopt;
        return Problem{field, QStringLiteral("“%1”必须是%2到%3之间的整数。").arg(field).arg(low).arg(high)};
    };
    const int large = 1000000;
    if (auto p = range(QStringLiteral("发件箱端口号"), emailPort, 1, 65535))
        return p;
    if (auto p = range(QStringLiteral("分组打印"), printZs, 1, 10))
        return p;
    if (printW < 0 || printW >= paperSizes(printFx).size())
        return Problem{QStringLiteral("打印纸张宽度"), QStringLiteral("请选择“打印纸张宽度”。")};
    for (int month = 1; month <= 12; ++month) {
        if (auto p = range(QStringLiteral("全勤天数（%1月）").arg(month), qqts.at(std::size_t(month - 1)), 1, 31))
            return p;
    }
    if (!byfType(rule1, rule2, rule3))
        return Problem{QStringLiteral("保育费规则"), QStringLiteral("“保育费规则”1与3不能同时选择。")};
    if (auto p = range(QStringLiteral("规则1出勤天数"), values1, 0, 31))
        return p;
    if (auto p = range(QStringLiteral("规则2出勤天数"), values2, 0, 31))
        return p;
    if (auto p = range(QStringLiteral("规则2收取比例"), byfbl, 0, 100))
        return p;
    if (auto p = range(QStringLiteral("规则3出勤天数"), values3, 0, 31))
        return p;
    if (auto p = range(QStringLiteral("规则3每天金额"), je1, 0, large))
        return p;
    for (const auto &[field, text] :
         {std::pair{QStringLiteral("发件箱名称"), emailUser}, std::pair{QStringLiteral("发件箱密码"), emailPassword}}) {
        try {
            Elah(text, QStringLiteral("check"));
        } catch (const std::invalid_argument &) {
            return Problem{field, QStringLiteral("“%1”含有无法保存的字符。").arg(field)};
        }
    }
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
    if (!form.newLogo.isEmpty()) {
        QFile file(form.newLogo);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("无法读取图标文件：") + form.newLogo;
            return result;
        }
        logo = file.readAll();
    }
    const QString key = settings.emailCipherKey();
    const QString storedUser = Elah(form.emailUser, key);
    const QString storedPassword = Elah(form.emailPassword, key);

    IniFile &ini = settings.ini();
    const QByteArray before = ini.toBytes();
    const auto integer = [](const QString &text) {
        return text.trimmed().toInt();
    };

    ini.writeString(Registration, QStringLiteral("BindDomain"), form.bindDomain);
    ini.writeString(Registration, QStringLiteral("address"), form.address);
    ini.writeString(Registration, QStringLiteral("tel"), form.tel);
    ini.writeString(Registration, QStringLiteral("skr"), form.skr);
    ini.writeString(QStringLiteral("skin"), QStringLiteral("name"), form.skin);
    ini.writeBool(Qqts, QStringLiteral("kqfs"), form.kqfs);
    ini.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), form.sfms);
    ini.writeInteger(Print, QStringLiteral("print_w"), form.printW);
    // An empty account box keeps the stored value.
    if (!form.emailUser.trimmed().isEmpty())
        ini.writeString(Email, QStringLiteral("username"), storedUser);
    if (!form.emailPassword.trimmed().isEmpty())
        ini.writeString(Email, QStringLiteral("userpaw"), storedPassword);
    ini.writeString(Email, QStringLiteral("pop"), form.emailPop.trimmed());
    ini.writeString(Email, QStringLiteral("port"), number(integer(form.emailPort)));
    ini.writeString(Print, QStringLiteral("print_xp"), form.printXp);
    ini.writeString(Print, QStringLiteral("print_qt"), form.printQt);
    ini.writeInteger(Print, QStringLiteral("print_zs"), integer(form.printZs));
    ini.writeBool(Print, QStringLiteral("print_fx"), form.printFx);
    // Neither voice chosen: the stored value stays as it is.
    if (form.voice == QStringLiteral("男") || form.voice == QStringLiteral("女"))
        ini.writeString(QStringLiteral("by"), QStringLiteral("values"), form.voice);
    ini.writeString(Byf, QStringLiteral("values1"), number(integer(form.values1)));
    ini.writeString(Byf, QStringLiteral("values2"), number(integer(form.values2)));
    ini.writeString(Byf, QStringLiteral("values3"), number(integer(form.values3)));
    ini.writeInteger(Byf, QStringLiteral("je1"), integer(form.je1));
    ini.writeString(Byf, QStringLiteral("byfbl"), number(integer(form.byfbl)));
    ini.writeInteger(Byf, QStringLiteral("type"), *SettingsForm::byfType(form.rule1, form.rule2, form.rule3));
    for (int month = 1; month <= 12; ++month)
        ini.writeInteger(Qqts, number(month), integer(form.qqts.at(std::size_t(month - 1))));

    // One atomic write of the file, then its copy in the database; either failing puts the file back.
    try {
        settings.backconfig(db);
    } catch (const std::exception &e) {
        ini.loadBytes(before);
        ini.save();
        settings.loadcs();
        result.error = QStringLiteral("参数保存失败：") + QString::fromLocal8Bit(e.what());
        return result;
    }

    const AppHome &home = settings.home();
    if (!writeFileAtomically(home.file(QStringLiteral("msg.dat")), form.notice.toUtf8()))
        result.error = QStringLiteral("小票通知保存失败：") + home.file(QStringLiteral("msg.dat"));
    if (!form.newLogo.isEmpty() && !writeFileAtomically(home.file(QStringLiteral("image/logo.jpg")), logo))
        result.error = QStringLiteral("小票图标保存失败：") + home.file(QStringLiteral("image/logo.jpg"));
    settings.loadcs();
    return result;
}
