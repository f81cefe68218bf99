/*
 * Builds the main shell for a logged-in superuser with the child windows installed, docks the
 * child register, then steps through two nested modal dialogs. Each modal exec() blocks the click
 * that opened it, so the checks run from zero-delay timers that fire inside that dialog's own
 * event loop.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/shell/Session.h"
#include "core/shell/Settings.h"
#include "core/shell/UserStore.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/attendance/AttendanceRegisterWindow.h"
#include "ui/attendance/PunchImportWindow.h"
#include "ui/children/ChildRegisterWindow.h"
#include "ui/children/ChildWindows.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The register's "幼儿考勤" opens the attendance register, whose "导入考勤机数据" opens the import, both modal.
class TestAttendanceOpening : public QObject
{
    Q_OBJECT

private slots:
    void registerOpensAttendanceAndImport()
    {
        TestHome home;
        // The clock sits in September, which is why month 9 is expected to be ticked in the
        // register.
        FixedClock clock{QDate(2026, 9, 1)};
        Settings settings{home.home()};
        UserStore users{home.db()};
        Session session;
        RecordingMessageService messages;
        RecordingFileDialogService files;
        RecordingReportPrinter printer;
        WindowRegistry registry;
        // Logging in supplies the user name, permissions and verifier that are copied into the
        // session.
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), clock);
        const UserStore::LoginResult login = users.login(QStringLiteral("boss"), QStringLiteral("s"));
        session.userName = login.user.userName;
        session.permissions = login.permissions;
        session.setVerifier(login.verifier);
        // The shell gets an empty widget under this name.
        registry.addDocked(QStringLiteral("FeeCollectionWindow"),
                           [](ShellServices &, QWidget *pane) { return new QWidget(pane); });
        installChildWindows(registry, home.db(), settings, messages, files, printer, clock);
        MainWindow window(home.db(), settings, session, users, messages, files, clock, registry);
        window.show();
        // Entry 1 docks the child register, as the next lines show.
        window.openEntry(1);
        auto *reg = qobject_cast<ChildRegisterWindow *>(window.dockedWindow(QStringLiteral("ChildRegisterWindow")));
        QVERIFY(reg);

        bool sawRegister = false;
        bool sawImport = false;
        // Queued before the click; runs once the attendance register is shown modally and click()
        // is still blocked.
        QTimer::singleShot(0, [&] {
            auto *attendance = qobject_cast<AttendanceRegisterWindow *>(QApplication::activeModalWidget());
            QVERIFY(attendance);
            sawRegister = true;
            QVERIFY(attendance->monthBox(9)->isChecked());
            // Queued before the import click, so it fires inside the import dialog's loop; when it
            // rejects, the click returns and the register is rejected in turn.
            QTimer::singleShot(0, [&] {
                auto *import = qobject_cast<PunchImportWindow *>(QApplication::activeModalWidget());
                QVERIFY(import);
                sawImport = true;
                import->reject();
            });
            attendance->findChild<QToolButton *>(QStringLiteral("importButton"))->click();
            attendance->reject();
        });
        reg->findChild<QToolButton *>(QStringLiteral("attendanceButton"))->click();
        // A failing QVERIFY inside a lambda only leaves that lambda, so these flags prove that
        // both checks really ran.
        QVERIFY(sawRegister);
        QVERIFY(sawImport);
        QVERIFY(messages.messages().isEmpty());
    }
};

QTEST_MAIN(TestAttendanceOpening)
#include "tst_attendanceopening.moc"
