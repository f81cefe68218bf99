#pragma once

#include "core/shell/Upgrader.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class MessageService;
class QThread;
namespace Ui {
class Tfrm_upgrade;
}

// The upgrade window ("软件升级"): fetches the signed module list and the newer files on a worker thread,
// logs each module, shows the bytes of the current download and, when a new program file was verified,
// puts it in place and restarts the program.
class Tfrm_upgrade : public QDialog
{
    Q_OBJECT

public:
    struct Services
    {
        QString url;       // the upgrade server; empty when none is configured
        QString publicKey; // base64 of the trusted Ed25519 key
        Upgrader::Targets targets;
        MessageService &messages;
        std::function<void()> restart; // starts the program again and ends this one
        int timeoutSeconds = 30;
        int restartDelayMs = 3000;
    };

    Tfrm_upgrade(Services services, QWidget *parent = nullptr);
    ~Tfrm_upgrade() override;

    // "开始"
    void start();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    class Events;
    void log(const QString &line);
    void showByteProgress(qint64 total, qint64 done);
    void connectionFailed();
    void finished(const UpgradeRun &run, const QString &installError, bool installed);
    void stopWorker();

    std::unique_ptr<Ui::Tfrm_upgrade> m_ui;
    Services m_services;
    std::atomic_bool m_cancel = false;
    QThread *m_worker = nullptr;
};
