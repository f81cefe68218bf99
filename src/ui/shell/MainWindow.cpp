/*
 * Implements the main shell window: a banner with tool buttons, a collapsible navigation bar, a
 * right pane whose stacked layout holds docked windows, and a five-panel status bar. Entries and
 * buttons first pass a permission check. They then look up a window by name in WindowRegistry:
 * docked windows are created once, kept in m_docked and raised again later, while runners are
 * called on each use. The exit button, the close button and the lock dialog's exit request all
 * confirm once, set m_exiting and run shutdown. shutdown closes the database and may back it up;
 * exited is then emitted.
 */
#include "ui/shell/MainWindow.h"
#include "core/audit/AuditTrail.h"

#include "core/base/Clock.h"
#include "core/database/BackupRetention.h"
#include "core/database/Database.h"
#include "core/database/DatabaseFiles.h"
#include "core/shell/BirthdayNotice.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/Banner.h"
#include "ui/shell/IdentityCheckDialog.h"
#include "ui/shell/PasswordChangeDialog.h"
#include "ui/shell/ScreenLockDialog.h"
#include "ui/shell/UserListWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The navigation bar's entries, in order. An empty permission opens without a test.
struct Entry
{
    const char *caption;
    // Only picks the colour of the entry's drawn icon.
    int picture;
    const char *permission;
    // Name looked up in the registry. Two entries share GoodsManagementWindow, so both bring up
    // the same docked instance. An empty name is used only by the system entry, which docks
    // nothing.
    const char *window;
};

// The array index is the entry's identity: it names the button "navigationEntry<i>" and must agree
// with systemEntry and hiddenEntry below.
const Entry entries[] = {
    {"收费管理", 0, "收费管理", "FeeCollectionWindow"},
    {"幼儿管理", 5, "幼儿管理", "ChildRegisterWindow"},
    {"生日提醒", 6, "", "BirthdayReminderWindow"},
    {"固定资产", 20, "固定资产", "GoodsManagementWindow"},
    {"物品管理", 19, "物品管理", "GoodsManagementWindow"},
    {"全园信息", 18, "全园信息", "KindergartenOverviewWindow"},
    {"综合统计", 11, "综合统计", "ComprehensiveStatisticsWindow"},
    {"车辆管理", 21, "", "VehicleRegisterWindow"},
    {"园务概览", 12, "园务概览", "DashboardWindow"},
    {"系统管理", 8, "", ""},
};
const int entryCount = int(std::size(entries));
// systemEntry is the index of "系统管理", which toggles the system frame. hiddenEntry is the index of
// "固定资产", whose button is built but hidden.
const int systemEntry = 9;
const int hiddenEntry = 3;

QString text(const char *utf8)
{
    // The tables hold UTF-8 literals, so they are decoded explicitly before being shown.
    return QString::fromUtf8(utf8);
}

// A picture of the navigation's image list: a coloured tile with the entry's first character.
QIcon entryIcon(const QString &caption, int picture)
{
    const int size = 64;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The hue steps by 47 degrees per picture number. Example: picture 0 gives hue 200, and
    // picture 5 gives (235 + 200) % 360 = 75.
    const QColor tile = QColor::fromHsv((picture * 47 + 200) % 360, 170, 200);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 14, 14);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The tile shows only the first character of the caption.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, caption.left(1));
    return QIcon(pixmap);
}

QToolButton *navigationButton(const QString &caption, int picture, QWidget *parent, int height)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setIcon(entryIcon(caption, picture));
    // The icon leaves 18 px of the button height free. Example: 48 px entry buttons get 30 px
    // icons, and 41 px frame buttons get 23 px icons.
    button->setIconSize(QSize(height - 18, height - 18));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    // Every button starts inactive; highlightEntry sets the property later and re-polishes the
    // button.
    button->setProperty("active", false);
    return button;
}

void restyle(QWidget *widget)
{
    // Style rules that depend on a dynamic property are not re-evaluated when it changes, so the
    // widget is unpolished and polished again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

QString MainWindow::programTitle()
{
    return QStringLiteral("Tevanu幼儿园收费管理软件（标准版） V1.1");
}

MainWindow::MainWindow(Database &db, Settings &settings, Session &session, UserStore &users, MessageService &messages,
                       FileDialogService &files, const Clock &clock, WindowRegistry &registry, QWidget *parent)
    : QMainWindow(parent)
    , m_db(db)
    , m_settings(settings)
    , m_session(session)
    , m_users(users)
    , m_messages(messages)
    , m_files(files)
    , m_clock(clock)
    , m_registry(registry)
    , m_startTime(clock.now())
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tevanu幼儿园收费管理软件"));
    setMinimumSize(1000, 640);

    // The user list is the shell's own docked window.
    if (!m_registry.docked(QStringLiteral("UserListWindow")))
        m_registry.addDocked(QStringLiteral("UserListWindow"), [this](ShellServices &, QWidget *pane) -> QWidget * {
            return new UserListWindow(
                m_users, m_session, m_messages, m_files, m_clock,
                [this](const QString &text, int panel) { setStatusText(text, panel); }, pane);
        });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildBanner();
    // buildBanner puts the banner inside its own container, which is the widget added here, so
    // buildBanner must run before this line.
    layout->addWidget(m_banner->parentWidget());

    auto *mainArea = new QWidget(central);
    mainArea->setObjectName(QStringLiteral("mainArea"));
    auto *mainLayout = new QHBoxLayout(mainArea);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    buildNavigation(mainArea);
    mainLayout->addWidget(m_navigationBar);

    m_splitter = new QToolButton(mainArea);
    m_splitter->setObjectName(QStringLiteral("navigationToggle"));
    m_splitter->setToolTip(QStringLiteral("单击鼠标左键显示或隐藏左边菜单栏"));
    m_splitter->setFixedWidth(14);
    QFont glyphFont = m_splitter->font();
    glyphFont.setPixelSize(18);
    glyphFont.setBold(true);
    m_splitter->setFont(glyphFont);
    m_splitter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_splitter->setCursor(Qt::PointingHandCursor);
    mainLayout->addWidget(m_splitter);
    connect(m_splitter, &QToolButton::clicked, this, &MainWindow::toggleNavigation);

    m_rightPane = new QWidget(mainArea);
    m_rightPane->setObjectName(QStringLiteral("rightPane"));
    m_rightPane->setAttribute(Qt::WA_StyledBackground);
    m_stack = new QStackedLayout(m_rightPane);
    m_stack->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_rightPane, 1);
    layout->addWidget(mainArea, 1);
    setCentralWidget(central);

    buildStatusBar();
    // Showing the navigation bar also loads the splitter's glyph.
    m_navigationBar->hide();
    // toggleNavigation inverts the current visibility, so the explicit hide makes this call show
    // the bar.
    toggleNavigation();

    // Panels: 0 the program title, 1 the session's user, 2 the clock, 3 the settings' mode, 4
    // stays "就绪".
    setStatusText(programTitle(), 0);
    setStatusText(m_session.statusText(), 1);
    refreshModeText();
    updateClock();
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::updateClock);
    m_clockTimer.start();
}

MainWindow::~MainWindow()
{
    // The lock dialog has no parent, so the window deletes it itself if it still exists.
    if (m_lock)
        delete m_lock.data();
}

void MainWindow::buildBanner()
{
    auto *bannerArea = new QWidget(this);
    bannerArea->setObjectName(QStringLiteral("bannerArea"));
    auto *topLayout = new QVBoxLayout(bannerArea);
    topLayout->setContentsMargins(0, 0, 0, 0);
    // When image/top.jpg is missing, the Banner draws the title on a gradient instead.
    m_banner = new Banner(m_settings.home().file(QStringLiteral("image/top.jpg")), programTitle(), bannerArea);
    m_banner->setObjectName(QStringLiteral("bannerImage"));
    m_banner->setFixedHeight(76);
    topLayout->addWidget(m_banner);

    // The tool panel is a child of the banner, laid out at its right edge, so the buttons sit on
    // top of the picture.
    auto *toolPanel = new QWidget(m_banner);
    toolPanel->setObjectName(QStringLiteral("toolPanel"));
    auto *tools = new QHBoxLayout(toolPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(8);
    const struct
    {
        const char *caption;
        const char *name;
        void (MainWindow::*action)();
    } buttons[] = {
        {"修改密码", "passwordButton", &MainWindow::changePassword},
        {"锁定系统", "lockButton", &MainWindow::lockSystem},
        {"用户管理", "usersToolButton", &MainWindow::openUsers},
        {"数据管理", "dataToolButton", &MainWindow::openDataManagement},
        {"关于...", "aboutButton", &MainWindow::showAbout},
        {"退出系统", "exitButton", &MainWindow::exitSystem},
    };
    for (const auto &button : buttons) {
        auto *tool = new QToolButton(toolPanel);
        tool->setText(text(button.caption));
        tool->setObjectName(QLatin1String(button.name));
        tool->setCursor(Qt::PointingHandCursor);
        tool->setAutoRaise(false);
        // Each button is connected straight to the member function in its table row.
        connect(tool, &QToolButton::clicked, this, button.action);
        tools->addWidget(tool);
    }
    auto *bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(0, 0, 18, 0);
    bannerLayout->addStretch();
    bannerLayout->addWidget(toolPanel, 0, Qt::AlignVCenter);
    // The title keeps clear of the tool panel's width plus a gap.
    m_banner->setRightReserve(toolPanel->sizeHint().width() + 24);
}

void MainWindow::buildNavigation(QWidget *parent)
{
    m_navigationBar = new QWidget(parent);
    m_navigationBar->setObjectName(QStringLiteral("navigationBar"));
    m_navigationBar->setAttribute(Qt::WA_StyledBackground);
    m_navigationBar->setFixedWidth(184);
    auto *layout = new QVBoxLayout(m_navigationBar);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(2);
    for (int i = 0; i < entryCount; ++i) {
        QToolButton *button = navigationButton(text(entries[i].caption), entries[i].picture, m_navigationBar, 48);
        button->setObjectName(QStringLiteral("navigationEntry%1").arg(i));
        // The index is captured by value, so each button opens its own entry.
        connect(button, &QToolButton::clicked, this, [this, i] { openEntry(i); });
        m_entries << button;
        layout->addWidget(button);
        // The hidden button stays in m_entries, so list positions still match the entries array.
        if (i == hiddenEntry)
            button->hide();
    }

    // Entry 9 expands to the system-management frame with its five buttons.
    m_systemFrame = new QWidget(m_navigationBar);
    m_systemFrame->setObjectName(QStringLiteral("systemFrame"));
    m_systemFrame->setAttribute(Qt::WA_StyledBackground);
    auto *frameLayout = new QVBoxLayout(m_systemFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    const struct
    {
        const char *caption;
        int picture;
        const char *name;
        void (MainWindow::*action)();
    } frameButtons[] = {
        {"系统设置", 25, "settingsButton", &MainWindow::openSettings},
        {"用户管理", 24, "usersButton", &MainWindow::openUsers},
        {"数据管理", 26, "dataButton", &MainWindow::openDataManagement},
        {"基础资料", 23, "basicDataButton", &MainWindow::openBasicData},
        {"操作日志", 22, "auditLogButton", &MainWindow::openAuditLog},
    };
    for (const auto &frameButton : frameButtons) {
        QToolButton *button = navigationButton(text(frameButton.caption), frameButton.picture, m_systemFrame, 41);
        button->setObjectName(QLatin1String(frameButton.name));
        connect(button, &QToolButton::clicked, this, frameButton.action);
        frameLayout->addWidget(button);
    }
    // The frame starts collapsed; clicking the system entry toggles it.
    m_systemFrame->hide();
    layout->addWidget(m_systemFrame);
    layout->addStretch();
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("mainStatusBar"));
    bar->setSizeGripEnabled(false);
    // The constructor overwrites panels 0 to 3 at once; only panel 4 keeps its design text.
    const QStringList designTexts{QStringLiteral("幼儿园收费管理系统 V2.4"), QString(), QStringLiteral("现在时间："),
                                  QString(), QStringLiteral("就绪")};
    // Panels take the width of their text; the spare width goes to the last one.
    const int stretches[] = {0, 0, 0, 0, 1};
    for (int i = 0; i < designTexts.size(); ++i) {
        auto *panel = new QLabel(designTexts.at(i), bar);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        bar->addPermanentWidget(panel, stretches[i]);
        m_panels << panel;
    }
}

void MainWindow::setStatusText(const QString &text, int index)
{
    // An index outside the panels is ignored. statusText returns an empty string for such an
    // index.
    if (index >= 0 && index < m_panels.size())
        m_panels.at(index)->setText(text);
}

QString MainWindow::statusText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index)->text() : QString();
}

void MainWindow::refreshModeText()
{
    setStatusText(m_settings.modeText(), 3);
}

void MainWindow::updateClock()
{
    setStatusText(m_clock.now().toString(QStringLiteral("yyyy年MM月dd日 hh时mm分ss秒")), 2);
}

void MainWindow::highlightEntry(int index)
{
    // Only the navigation entries are highlighted; the system-frame buttons never change their
    // property.
    m_active = index;
    for (int i = 0; i < m_entries.size(); ++i) {
        m_entries.at(i)->setProperty("active", i == index);
        restyle(m_entries.at(i));
    }
}

bool MainWindow::permitted(const QString &permission)
{
    // An empty permission always passes. A refusal shows a notice and returns false.
    if (permission.isEmpty() || m_session.hasPermission(permission))
        return true;
    m_messages.notice(this, QStringLiteral("你无权操作！"));
    return false;
}

QWidget *MainWindow::dock(const QString &name)
{
    // An already docked window is brought to the front again, and its registry's shownAgain hook,
    // if any, is called on it.
    if (QWidget *existing = m_docked.value(name)) {
        m_stack->setCurrentWidget(existing);
        existing->show();
        if (const WindowRegistry::Docked *docked = m_registry.docked(name); docked && docked->shownAgain)
            docked->shownAgain(existing);
        return existing;
    }
    const WindowRegistry::Docked *docked = m_registry.docked(name);
    if (!docked)
        return nullptr;
    // create runs only the first time a name is docked. A name without a registration returns
    // null, and callers turn that into the "not installed" message.
    QWidget *window = docked->create(*this, m_rightPane);
    // Borderless inside the pane, filling it; it lives until the program ends.
    window->setParent(m_rightPane, Qt::Widget);
    m_docked.insert(name, window);
    m_stack->addWidget(window);
    m_stack->setCurrentWidget(window);
    window->show();
    return window;
}

QWidget *MainWindow::currentDockedWindow() const
{
    QWidget *current = m_stack->currentWidget();
    // A current widget that was hidden counts as no docked window.
    return current && !current->isHidden() ? current : nullptr;
}

bool MainWindow::runRegistered(const QString &name)
{
    const WindowRegistry::Runner *run = m_registry.runner(name);
    if (!run)
        return false;
    (*run)(*this, this);
    return true;
}

void MainWindow::openEntry(int index)
{
    if (index < 0 || index >= entryCount)
        return;
    // The system entry only shows or hides the frame: it needs no permission and does not change
    // the highlight.
    if (index == systemEntry) {
        m_systemFrame->setVisible(!m_systemFrame->isVisible());
        return;
    }
    const Entry &entry = entries[index];
    if (!permitted(text(entry.permission)))
        return;
    // The entry is highlighted before docking, so it stays highlighted even when the window is not
    // installed.
    highlightEntry(index);
    if (!dock(QLatin1String(entry.window)))
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
}

void MainWindow::openSettings()
{
    if (!permitted(QStringLiteral("系统设置")))
        return;
    if (!runRegistered(QStringLiteral("SettingsWindow"))) {
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
        return;
    }
    // Settings are reloaded after the settings runner returns, so the mode panel reflects any
    // change made there.
    m_settings.loadSettings();
    refreshModeText();
}

void MainWindow::openUsers()
{
    if (!permitted(QStringLiteral("用户管理")))
        return;
    dock(QStringLiteral("UserListWindow"));
}

void MainWindow::openDataManagement()
{
    if (!permitted(QStringLiteral("数据管理")))
        return;
    // The runner is checked before the identity check, so the user is not asked for a password for
    // a feature that is not installed.
    if (!m_registry.runner(QStringLiteral("DataManagementWindow"))) {
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
        return;
    }
    IdentityCheckDialog check(m_session, m_messages, this);
    // Cancelling or failing the identity check leaves data management closed without a message.
    if (check.exec() != QDialog::Accepted)
        return;
    runRegistered(QStringLiteral("DataManagementWindow"));
}

void MainWindow::openBasicData()
{
    if (!permitted(QStringLiteral("基础资料")))
        return;
    if (!dock(QStringLiteral("BasicDataWindow")))
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
}

void MainWindow::openAuditLog()
{
    if (!permitted(QStringLiteral("操作日志")))
        return;
    if (!dock(QStringLiteral("AuditLogWindow")))
        m_messages.info(this, QStringLiteral("该功能尚未安装。"));
}

void MainWindow::toggleNavigation()
{
    const bool show = !m_navigationBar->isVisible();
    m_navigationBar->setVisible(show);
    const QString glyph =
        m_settings.home().file(show ? QStringLiteral("image/left.bmp") : QStringLiteral("image/right.bmp"));
    // Without the bitmap files the toggle falls back to a text arrow: ‹ while the bar is shown, ›
    // while it is hidden.
    if (QFileInfo::exists(glyph)) {
        m_splitter->setIcon(QIcon(glyph));
        m_splitter->setText(QString());
    } else {
        m_splitter->setIcon(QIcon());
        m_splitter->setText(show ? QStringLiteral("‹") : QStringLiteral("›"));
    }
}

void MainWindow::showAbout()
{
    AboutDialog about(
        programTitle(), m_settings.kindergartenName(), m_settings.home().file(QStringLiteral("image/logo.jpg")),
        [this] {
            // A missing upgrade runner shows a message; the about dialog is accepted either way.
            if (!runRegistered(QStringLiteral("UpgradeWindow")))
                m_messages.info(this, QStringLiteral("该功能尚未安装。"));
        },
        this);
    about.exec();
}

void MainWindow::changePassword()
{
    PasswordChangeDialog window(m_users, m_session, m_messages, this);
    window.exec();
}

void MainWindow::lockSystem()
{
    // Every use of the lock button is written to the audit trail, even when the lock dialog
    // already exists.
    AuditTrail::tryAppend(m_db, AuditTrail::Action::locked, {});
    // The dialog is built only when none exists. It deletes itself when closed.
    if (!m_lock) {
        m_lock = new ScreenLockDialog(m_session, m_messages);
        m_lock->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_lock, &ScreenLockDialog::unlocked, this, [this] {
            show();
            activateWindow();
        });
        connect(m_lock, &ScreenLockDialog::exitRequested, this, [this] {
            // The lock dialog's exit asks the same question as the exit button. The later close()
            // meets m_exiting set, so closeEvent accepts without asking again.
            if (!confirmExit())
                return;
            m_exiting = true;
            shutdown();
            m_lock->hide();
            emit exited();
            close();
        });
    }
    m_lock->show();
    m_lock->raise();
    // The main window is hidden while locked. The unlocked signal shows and activates it again.
    hide();
}

void MainWindow::showBirthdayNotice()
{
    const int count = BirthdayNotice::tomorrowCount(m_db, m_clock.today());
    // Nothing is shown when no child has a birthday tomorrow.
    if (count > 0)
        m_messages.info(this, BirthdayNotice::text(count));
}

void MainWindow::firstShow()
{
    showBirthdayNotice();
    // Entry 0 opens as if clicked; before the fee window is installed it stays quietly empty.
    if (m_registry.docked(QStringLiteral("FeeCollectionWindow")))
        openEntry(0);
    setWindowTitle(programTitle());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        // Deferred to the event loop and run only on the first show, so the birthday message and
        // the first entry appear over a visible window.
        QTimer::singleShot(0, this, &MainWindow::firstShow);
    }
}

bool MainWindow::confirmExit()
{
    // No is the default button, so pressing Enter does not end the program.
    return m_messages.ask(this, QStringLiteral("询问"), QStringLiteral("确定要退出系统吗？"),
                          MessageService::Button::No) == MessageService::Button::Yes;
}

void MainWindow::shutdown()
{
    m_clockTimer.stop();
    const bool autoBackup = m_settings.autoBackup();
    // The backup folder setting is resolved against the program's home folder.
    const QString folder = QDir(m_settings.home().folder()).filePath(m_settings.backupFolder());
    const QString file = m_db.fileName();
    try {
        // On PostgreSQL the backup is taken before the connection is closed. There is no file to
        // compact.
        if (m_db.isPostgresql()) {
            // The server keeps its own files tidy; the backup is a dump taken over the open connection.
            if (autoBackup) {
                WaitWindow wait(this);
                wait.setText(QStringLiteral("正在备份数据，请稍后"));
                wait.show();
                // Pending paint events are processed so the wait window is visible before the
                // blocking work. User input is held back meanwhile.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                const QString backup = DatabaseFiles::writeBackup(m_db, folder, m_clock.now());
                AuditTrail::append(m_db, AuditTrail::Action::backup, {{QStringLiteral("file"), backup}});
                BackupRetention::prune(folder, m_clock.now());
            }
            m_db.close();
            return;
        }
        // The file is closed before compacting, and reopened below only for the backup.
        m_db.close();
        // Without auto-backup, shutdown ends once the database is closed.
        if (!autoBackup)
            return;
        // Compaction and backup take a moment on a large file: the clerk sees why the program has not ended yet.
        WaitWindow wait(this);
        wait.setText(QStringLiteral("正在备份数据，请稍后"));
        wait.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Compacting rewrites the whole file: only when that gives back a real share of it.
        if (DatabaseFiles::worthCompacting(file))
            DatabaseFiles::compactFile(file);
        // The backup reads a consistent snapshot through a connection of its own.
        m_db.open(file);
        const QString backup = DatabaseFiles::writeBackup(m_db, folder, m_clock.now());
        AuditTrail::append(m_db, AuditTrail::Action::backup, {{QStringLiteral("file"), backup}});
        // The database is closed again, so nothing is left open when the program ends.
        m_db.close();
        BackupRetention::prune(folder, m_clock.now());
    } catch (const std::exception &) {
        // The program ends anyway; a failed compaction or backup leaves the database as it was.
    }
}

void MainWindow::exitSystem()
{
    if (!confirmExit())
        return;
    m_exiting = true;
    shutdown();
    emit exited();
    close();
}

void MainWindow::leaveForRestart()
{
    // Unlike the other exits, there is no confirmation and no shutdown here, so no backup is taken
    // on this path.
    m_exiting = true;
    m_clockTimer.stop();
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    emit exited();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // m_exiting is set by the other exit paths, so a close they trigger is accepted without a
    // second question.
    if (m_exiting) {
        event->accept();
        return;
    }
    if (!confirmExit()) {
        event->ignore();
        return;
    }
    // The end time is recorded only when the window is closed through its frame.
    m_endTime = m_clock.now();
    m_exiting = true;
    shutdown();
    emit exited();
    event->accept();
}

ScreenLockDialog *MainWindow::lockWindow() const
{
    // Null while no lock dialog exists.
    return m_lock.data();
}
