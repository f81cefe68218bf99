#include "ui/attendance/AttendanceWindows.h"

#include "core/attendance/AttendanceStore.h"
#include "core/children/ChildStore.h"
#include "ui/attendance/Tfrm_kqjsjdr.h"
#include "ui/attendance/Tfrm_yekq.h"

std::function<void()> attendanceRegisterOpener(QWidget *parent, Database &db, const Settings &settings,
                                               MessageService &messages, FileDialogService &files,
                                               ReportPrinter &printer, const Clock &clock)
{
    return [parent, &db, &settings, &messages, &files, &printer, &clock] {
        AttendanceStore store(db);
        ChildStore children(db);
        Tfrm_yekq window(store, children, messages, files, printer, settings, clock, parent);
        window.setImportOpener([&] {
            Tfrm_kqjsjdr import(store, messages, files, settings, &window);
            import.exec();
        });
        window.exec();
    };
}
