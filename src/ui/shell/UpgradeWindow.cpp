/*
 * Runs an upgrade from a dialog. start() launches a QThread that builds an UpgradeClient and an
 * Upgrader, tests the connection and runs the upgrade. If a staged program file came back and no
 * cancel was asked for, the thread also installs it. The worker never touches widgets; every
 * report reaches the window's thread as a queued invokeMethod call, through Events for progress
 * and directly for the connection result and the outcome. m_cancel is the state both threads
 * share. stopWorker() sets it, waits for the thread and deletes it, and it runs on failure, on
 * finish, on close and in the destructor.
 */
#include "ui/shell/UpgradeWindow.h"

#include "ui_UpgradeWindow.h"

#include "core/upgrade/UpgradeClient.h"
#include "ui/platform/MessageService.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <limits>

namespace {
const QString Caption = QStringLiteral("软件升级");
}

// Forwards what the upgrade reports on the worker thread to the window's thread.
class UpgradeWindow::Events : public UpgradeEvents
{
public:
    explicit Events(UpgradeWindow *window)
        : m_window(window)
    {}
    void log(const QString &line) override
    {
        // Queued, so the lambda runs in the window's thread later; the line is captured by value
        // because the caller's reference need not live that long.
        QMetaObject::invokeMethod(
            m_window, [w = m_window, line] { w->log(line); }, Qt::QueuedConnection);
    }
    void moduleProgress(int count, int index) override
    {
        QMetaObject::invokeMethod(
            m_window,
            [w = m_window, count, index] {
                w->setWindowTitle(QStringLiteral("共%1个文件，当前下载第%2个文件，请稍后...").arg(count).arg(index));
            },
            Qt::QueuedConnection);
    }
    void byteProgress(qint64 total, qint64 done) override
    {
        // One update per percent is plenty for the bar and keeps the event queue short.
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        // With total 1000, done 5 gives percent 0 and is sent; done 9 is still 0 and is skipped.
        // The call with done == total always passes, so the bar reaches its end.
        if (percent == m_lastPercent && done != total)
            return;
        m_lastPercent = percent;
        QMetaObject::invokeMethod(
            m_window, [w = m_window, total, done] { w->showByteProgress(total, done); }, Qt::QueuedConnection);
    }

private:
    UpgradeWindow *m_window;
    int m_lastPercent = -1;
};

UpgradeWindow::UpgradeWindow(Services services, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UpgradeWindow>())
    , m_services(std::move(services))
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing deletes the window; closeEvent() has already stopped the worker by then.
    setAttribute(Qt::WA_DeleteOnClose);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(m_ui->startButton, &QPushButton::clicked, this, &UpgradeWindow::start);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &QDialog::close);
}

UpgradeWindow::~UpgradeWindow()
{
    stopWorker();
}

void UpgradeWindow::log(const QString &line)
{
    m_ui->logView->appendPlainText(line);
}

void UpgradeWindow::showByteProgress(qint64 total, qint64 done)
{
    // The bar counts bytes; files beyond its range are counted in KiB.
    const qint64 unit = total > std::numeric_limits<int>::max() ? 1024 : 1;
    m_ui->downloadProgress->setMaximum(int(std::max<qint64>(total / unit, 1)));
    m_ui->downloadProgress->setValue(int(done / unit));
}

void UpgradeWindow::start()
{
    // A click while a worker exists is ignored; the button also stays disabled until
    // connectionFailed() or finished() enables it again.
    if (m_worker)
        return;
    log(QStringLiteral("正在连接服务器，请稍后..."));
    m_ui->startButton->setEnabled(false);
    m_cancel = false;
    // The services are captured as a copy for the thread. `this` is still used for m_cancel and
    // the posted calls, and stopWorker() waits for the thread before the window goes away.
    m_worker = QThread::create([this, services = m_services] {
        UpgradeClient client(services.timeoutSeconds);
        Upgrader upgrader(services.url, services.publicKey, services.targets, client);
        // Reading the announced version is the connection test: it reaches the server and its files.
        if (services.url.isEmpty() || !upgrader.announcedVersion(nullptr, &m_cancel)) {
            QMetaObject::invokeMethod(
                this, [this] { connectionFailed(); }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { log(QStringLiteral("已成功连接服务器，开始升级处理。")); }, Qt::QueuedConnection);
        Events events(this);
        const UpgradeRun run = upgrader.run(events, &m_cancel);
        QString installError;
        bool installed = false;
        // Installation is skipped when no program was staged or a cancel arrived, so closing
        // during the download leaves the running program file untouched.
        if (!run.stagedProgram.isEmpty() && !m_cancel) {
            installError = Upgrader::installProgram(run.stagedProgram, services.targets.programFile, run.stagedVersion);
            installed = installError.isEmpty();
        }
        QMetaObject::invokeMethod(
            this, [this, run, installError, installed] { finished(run, installError, installed); },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

void UpgradeWindow::connectionFailed()
{
    stopWorker();
    m_ui->startButton->setEnabled(true);
    m_services.messages.inform(this, QStringLiteral("错误提示"), QStringLiteral("连接服务器失败，请稍后再试。"),
                               MessageService::Icon::Critical);
}

void UpgradeWindow::finished(const UpgradeRun &run, const QString &installError, bool installed)
{
    stopWorker(); // its last act was to post this call: it ends at once
    setWindowTitle(Caption);
    if (installed) {
        log(QStringLiteral("即将重启本程序..."));
        // The restart waits restartDelayMs, 3000 by default, with the log line on screen. The
        // timer belongs to the window, so closing the window first drops the restart, and an empty
        // restart function does nothing.
        QTimer::singleShot(m_services.restartDelayMs, this, [this] {
            if (m_services.restart)
                m_services.restart();
        });
        return;
    }
    m_ui->startButton->setEnabled(true);
    // An install error is reported before a run failure, and success is logged only when there is
    // neither.
    if (!installError.isEmpty())
        log(QStringLiteral("替换本程序失败啦！错误原因=") + installError);
    else if (!run.failure.isEmpty())
        log(QStringLiteral("升级处理失败！失败原因：") + run.failure);
    else
        log(QStringLiteral("升级处理完成！"));
}

void UpgradeWindow::stopWorker()
{
    if (!m_worker)
        return;
    // The flag asks the upgrader to stop; wait() then blocks the GUI thread until the thread
    // function has returned.
    m_cancel = true;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

void UpgradeWindow::closeEvent(QCloseEvent *event)
{
    // "退出" cancels a running download; the partial file is discarded and every old file stays.
    stopWorker();
    event->accept();
}
