#pragma once

#include "core/shell/AppHome.h"
#include "core/upgrade/UpgradeRules.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

class Settings;
class UpgradeClient;

// What the upgrade tells its window (or the command line) while it runs. Called on the upgrading thread.
class UpgradeEvents
{
public:
    virtual ~UpgradeEvents() = default;
    virtual void log(const QString &line) { (void)line; }
    // `count` modules in the list, `index` (from 1) the one being handled.
    virtual void moduleProgress(int count, int index) { (void)count, (void)index; }
    virtual void byteProgress(qint64 total, qint64 done) { (void)total, (void)done; }
};

struct ModuleOutcome
{
    QString name;
    // "downloaded", "current", "failed", "refused"; for the program file also "package" (installed from the
    // package, it is upgraded with the package) and "withheld" (downloaded, but not put in place because another
    // module failed)
    QString action;
    QString reason;
};

struct UpgradeRun
{
    bool listAccepted = false; // the module list was fetched, its signature holds and it parsed
    // Why the upgrade did not complete: it stopped (a refused list, cancelled), or modules failed (named); empty
    // when every module was handled.
    QString failure;
    QList<ModuleOutcome> modules;
    // A verified new program file beside the running one, waiting for installProgram; only when every other module
    // succeeded.
    QString stagedProgram;
    QString stagedVersion;
};

// Fetches newer files of the program from a plain HTTP(S) server:
//   upgradefiles/tvyesfdlupgrade.ini   [ver] vernumber, the announced version
//   upgradefiles/tvyesfdj2.mcf         the module list, one "TYPE\tVERSION\tNAME\tSIZE\tSHA256" a line
//   upgradefiles/tvyesfdj2.mcf.sig     Ed25519 signature of the list's exact bytes, base64
// Nothing is read from the list before its signature holds; every file goes to a temporary name beside its
// place, is checked for size and SHA-256 and only then renamed over the old one, which otherwise stays as it was.
class Upgrader
{
public:
    struct Targets
    {
        AppHome home;
        QString programFile;    // the running program; a type "4" module is staged beside it
        QString programVersion; // "a.b.c.d"; every module's version is compared with it
    };

    Upgrader(QString baseUrl, QString publicKey, Targets targets, UpgradeClient &client);

    // `[upgrade] url` of the settings, else http://server_name:TaskPort/ from server_client.ini; always ending
    // in "/". Empty when neither names a server (then there is nothing to check).
    static QString configuredUrl(const Settings &settings);
    // `[upgrade] publickey`: base64 of the trusted 32-byte Ed25519 key.
    static QString configuredPublicKey(const Settings &settings);

    // The announced version text ([ver] vernumber, "0" when absent); nullopt when the server cannot be read.
    std::optional<QString> announcedVersion(QString *error = nullptr, const std::atomic_bool *cancel = nullptr);

    UpgradeRun run(UpgradeEvents &events, const std::atomic_bool *cancel = nullptr);

    // Puts a staged program file in place of the running one after it ran "--version" successfully and printed
    // the expected version; the old file is kept as programFile + ".old". Empty on success, otherwise why not
    // (the running program's file is unchanged and the staged file is removed).
    static QString installProgram(const QString &staged, const QString &programFile, const QString &expectedVersion);

    static QString oldProgramFile(const QString &programFile) { return programFile + QStringLiteral(".old"); }
    static QString stagedProgramFile(const QString &programFile) { return programFile + QStringLiteral(".new"); }
    // The program file can be replaced by the upgrade: it and its folder are writable. An installed package's file
    // (/usr/bin) is not: it is upgraded with the package.
    static bool programIsReplaceable(const QString &programFile);

private:
    static QString checkStagedProgram(const QString &staged, const QString &expectedVersion);
    QString remoteUrl(const QString &name) const;
    QString download(const UpgradeModule &module, const QString &target, UpgradeEvents &events,
                     const std::atomic_bool *cancel);
    // The settings file Config.ini: downloaded beside it, then written with the desk's own [database] and [upgrade]
    // sections in place of the list's.
    QString downloadSettingsFile(const UpgradeModule &module, const QString &target, UpgradeEvents &events,
                                 const std::atomic_bool *cancel);

    QString m_baseUrl;
    QString m_publicKey;
    Targets m_targets;
    UpgradeClient &m_client;
};
