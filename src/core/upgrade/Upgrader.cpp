/*
 * Carries out an upgrade from a server base URL. run() fetches the module list and its signature,
 * checks the signature with the configured public key, parses the list, and handles each module in
 * order. A module is skipped when its name is refused, when its version is not newer than the
 * program's, or when the same bytes are already in place. Otherwise it is downloaded through a
 * temporary file that must match the listed size and SHA-256. The program file is only staged;
 * installProgram() later runs the staged file to check its version and moves it into place by
 * rename.
 */
#include "core/upgrade/Upgrader.h"

#include "core/base/OutsideFile.h"
#include "core/shell/IniFile.h"
#include "core/shell/ServerEndpoint.h"
#include "core/shell/Settings.h"
#include "core/upgrade/UpgradeClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <filesystem>

namespace {

const QString UpgradeSection = QStringLiteral("upgrade");

// The SHA-256 of a file in place; empty when there is no regular file of a module's size there (a pipe or a device
// put in a file's place is replaced by the download, never read).
QByteArray sha256Of(const QString &file)
{
    QString problem;
    const std::unique_ptr<QFile> in = OutsideFile::open(file, UpgradeRules::MaxModuleBytes, problem);
    if (!in)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(in.get());
    return hash.result();
}

} // namespace

Upgrader::Upgrader(QString baseUrl, QString publicKey, Targets targets, UpgradeClient &client)
    : m_baseUrl(std::move(baseUrl))
    , m_publicKey(std::move(publicKey))
    , m_targets(std::move(targets))
    , m_client(client)
{
    // The slash added here lets remoteUrl simply append "upgradefiles/". An empty base URL stays
    // empty.
    if (!m_baseUrl.isEmpty() && !m_baseUrl.endsWith(u'/'))
        m_baseUrl += u'/';
}

QString Upgrader::configuredUrl(const Settings &settings)
{
    // The [upgrade] url setting wins. Without it, the URL is built from the server endpoint's host
    // and task port over plain http. No host means no upgrade URL.
    QString url = settings.ini().readString(UpgradeSection, QStringLiteral("url")).trimmed();
    if (url.isEmpty()) {
        const auto endpoint = ServerEndpoint::load(settings.home(), settings.serverCipherKey());
        if (!endpoint || endpoint->host.trimmed().isEmpty())
            return {};
        url = QStringLiteral("http://%1:%2/").arg(endpoint->host.trimmed()).arg(endpoint->taskPort);
    }
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

QString Upgrader::configuredPublicKey(const Settings &settings)
{
    return settings.ini().readString(UpgradeSection, QStringLiteral("publickey")).trimmed();
}

QString Upgrader::remoteUrl(const QString &name) const
{
    // Each segment is percent-encoded on its own, so the slashes between segments stay separators
    // while spaces or non-ASCII characters within a name become %XX escapes.
    QStringList segments = QString(name).replace(u'\\', u'/').split(u'/');
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return m_baseUrl + QStringLiteral("upgradefiles/") + segments.join(u'/');
}

std::optional<QString> Upgrader::announcedVersion(QString *error, const std::atomic_bool *cancel)
{
    QByteArray body;
    // The version file may be at most 64 KiB; a larger one ends as a fetch failure.
    const QString failure = m_client.fetch(remoteUrl(QStringLiteral("tvyesfdlupgrade.ini")), 64 * 1024, &body, cancel);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    // The IniFile has no path and is filled only from the fetched bytes.
    IniFile ini{QString()};
    if (!ini.loadBytes(body)) {
        if (error)
            *error = QStringLiteral("版本文件无法读取");
        return std::nullopt;
    }
    // A missing key gives "0". The text is returned without parsing, and UpgradeCheck parses it
    // before comparing.
    return ini.readString(QStringLiteral("ver"), QStringLiteral("vernumber"), QStringLiteral("0")).trimmed();
}

QString Upgrader::download(const UpgradeModule &module, const QString &target, UpgradeEvents &events,
                           const std::atomic_bool *cancel)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("无法建立文件夹");
    // A temporary file beside the target, renamed over it only after the checks; the old file stays as it
    // was until then.
    QSaveFile out(target);
    // Without the direct-write fallback, QSaveFile fails to open when it cannot create a temporary
    // file, rather than writing into the target itself.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("无法写入%1").arg(QDir::toNativeSeparators(target));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 written = 0;
    bool writeFailed = false;
    // Progress is measured against the listed size rather than the server's total, and the
    // callback clamps it to that size.
    events.byteProgress(module.size, 0);
    QString failure = m_client.get(
        remoteUrl(module.name),
        [&](const char *data, qsizetype size) {
            // A server that sends more than the listed size is cut off before any surplus byte is
            // written or hashed.
            if (written + size > module.size)
                return false;
            if (out.write(data, size) != size) {
                writeFailed = true;
                return false;
            }
            hash.addData(QByteArrayView(data, size));
            written += size;
            return true;
        },
        [&](qint64, qint64 done) { events.byteProgress(module.size, std::min(done, module.size)); }, cancel);
    // A write failure also stops the transfer as a sink refusal, so it is tested first to report
    // the disk rather than the transfer. Size and hash are compared only when the transfer itself
    // succeeded.
    if (writeFailed)
        failure = QStringLiteral("写入文件失败");
    else if (failure.isEmpty() && written != module.size)
        failure = QStringLiteral("文件大小不符（应为%1字节，收到%2字节）").arg(module.size).arg(written);
    else if (failure.isEmpty() && hash.result() != module.sha256)
        failure = QStringLiteral("文件校验值不符");
    if (!failure.isEmpty()) {
        // Dropping the temporary file leaves the old target as it was.
        out.cancelWriting();
        return failure;
    }
    if (!out.commit())
        return QStringLiteral("无法写入%1").arg(QDir::toNativeSeparators(target));
    events.byteProgress(module.size, module.size);
    return {};
}

bool Upgrader::programIsReplaceable(const QString &programFile)
{
    const QFileInfo program(programFile);
    const QFileInfo folder(program.absolutePath());
    // The program can be swapped in only when its folder is writable and the file is either absent
    // or writable. Otherwise the module is left to the install package.
    return folder.isDir() && folder.isWritable() && (!program.exists() || program.isWritable());
}

QString Upgrader::downloadSettingsFile(const UpgradeModule &module, const QString &target, UpgradeEvents &events,
                                       const std::atomic_bool *cancel)
{
    IniFile local(target);
    // A local settings file that cannot be read is never replaced, because its own sections could
    // not be carried over.
    if (!local.load())
        return QStringLiteral("本机的设置文件无法读取，未替换");
    // The download goes to a side file first, so the local file is rewritten only after the
    // offered one has loaded.
    const QString incoming = target + QStringLiteral(".upgrade");
    QString failure = download(module, incoming, events, cancel);
    if (failure.isEmpty()) {
        IniFile offered(target);
        QString problem;
        const QByteArray bytes = OutsideFile::read(incoming, UpgradeRules::MaxModuleBytes, problem);
        if (!problem.isEmpty() || !offered.loadBytes(bytes)) {
            failure = QStringLiteral("下载的设置文件无法读取");
        } else {
            // Where this desk's data lives and where its upgrades come from, with the key that checks them, stay
            // the desk's own: no list, however signed, moves them.
            for (const QString &own : {QStringLiteral("database"), QStringLiteral("upgrade")}) {
                // Removing the section first drops any keys the offered file puts there. Every
                // local key is then copied back, so these sections end up exactly as they are
                // locally.
                offered.removeSection(own);
                for (const QString &key : local.keys(own))
                    offered.writeString(own, key, local.readString(own, key));
            }
            // The offered file was constructed with the target path, so saving writes the merged
            // result over the local settings file.
            if (!offered.save())
                failure = QStringLiteral("无法写入%1").arg(QDir::toNativeSeparators(target));
        }
    }
    // The side file is removed whatever the outcome.
    QFile::remove(incoming);
    return failure;
}

UpgradeRun Upgrader::run(UpgradeEvents &events, const std::atomic_bool *cancel)
{
    UpgradeRun result;
    // Without a public key no list can be checked, so nothing is fetched at all.
    if (m_publicKey.isEmpty()) {
        result.failure = QStringLiteral("未配置升级签名公钥，已停止升级。");
        events.log(result.failure);
        return result;
    }
    QByteArray list;
    QByteArray signature;
    QString failure =
        m_client.fetch(remoteUrl(QStringLiteral("tvyesfdj2.mcf")), UpgradeRules::MaxModuleListBytes, &list, cancel);
    if (failure.isEmpty())
        failure = m_client.fetch(remoteUrl(QStringLiteral("tvyesfdj2.mcf.sig")), 4096, &signature, cancel);
    if (failure.isEmpty())
        failure = UpgradeRules::verifySignature(list, signature, m_publicKey);
    std::optional<QList<UpgradeModule>> modules;
    if (failure.isEmpty())
        modules = UpgradeRules::parseModuleList(list, &failure);
    // modules is set only when both fetches, the signature check and the parse succeeded.
    // Otherwise failure holds the message of the step that failed.
    if (!modules) {
        result.failure = failure;
        return result;
    }
    result.listAccepted = true;

    const ModuleVersion local = UpgradeRules::parseVersion(m_targets.programVersion).value_or(ModuleVersion{});
    const int count = int(modules->size());
    // This index is read below only when stagedProgram is set, and both are set together.
    qsizetype programOutcome = -1; // the staged program's entry in result.modules
    for (int i = 0; i < count; ++i) {
        // Cancellation is checked between modules. A module already downloading is stopped by its
        // transfer's own cancel check.
        if (cancel && cancel->load()) {
            result.failure = QStringLiteral("已取消");
            break;
        }
        const UpgradeModule &module = modules->at(i);
        events.moduleProgress(count, i + 1);
        ModuleOutcome outcome{module.name, {}, {}};
        // Every path through the loop body except the cancel break ends in finish. result.modules
        // therefore holds one outcome per handled module, in list order.
        const auto finish = [&](const QString &action, const QString &reason = {}) {
            outcome.action = action;
            outcome.reason = reason;
            result.modules.append(outcome);
        };
        const QString name = UpgradeRules::localName(module.name);
        if (name.isEmpty()) {
            events.log(module.name + QStringLiteral("的文件名不安全，已拒绝。"));
            finish(QStringLiteral("refused"), QStringLiteral("文件名不安全"));
            continue;
        }
        if (!UpgradeRules::isNewer(module.version, local)) {
            events.log(module.name + QStringLiteral("已是最新文件，无需升级."));
            finish(QStringLiteral("current"));
            continue;
        }
        const bool isProgram = module.type == u"4";
        if (isProgram && !programIsReplaceable(m_targets.programFile)) {
            events.log(QStringLiteral("本程序由安装包安装（%1），随安装包一起升级，请安装新版本的安装包；"
                                      "模板和图片照常升级。")
                           .arg(QDir::toNativeSeparators(m_targets.programFile)));
            finish(QStringLiteral("package"), QStringLiteral("本程序随安装包升级"));
            continue;
        }
        QString target;
        if (isProgram)
            target = stagedProgramFile(m_targets.programFile);
        else if (const QString folder = UpgradeRules::homeFolderOf(module.type); !folder.isEmpty())
            target = m_targets.home.file(folder + u'/' + name);
        if (target.isEmpty()) {
            const QString reason = QStringLiteral("未知的文件类型“%1”").arg(module.type);
            events.log(module.name + QStringLiteral("下载文件失败！") + reason);
            finish(QStringLiteral("failed"), reason);
            continue;
        }
        // The same bytes are already in place (an earlier run fetched them): nothing to do.
        if (sha256Of(isProgram ? m_targets.programFile : target) == module.sha256) {
            events.log(module.name + QStringLiteral("已是最新文件，无需升级."));
            finish(QStringLiteral("current"));
            continue;
        }
        events.log(QStringLiteral("检测到服务端存在新版本，开始下载文件 ") + module.name + QStringLiteral("..."));
        // Only a type-3 file named Config.ini, in any letter case, goes through the merge that
        // keeps the local database and upgrade sections.
        const bool settingsFile =
            module.type == u"3" && name.compare(QLatin1String("Config.ini"), Qt::CaseInsensitive) == 0;
        const QString reason = settingsFile ? downloadSettingsFile(module, target, events, cancel)
                                            : download(module, target, events, cancel);
        if (!reason.isEmpty()) {
            events.log(module.name + QStringLiteral("下载文件失败！") + reason);
            finish(QStringLiteral("failed"), reason);
            continue;
        }
        if (isProgram) {
            // The staged file is made executable so checkStagedProgram can run it with --version.
            QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeGroup |
                                              QFile::ExeOther | QFile::ReadOwner);
            events.log(QStringLiteral("主程序下载成功！开始覆盖自身处理..."));
            result.stagedProgram = target;
            result.stagedVersion = module.versionText;
            // finish appends this module's outcome just below, so its index is the current size.
            programOutcome = result.modules.size();
        }
        finish(QStringLiteral("downloaded"));
    }

    // The program goes in only with everything else: a program of the new version over templates of the old one
    // would print wrong receipts.
    QStringList failed;
    // Failed and refused modules make the run a failure; current, package and downloaded ones do
    // not.
    for (const ModuleOutcome &outcome : std::as_const(result.modules)) {
        if (outcome.action == u"failed" || outcome.action == u"refused")
            failed << outcome.name;
    }
    // A cancellation message set in the loop is kept instead of the list of failed names.
    if (!failed.isEmpty() && result.failure.isEmpty())
        result.failure = QStringLiteral("以下文件没有升级成功：") + failed.join(QStringLiteral("、"));
    // Any failure, cancellation included, deletes the staged program and rewrites its outcome as
    // withheld.
    if (!result.failure.isEmpty() && !result.stagedProgram.isEmpty()) {
        QFile::remove(result.stagedProgram);
        result.stagedProgram.clear();
        result.stagedVersion.clear();
        ModuleOutcome &program = result.modules[programOutcome];
        program.action = QStringLiteral("withheld");
        program.reason = QStringLiteral("其他文件没有升级成功，本程序未替换");
        events.log(QStringLiteral("其他文件没有升级成功，本程序未替换。"));
    }
    return result;
}

QString Upgrader::checkStagedProgram(const QString &staged, const QString &expectedVersion)
{
    QProcess probe;
    probe.setProgram(staged);
    probe.setArguments({QStringLiteral("--version")});
    probe.start();
    // The program gets 15 seconds to start and 15 to finish. A program that hangs is killed and
    // given 3 more seconds to exit.
    if (!probe.waitForStarted(15000))
        return QStringLiteral("新程序无法运行");
    if (!probe.waitForFinished(15000)) {
        probe.kill();
        probe.waitForFinished(3000);
        return QStringLiteral("新程序没有及时回答版本号");
    }
    const QStringList words = QString::fromUtf8(probe.readAllStandardOutput()).simplified().split(u' ');
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("新程序检查版本号失败");
    if (!words.contains(expectedVersion))
        return QStringLiteral("新程序的版本号不是%1").arg(expectedVersion);
    return {};
}

QString Upgrader::installProgram(const QString &staged, const QString &programFile, const QString &expectedVersion)
{
    // A staged file that fails its check is of no use: it goes, the running program stays.
    const QString refusal = checkStagedProgram(staged, expectedVersion);
    if (!refusal.isEmpty()) {
        QFile::remove(staged);
        return refusal;
    }

    // The old file stays reachable as ".old" (a hard link, else a copy); the new one then replaces the program
    // in one rename, so there is never a moment without a program file.
    const std::filesystem::path program = QFile::encodeName(programFile).toStdString();
    const std::filesystem::path old = QFile::encodeName(oldProgramFile(programFile)).toStdString();
    std::error_code error;
    // Any earlier backup is removed first, because create_hard_link fails when the name already
    // exists. A missing backup is only reported through error, which is then cleared.
    std::filesystem::remove(old, error);
    error.clear();
    // A hard link needs no copy and keeps the current bytes reachable after the rename replaces
    // the program's directory entry. Where a link cannot be made, a copy is made instead.
    std::filesystem::create_hard_link(program, old, error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(program, old, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return QStringLiteral("无法备份当前程序");
    }
    // Renaming over an existing file replaces it in one step. If the rename fails, the error's
    // system text is passed on in the message.
    std::filesystem::rename(QFile::encodeName(staged).toStdString(), program, error);
    if (error)
        return QStringLiteral("无法把新程序放到位（%1）").arg(QString::fromLocal8Bit(error.message()));
    return {};
}
