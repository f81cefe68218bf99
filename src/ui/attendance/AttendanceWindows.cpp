/*
 * Builds the function that opens the attendance register: each call makes its own attendance and
 * child stores over the shared database and a register window over them. It also wires the
 * window's import button to a punch-import dialog parented to it, all living only for that one
 * modal session.
 */
#include "ui/attendance/AttendanceWindows.h"

#include "core/attendance/AttendanceStore.h"
#include "core/children/ChildStore.h"
#include "ui/attendance/AttendanceRegisterWindow.h"
#include "ui/attendance/PunchImportWindow.h"

std::function<void()> attendanceRegisterOpener(QWidget *parent, Database &db, const Settings &settings,
                                               MessageService &messages, FileDialogService &files,
                                               ReportPrinter &printer, const Clock &clock)
{
    return [parent, &db, &settings, &messages, &files, &printer, &clock] {
        AttendanceStore store(db);
        ChildStore children(db);
        AttendanceRegisterWindow window(store, children, messages, files, printer, settings, clock, parent);
        // Captured by reference: `store` and `window` live until `window.exec()` returns, so the
        // import writes through the same store the register reads.
        window.setImportOpener([&] {
            PunchImportWindow import(store, messages, files, settings, clock, &window);
            import.exec();
        });
        window.exec();
    };
}
