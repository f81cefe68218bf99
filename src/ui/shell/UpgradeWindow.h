#pragma once

#include "core/upgrade/Upgrader.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class MessageService;
class QThread;
namespace Ui {
class UpgradeWindow;
}

// The upgrade window ("软件升级"): fetches the signed module list and the newer files on a worker thread,
// logs each module, shows the bytes of the current download and, when a new program file was verified,
// puts it in place and restarts the program.
class UpgradeWindow : public QDialog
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

    UpgradeWindow(Services services, QWidget *parent = nullptr);
    ~UpgradeWindow() override;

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

    std::unique_ptr<Ui::UpgradeWindow> m_ui;
    Services m_services;
    std::atomic_bool m_cancel = false;
    QThread *m_worker = nullptr;
};
