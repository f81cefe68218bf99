/*
 * Exercises the shell's user dialogs against a real test database: login, password change, screen
 * lock, identity recheck, the user list, the user editor and the first-start super user dialog.
 * Office builds a home whose user table holds one super user created through UserStore and two
 * clerks written straight into the table by insertUser. Tests that need a logged-in user call
 * Office::logIn, which copies the login result into the Session that the lock, recheck and list
 * windows read. Message boxes go to a recording service, whose scripted answers and recorded texts
 * and captions drive and check each dialog, and controls are found by object name through child().
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/security/PasswordHash.h"
#include "core/shell/Session.h"
#include "core/shell/UserStore.h"
#include "core/spreadsheet/XlsReader.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/platform/GridExport.h"
#include "ui/shell/IdentityCheckDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/PasswordChangeDialog.h"
#include "ui/shell/ScreenLockDialog.h"
#include "ui/shell/SuperUserDialog.h"
#include "ui/shell/UserEditor.h"
#include "ui/shell/UserListWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Category text that UserStore gives the super user; the list test expects it in column 3 of the
// super user's row.
const QString super = QStringLiteral("超级管理员");
// Category text given to both clerks inserted by Office.
const QString plainUser = QStringLiteral("普通用户");

// Writes a user row directly, bypassing UserStore: the password goes in as given, not hashed, the
// role is always the literal in the statement and sfgl is always 1. The login tests show that such
// plain-text passwords still log in.
void insertUser(Database &db, const QString &name, const QString &category, const QString &state,
                const QString &storedPassword)
{
    db.execute(QStringLiteral("INSERT INTO yfb (yfm, yfmm, yfjs, yflb, yfzt, sfgl) VALUES (?, ?, '职员', ?, ?, 1)"),
               {name, storedPassword, category, state});
}

// A home with the super user "boss" (password "s") and the clerks "clerk" (plain "pw") and "off" (disabled).
struct Office
{
    TestHome home;
    // A fixed clock, so a created user's timestamp is predictable (see
    // editorAddsSeveralUsersInARow).
    FixedClock clock{QDate(2024, 3, 5)};
    UserStore users{home.db()};
    RecordingMessageService messages;
    // Empty until logIn fills it; the lock, recheck and list windows read the logged-in user from
    // here.
    Session session;

    Office()
    {
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), clock);
        insertUser(home.db(), QStringLiteral("clerk"), plainUser, QStringLiteral("启用"), QStringLiteral("pw"));
        insertUser(home.db(), QStringLiteral("off"), plainUser, QStringLiteral("禁用"), QStringLiteral("pw"));
    }

    // Logs in through UserStore and copies name, category, role, permissions and the password
    // verifier into the session, as a successful login dialog would.
    void logIn(const QString &name, const QString &password)
    {
        const UserStore::LoginResult result = users.login(name, password);
        QCOMPARE(result.outcome, UserStore::LoginOutcome::LoggedIn);
        session.userName = result.user.userName;
        session.userCategory = result.user.userCategory;
        session.userRole = result.user.userRole;
        session.permissions = result.permissions;
        session.setVerifier(result.verifier);
    }
};

// Finds a control by object name and aborts the whole test run with qFatal if it is missing, so
// callers never dereference a null pointer.
template <typename T> T *child(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

class TestUserWindows : public QObject
{
    Q_OBJECT

private slots:
    // One row per outcome of the login dialog; passwordCleared says whether the password box is
    // emptied afterwards.
    void loginWindowMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("passwordCleared");
        QTest::newRow("unknown") << QStringLiteral("nobody") << QStringLiteral("pw") << QStringLiteral("查无此用户！")
                                 << false;
        // The user is disabled and the password is wrong, and the disabled message wins, so the
        // state is checked before the password.
        QTest::newRow("disabled before wrong password")
            << QStringLiteral("off") << QStringLiteral("wrong") << QStringLiteral("用户已被禁用！") << false;
        // Passwords are compared with case: PW does not match pw.
        QTest::newRow("wrong password") << QStringLiteral("clerk") << QStringLiteral("PW")
                                        << QStringLiteral("密码不正确！") << true;
        QTest::newRow("logged in") << QStringLiteral("clerk") << QStringLiteral("pw") << QString() << true;
    }
    void loginWindowMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(bool, passwordCleared);

        Office office;
        LoginDialog window(office.users, office.session, office.messages, QStringLiteral("标题"),
                           QStringLiteral("boss"), QString());
        window.show();
        // The dialog must be the active window for the Return key below to reach the password box.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *names = child<QComboBox>(window, "userName");
        // The dialog preselects the name it was given, boss, and lists all three users, the
        // disabled one included.
        QCOMPARE(names->currentText(), QStringLiteral("boss"));
        QCOMPARE(names->count(), 3);
        names->setCurrentText(name);
        auto *box = child<QLineEdit>(window, "passwordEdit");
        box->setText(password);
        // Return in the password box submits the dialog.
        QTest::keyClick(box, Qt::Key_Return);

        if (message.isEmpty()) {
            QVERIFY(office.messages.messages().isEmpty());
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QCOMPARE(office.session.userName, name);
            // The clerk row carries only the one permission set by sfgl in insertUser.
            QCOMPARE(office.session.permissions, QStringList{QStringLiteral("收费管理")});
            // The session keeps a verifier for the password typed at login, so later rechecks can
            // compare against it.
            QVERIFY(office.session.verify(password));
        } else {
            QCOMPARE(office.messages.texts(), QStringList{message});
            QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示！"));
            QVERIFY(window.isVisible());
            QVERIFY(!office.session.isLoggedIn());
        }
        QCOMPARE(box->text().isEmpty(), passwordCleared);
        // After a wrong password the emptied box gets the focus back; for an unknown or disabled
        // user the password stays as typed.
        if (passwordCleared && !message.isEmpty())
            QCOMPARE(QApplication::focusWidget(), box);
    }

    // The three change() calls fail on the old password, then on the repeat, then succeed, each
    // leaving exactly one message.
    void changedPasswordUnlocksAtOnce()
    {
        Office office;
        office.logIn(QStringLiteral("clerk"), QStringLiteral("pw"));
        PasswordChangeDialog change(office.users, office.session, office.messages);
        child<QLineEdit>(change, "oldPassword")->setText(QStringLiteral("wrong"));
        change.change();
        child<QLineEdit>(change, "oldPassword")->setText(QStringLiteral("pw"));
        child<QLineEdit>(change, "newPassword")->setText(QStringLiteral("new one"));
        child<QLineEdit>(change, "repeatPassword")->setText(QStringLiteral("new 1"));
        change.change();
        child<QLineEdit>(change, "repeatPassword")->setText(QStringLiteral("new one"));
        change.change();
        QCOMPARE(office.messages.texts(),
                 (QStringList{QStringLiteral("旧密码验证错误。"), QStringLiteral("两次输入的新密码不一致。"),
                              QStringLiteral("密码修改成功！")}));
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));
        office.messages.clear();

        // The lock reads the verifier the password change stored in the session, so only the new
        // password unlocks.
        ScreenLockDialog lock(office.session, office.messages);
        QSignalSpy unlocked(&lock, &ScreenLockDialog::unlocked);
        child<QLineEdit>(lock, "passwordEdit")->setText(QStringLiteral("pw"));
        lock.unlock();
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("密码验证错误，界面解锁失败。")});
        // The lock compares exactly as typed.
        child<QLineEdit>(lock, "passwordEdit")->setText(QStringLiteral(" new one "));
        lock.unlock();
        // Neither the old password nor the padded new one emits unlocked.
        QCOMPARE(unlocked.count(), 0);
        child<QLineEdit>(lock, "passwordEdit")->setText(QStringLiteral("new one"));
        lock.unlock();
        QCOMPARE(unlocked.count(), 1);
    }

    // The recheck dialog trims the typed text before comparing it with the session's verifier.
    void recheckForgivesBlanksAroundThePassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as typed") << QStringLiteral("pw") << true;
        QTest::newRow("blanks around") << QStringLiteral("  pw ") << true;
        QTest::newRow("blank inside") << QStringLiteral("p w") << false;
        QTest::newRow("other case") << QStringLiteral("PW") << false;
        QTest::newRow("empty") << QString() << false;
        // Only the trimmed text is compared: a password that itself has blanks around it does not pass.
        QTest::newRow("password with blanks") << QStringLiteral(" pw ") << false;
    }
    void recheckForgivesBlanksAroundThePassword()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        Office office;
        office.logIn(QStringLiteral("clerk"), QStringLiteral("pw"));
        // Only this row replaces the verifier with a hash of " pw ", so the trimmed "pw" no longer
        // matches.
        if (QByteArray(QTest::currentDataTag()) == "password with blanks")
            office.session.setVerifier(PasswordHash::hash(QStringLiteral(" pw ")));
        IdentityCheckDialog check(office.session, office.messages);
        auto *box = child<QLineEdit>(check, "passwordEdit");
        box->setText(typed);
        check.check();
        QCOMPARE(check.result() == QDialog::Accepted, accepted);
        // Each rejection shows the same single message.
        QCOMPARE(office.messages.texts(), accepted ? QStringList() : QStringList{QStringLiteral("身份验证失败！")});
        // The box is emptied whether or not the check passes.
        QVERIFY(box->text().isEmpty());
    }

    void userListHidesAndProtectsTheSuperUser()
    {
        Office office;
        office.logIn(QStringLiteral("clerk"), QStringLiteral("pw"));
        RecordingFileDialogService files;
        QStringList status;
        UserListWindow list(office.users, office.session, office.messages, files, office.clock,
                            [&status](const QString &text, int panel) { status << QString::number(panel) + text; });
        QTableWidget *grid = list.grid();
        // Logged in as a clerk, the list shows only the two clerks; the super user is left out.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("clerk"));
        // Column 0 numbers the rows from 1.
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("2"));
        // The status callback records panel number and text together: panel 3 and a count of 2
        // users give the entry shown.
        QCOMPARE(status, QStringList{QStringLiteral("32条用户信息。")});

        // Deleting oneself: asked first (No is the default), then refused.
        grid->setCurrentCell(0, 1);
        // The scripted Yes answers the confirmation question, so the refusal that follows comes
        // from the check for the current user.
        office.messages.scriptAnswer(MessageService::Button::Yes);
        list.deleteCurrent();
        QCOMPARE(office.messages.texts(), (QStringList{QStringLiteral("确认要删除用户：clerk 吗？"),
                                                       QStringLiteral("该帐户是当前用户不能被删除。")}));
        // The recording service keeps each question's default button, here No.
        QCOMPARE(office.messages.messages().constFirst().defaultButton, MessageService::Button::No);
        QCOMPARE(office.messages.messages().constFirst().caption, QStringLiteral("操作提示"));

        grid->setCurrentCell(1, 1);
        office.messages.clear();
        // Without a scripted answer the recorded question takes its default, No, and the row
        // stays.
        list.deleteCurrent(); // No, the default
        QCOMPARE(grid->rowCount(), 2);
        office.messages.scriptAnswer(MessageService::Button::Yes);
        list.deleteCurrent();
        // Confirming removes the row, and the status entry is sent again with the new count, panel
        // 3 with 1.
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(status.constLast(), QStringLiteral("31条用户信息。"));

        // Export writes the grid through the shared save dialog.
        QTemporaryDir folder;
        // The scripted path has no extension; the export writes users.xlsx, with the extension
        // added.
        files.scriptPath(folder.filePath(QStringLiteral("users")));
        office.messages.clear();
        list.exportGrid();
        // The save dialog is opened with GridExport's filter.
        QCOMPARE(files.dialogs().constLast().filter, GridExport::saveFilter());
        const QList<QStringList> sheet = XlsReader::readFirstSheet(folder.filePath(QStringLiteral("users.xlsx")));
        // The sheet holds the header row and the one remaining clerk.
        QCOMPARE(sheet.size(), 2);
        QCOMPARE(sheet.at(0).mid(0, 2), (QStringList{QStringLiteral("序号"), QStringLiteral("用户名")}));
        QCOMPARE(sheet.at(1).mid(0, 2), (QStringList{QStringLiteral("1"), QStringLiteral("clerk")}));
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("导出成功！")});
    }

    void superUserSeesEveryoneAndIsEditedWithAllPermissions()
    {
        Office office;
        office.logIn(QStringLiteral("boss"), QStringLiteral("s"));
        RecordingFileDialogService files;
        UserListWindow list(office.users, office.session, office.messages, files, office.clock, {});
        // The super user sees all three users, with its own row first.
        QCOMPARE(list.grid()->rowCount(), 3);
        QCOMPARE(list.grid()->item(0, 3)->text(), super);

        QList<int> modes;
        // The opener replaces the modal editor with an inline one, so the test can fill it and
        // check its controls before the list reloads.
        list.setEditorOpener([&](int mode, const QString &name) {
            modes << mode;
            UserEditor editor(office.users, office.messages, office.clock, mode, name);
            // When the super user is edited, category and permissions cannot be changed, and every
            // permission box is shown checked.
            QVERIFY(!child<QComboBox>(editor, "userCategory")->isEnabled());
            QVERIFY(!child<QGroupBox>(editor, "permissionsGroup")->isEnabled());
            const auto boxes = editor.findChildren<QCheckBox *>();
            // There is one checkbox per permission column, all of them checked.
            QCOMPARE(boxes.size(), UserStore::permissionColumns().size());
            for (QCheckBox *box : boxes)
                QVERIFY(box->isChecked());
            child<QLineEdit>(editor, "userRole")->setText(QStringLiteral("园长"));
            editor.save();
            QCOMPARE(editor.result(), int(QDialog::Accepted));
        });
        list.grid()->setCurrentCell(0, 1);
        list.editCurrent();
        QCOMPARE(modes, QList<int>{UserEditor::Edit});
        // After the opener returns, the list shows the role that was saved.
        QCOMPARE(list.grid()->item(0, 2)->text(), QStringLiteral("园长"));
        QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("保存成功！")});
        // The save message carries an empty caption.
        QCOMPARE(office.messages.last().caption, QString());
    }

    void editorAddsSeveralUsersInARow()
    {
        Office office;
        // One Add editor is reused for three saves; each save starts from the fields set in the
        // loop.
        UserEditor editor(office.users, office.messages, office.clock, UserEditor::Add);
        for (const QString &name : {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a1")}) {
            child<QLineEdit>(editor, "userName")->setText(name);
            child<QLineEdit>(editor, "password")->setText(QStringLiteral("pw"));
            child<QCheckBox>(editor, "yegl")->setChecked(true);
            editor.save();
        }
        // The second a1 is refused as a duplicate name, after a1 and a2 were both saved.
        QCOMPARE(office.messages.texts(), (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存成功！"),
                                                       QStringLiteral("该用户名已存在！")}));
        const UserStore::LoginResult result = office.users.login(QStringLiteral("a2"), QStringLiteral("pw"));
        QCOMPARE(result.outcome, UserStore::LoginOutcome::LoggedIn);
        // Checking only the yegl box gives exactly one permission.
        QCOMPARE(result.permissions, QStringList{QStringLiteral("幼儿管理")});
        // The creation time comes from Office's fixed clock at 09:00:00.
        QCOMPARE(result.user.createdAt, QStringLiteral("2024-03-05 09:00:00"));
        // The editor stores a hash, unlike insertUser, which writes passwords as given.
        QVERIFY(PasswordHash::isHash(
            office.home.db().scalar(QStringLiteral("SELECT yfmm FROM yfb WHERE yfm='a1'")).toString()));
    }

    void firstStartCreatesTheSuperUser()
    {
        TestHome home;
        FixedClock clock(QDate(2024, 3, 5));
        UserStore users(home.db());
        RecordingMessageService messages;
        QVERIFY(!users.hasSuperUser());
        SuperUserDialog dialog(users, messages, clock);
        // The name is typed with blanks around it; the later login with the bare name shows they
        // are trimmed.
        child<QLineEdit>(dialog, "userName")->setText(QStringLiteral(" 园长 "));
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("k1nder"));
        child<QLineEdit>(dialog, "repeatPasswordEdit")->setText(QStringLiteral("kinder"));
        dialog.create();
        // Mismatched passwords show one message and create no user.
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("两次输入的密码不一致。")});
        QVERIFY(!users.hasSuperUser());
        child<QLineEdit>(dialog, "repeatPasswordEdit")->setText(QStringLiteral("k1nder"));
        dialog.create();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const UserStore::LoginResult login = users.login(QStringLiteral("园长"), QStringLiteral("k1nder"));
        QCOMPARE(login.outcome, UserStore::LoginOutcome::LoggedIn);
        // The first super user gets every permission name.
        QCOMPARE(login.permissions, UserStore::permissionNames());
        QVERIFY(PasswordHash::isHash(home.db().scalar(QStringLiteral("SELECT yfmm FROM yfb")).toString()));
    }

    void viewModeSavesNothing()
    {
        Office office;
        UserEditor editor(office.users, office.messages, office.clock, UserEditor::View, QStringLiteral("clerk"));
        // In View mode the name field is read-only, yet setText still changes it.
        QVERIFY(child<QLineEdit>(editor, "userName")->isReadOnly());
        child<QLineEdit>(editor, "userName")->setText(QStringLiteral("renamed"));
        // Saving in View mode writes nothing and shows no message, so the clerk still exists under
        // its old name.
        editor.save();
        QVERIFY(office.messages.messages().isEmpty());
        QVERIFY(office.users.exists(QStringLiteral("clerk")));
    }
};

QTEST_MAIN(TestUserWindows)
#include "tst_userwindows.moc"
