#include "ui/children/ChildWindows.h"

#include "core/admin/BasicDataStore.h"
#include "core/children/ChildStore.h"
#include "core/children/RegisterReport.h"
#include "core/platform/ReportTemplate.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "ui/admin/Tfrm_showxtcs.h"
#include "ui/children/Tfrm_showye.h"
#include "ui/children/Tfrm_yeedit.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <memory>

namespace {

// What the two windows share; lives as long as the registry's entries.
struct Stores
{
    Stores(Database &db, const Settings &settings)
        : children(db)
        , basicData(db)
        , pinyin(Pinyin::fromHome(settings.home()))
    {}
    ChildStore children;
    BasicDataStore basicData;
    Pinyin pinyin;
};

} // namespace

void installChildWindows(WindowRegistry &registry, MainWindow &mainWindow, Database &db, Settings &settings,
                         MessageService &messages, FileDialogService &files, ReportPrinter &printer, const Clock &clock)
{
    auto stores = std::make_shared<Stores>(db, settings);
    const auto status = [&mainWindow](const QString &text, int panel) {
        mainWindow.set_ztlxx(text, panel);
    };

    registry.addDocked(
        QStringLiteral("Tfrm_showye"),
        [=, &mainWindow, &settings, &messages, &files, &printer, &clock](QWidget *pane) -> QWidget * {
            auto *window = new Tfrm_showye(stores->children, messages, files, settings, status, pane);
            window->setEditorOpener(
                [=, &messages, &files, &clock](int mode, const QString &caption, const QString &xh) {
                    const Pinyin *pinyin = &stores->pinyin;
                    Tfrm_yeedit editor(
                        stores->children, messages, files, clock,
                        [pinyin](const QString &name) { return pinyin->get_namepy(name); }, mode, xh, window);
                    editor.setWindowTitle(caption);
                    editor.exec();
                });
            window->setPrinter([=, &settings, &messages, &printer](
                                   const QStringList &fields, const QList<QStringList> &rows, const QString &title) {
                try {
                    const PreparedReport report = RegisterReport::prepare(
                        settings.home().file(QStringLiteral("prt/yetable.fr3")), fields, rows, title);
                    printer.preview(window, {report}, settings.print_qt());
                } catch (const ReportError &error) {
                    messages.inform(window, QStringLiteral("错误"), error.text(), MessageService::Icon::Critical);
                }
            });
            window->setBirthdayCheck([&mainWindow] { mainWindow.show_srye(); });
            return window;
        });

    registry.addDocked(QStringLiteral("Tfrm_showxtcs"), [=, &mainWindow, &messages](QWidget *pane) -> QWidget * {
        auto *window = new Tfrm_showxtcs(stores->basicData, messages, status, pane);
        // Back to the fee collection window, shown again and refreshed so that changed items take effect.
        window->setBackAction([&mainWindow] { mainWindow.openEntry(0); });
        return window;
    });
}
