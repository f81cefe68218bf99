/*
 * Builds one shared set of stores per call and registers three docked-window factories, each a
 * lambda the registry later calls with the shell services and a pane to create its window. The
 * stores sit in a shared_ptr captured by every factory and by the callbacks those factories
 * install, so the stores last as long as any of them. The other services are captured by reference
 * and must outlive every window. The register window gets its collaborators as callbacks set right
 * after construction: editor, printing, birthday notice and one opener per sub-window. Most
 * openers build their dialog on the stack and run it modally with exec.
 */
#include "ui/children/ChildWindows.h"

#include "core/admin/BasicDataStore.h"
#include "core/children/BatchStore.h"
#include "core/children/Birthdays.h"
#include "core/children/ChildImport.h"
#include "core/children/ChildStore.h"
#include "core/children/RegisterReport.h"
#include "core/fees/OpeningBalanceImport.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/report/ReportTemplate.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "ui/admin/BasicDataWindow.h"
#include "ui/attendance/AttendanceWindows.h"
#include "ui/children/BatchChargeItemLinkWindow.h"
#include "ui/children/BatchClassTransferWindow.h"
#include "ui/children/BirthdayReminderWindow.h"
#include "ui/children/ChildEditor.h"
#include "ui/children/ChildImportWindow.h"
#include "ui/children/ChildRegisterWindow.h"
#include "ui/fees/OpeningBalanceImporting.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/WindowRegistry.h"

#include <memory>

namespace {

// What the two windows share; lives as long as the registry's entries.
struct Stores
{
    // Every member but pinyin takes the same database. The import store also takes the pinyin
    // member, which is declared just before it and so is constructed first. Declaring import above
    // pinyin would hand it an unconstructed Pinyin.
    Stores(Database &db, const Settings &settings)
        : children(db)
        , basicData(db)
        , pinyin(Pinyin::fromHome(settings.home()))
        , import(db, pinyin)
        , batch(db)
        , birthdays(db)
        , openingBalances(db)
        , openingBalanceImport(db)
    {}
    ChildStore children;
    BasicDataStore basicData;
    Pinyin pinyin;
    ChildImport import;
    BatchStore batch;
    Birthdays birthdays;
    OpeningBalanceStore openingBalances;
    OpeningBalanceImport openingBalanceImport;
};

} // namespace

void installChildWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                         FileDialogService &files, ReportPrinter &printer, const Clock &clock)
{
    // There is one Stores per installation, shared by all three factories. The shared_ptr keeps it
    // alive after this function returns, for as long as any lambda that captured it remains.
    auto stores = std::make_shared<Stores>(db, settings);

    registry.addDocked(
        QStringLiteral("ChildRegisterWindow"),
        [stores, &db, &settings, &messages, &files, &printer, &clock](ShellServices &shell,
                                                                      QWidget *pane) -> QWidget * {
            // The shell is held as a pointer so the status-text and birthday lambdas can capture
            // it by value. Those lambdas use it later, so the shell must outlive the window.
            ShellServices *main = &shell;
            auto *window = new ChildRegisterWindow(
                stores->children, messages, files, settings,
                [main](const QString &text, int panel) { main->setStatusText(text, panel); }, pane);
            // Each call builds a fresh modal editor with the given mode, caption and child number.
            // The pinyin lambda holds a raw pointer into the shared stores, which this callback's
            // own capture of stores keeps alive.
            window->setEditorOpener([stores, window, &messages, &files, &clock](int mode, const QString &caption,
                                                                                const QString &childNumber) {
                const Pinyin *pinyin = &stores->pinyin;
                ChildEditor editor(
                    stores->children, messages, files, clock,
                    [pinyin](const QString &name) { return pinyin->pinyinInitials(name); }, mode, childNumber, window);
                editor.setWindowTitle(caption);
                editor.setOpeningBalances(stores->openingBalances);
                editor.exec();
            });
            // Prepares the register report from the template file under the settings' home and
            // previews it with the configured printer. A ReportError thrown in the try is shown as
            // a critical message instead of leaving the callback.
            window->setPrinter([window, &settings, &messages, &printer](
                                   const QStringList &fields, const QList<QStringList> &rows, const QString &title) {
                try {
                    const PreparedReport report = RegisterReport::prepare(
                        settings.home().file(QStringLiteral("prt/yetable.fr3")), fields, rows, title);
                    printer.preview(window, {report}, settings.reportPrinter());
                } catch (const ReportError &error) {
                    messages.inform(window, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
                }
            });
            window->setBirthdayCheck([main] { main->showBirthdayNotice(); });
            // Openers are keyed by ChildRegisterWindow::Window, and the register window is the
            // parent of each. Import, batch transfer and batch linking run their dialog modally;
            // the opening balance import hands off to importOpeningBalances.
            window->setWindowOpener(ChildRegisterWindow::Window::Import, [stores, window, &messages, &files, &clock] {
                ChildImportWindow dialog(stores->import, messages, files, clock, window);
                dialog.exec();
            });
            window->setWindowOpener(
                ChildRegisterWindow::Window::OpeningBalanceImport, [stores, window, &messages, &files, &clock] {
                    importOpeningBalances(window, stores->openingBalanceImport, messages, files, clock);
                });
            window->setWindowOpener(ChildRegisterWindow::Window::BatchTransfer, [stores, window, &messages] {
                BatchClassTransferWindow dialog(stores->children, stores->batch, messages, window);
                dialog.exec();
            });
            window->setWindowOpener(ChildRegisterWindow::Window::BatchLinking, [stores, window, &messages] {
                BatchChargeItemLinkWindow dialog(stores->children, stores->batch, messages, window);
                dialog.exec();
            });
            // The attendance opener is made once per register window, from the outer services
            // rather than from the shared stores.
            window->setWindowOpener(ChildRegisterWindow::Window::Attendance,
                                    attendanceRegisterOpener(window, db, settings, messages, files, printer, clock));
            return window;
        });

    // The birthday reminder ignores the shell services; it needs only the birthday store and the
    // outer services.
    registry.addDocked(
        QStringLiteral("BirthdayReminderWindow"),
        [stores, &settings, &messages, &files, &printer, &clock](ShellServices &, QWidget *pane) -> QWidget * {
            return new BirthdayReminderWindow(stores->birthdays, clock, settings, messages, files, printer, pane);
        });

    // Basic data uses the basic data store and the message service, plus the shell for its status
    // text and its back action.
    registry.addDocked(QStringLiteral("BasicDataWindow"),
                       [stores, &messages](ShellServices &shell, QWidget *pane) -> QWidget * {
                           ShellServices *main = &shell;
                           auto *window = new BasicDataWindow(
                               stores->basicData, messages,
                               [main](const QString &text, int panel) { main->setStatusText(text, panel); }, pane);
                           // Back through the fee entry of the navigation (its permission test included):
                           // the fee window is shown again and refreshed so that changed items take effect.
                           window->setBackAction([main] { main->openEntry(0); });
                           return window;
                       });
}
