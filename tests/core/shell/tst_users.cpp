/*
 * Tests UserStore login, password change, listing, removal and editing against rows in table yfb,
 * together with Session permission checks and the input rules of PasswordHash. insertUser writes
 * rows straight into yfb, including plain-text passwords and repeated names that UserStore's own
 * add refuses, so the tests cover rows the editor would not create. Each slot builds its own
 * TestHome, so no user rows carry over. A login result carries an outcome, the permission names
 * granted and a verifier that later checks the same password.
 */
#include "core/TestHome.h"
#include "core/TestServer.h"
#include "core/base/Clock.h"
#include "core/security/PasswordHash.h"
#include "core/shell/Session.h"
#include "core/shell/UserStore.h"

#include <QTest>

namespace {

// Inserts a user row as an older installation or the editor would have left it.
void insertUser(Database &db, const QString &name, const QString &category, const QString &state,
                const QString &storedPassword, const QStringList &flags = {})
{
    // The five base columns are always bound in this order: name, stored password, role, category,
    // state; each flag adds its column name to the SQL text with a literal 1, so flag values are
    // never bound.
    QString columns = QStringLiteral("yfm, yfmm, yfjs, yflb, yfzt");
    QString marks = QStringLiteral("?, ?, ?, ?, ?");
    for (const QString &flag : flags) {
        // Flag names go into the SQL text itself, so each one must be among
        // UserStore::permissionColumns.
        QVERIFY(UserStore::permissionColumns().contains(flag));
        columns += QStringLiteral(", ") + flag;
        marks += QStringLiteral(", 1");
    }
    db.execute(QStringLiteral("INSERT INTO yfb (") + columns + QStringLiteral(") VALUES (") + marks + u')',
               {name, storedPassword, QStringLiteral("职员"), category, state});
}

// UserStore treats this category as the super user, who gets every permission and keeps category
// and state on update.
const QString super = QStringLiteral("超级管理员");
const QString plainUser = QStringLiteral("普通用户");
const QString on = QStringLiteral("启用");

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("permissions");
        using O = UserStore::LoginOutcome;
        QTest::newRow("unknown user") << QStringLiteral("nobody") << QStringLiteral("x") << int(O::UnknownUser)
                                      << QStringList();
        // Two rows with one name give UnknownUser rather than a login for either row.
        QTest::newRow("name twice") << QStringLiteral("twin") << QStringLiteral("pw") << int(O::UnknownUser)
                                    << QStringList();
        QTest::newRow("disabled, right password")
            << QStringLiteral("off") << QStringLiteral("pw") << int(O::Disabled) << QStringList();
        // A disabled user gets Disabled whether or not the password matches.
        QTest::newRow("disabled, wrong password")
            << QStringLiteral("off") << QStringLiteral("bad") << int(O::Disabled) << QStringList();
        // "PW" against the stored "pw" fails, so passwords are compared case-sensitively.
        QTest::newRow("wrong password") << QStringLiteral("clerk") << QStringLiteral("PW") << int(O::WrongPassword)
                                        << QStringList();
        // The super user's row has no flag column set, yet login returns the full permissionNames
        // list.
        QTest::newRow("super user without flags gets all")
            << QStringLiteral("boss") << QStringLiteral("s3cret") << int(O::LoggedIn) << UserStore::permissionNames();
        QTest::newRow("clerk with sfgl only") << QStringLiteral("clerk") << QStringLiteral("pw") << int(O::LoggedIn)
                                              << QStringList{QStringLiteral("收费管理")};
        // The flags were given as issf, wpgl, yegl, but the names come back in permissionColumns
        // order; this row also logs in from a plain-text stored password.
        QTest::newRow("flags in table order")
            << QStringLiteral("keeper") << QStringLiteral("pw") << int(O::LoggedIn)
            << QStringList{QStringLiteral("幼儿管理"), QStringLiteral("物品管理"), QStringLiteral("本月不收费")};
    }
    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        QFETCH(QStringList, permissions);

        TestHome home;
        Database &db = home.db();
        insertUser(db, QStringLiteral("boss"), super, on, PasswordHash::hash(QStringLiteral("s3cret")));
        insertUser(db, QStringLiteral("twin"), plainUser, on, QStringLiteral("pw"));
        insertUser(db, QStringLiteral("twin"), plainUser, on, QStringLiteral("pw"));
        insertUser(db, QStringLiteral("off"), plainUser, QStringLiteral("禁用"), QStringLiteral("pw"));
        insertUser(db, QStringLiteral("clerk"), plainUser, on, PasswordHash::hash(QStringLiteral("pw")),
                   {QStringLiteral("sfgl")});
        insertUser(db, QStringLiteral("keeper"), QStringLiteral("普通管理员"), on, QStringLiteral("pw"),
                   {QStringLiteral("issf"), QStringLiteral("wpgl"), QStringLiteral("yegl")});

        UserStore users(db);
        const UserStore::LoginResult result = users.login(name, password);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.permissions, permissions);
        // The returned verifier must accept the typed password and reject it with one extra
        // character, even for rows that stored plain text.
        if (result.outcome == UserStore::LoginOutcome::LoggedIn) {
            QVERIFY(PasswordHash::verify(result.verifier, password));
            QVERIFY(!PasswordHash::verify(result.verifier, password + u'x'));
        }
    }

    void plainPasswordIsHashedAtItsFirstLogin()
    {
        TestHome home;
        insertUser(home.db(), QStringLiteral("old"), plainUser, on, QStringLiteral("1234"));
        UserStore users(home.db());
        // A wrong password on a plain-text row must leave the stored text as it was, as the next
        // check reads back.
        QCOMPARE(users.login(QStringLiteral("old"), QStringLiteral("12345")).outcome,
                 UserStore::LoginOutcome::WrongPassword);
        QCOMPARE(home.db().scalar(QStringLiteral("SELECT yfmm FROM yfb")).toString(), QStringLiteral("1234"));

        QCOMPARE(users.login(QStringLiteral("old"), QStringLiteral("1234")).outcome, UserStore::LoginOutcome::LoggedIn);
        const QString stored = home.db().scalar(QStringLiteral("SELECT yfmm FROM yfb")).toString();
        QVERIFY(PasswordHash::isHash(stored));
        // From now on the hash answers; the plain text is gone.
        QCOMPARE(users.login(QStringLiteral("old"), QStringLiteral("1234")).outcome, UserStore::LoginOutcome::LoggedIn);
        // Typing the stored hash itself is refused, so a stored hash is never taken as a plain
        // password.
        QCOMPARE(users.login(QStringLiteral("old"), stored).outcome, UserStore::LoginOutcome::WrongPassword);
    }

    void sessionChecksPermissionsIgnoringCase()
    {
        Session session;
        session.permissions = {QStringLiteral("收费管理"), QStringLiteral("Export")};
        // Matching ignores case ("Export" against "export"), and a name absent from permissions is
        // refused.
        QVERIFY(session.hasPermission(QStringLiteral("收费管理")));
        QVERIFY(session.hasPermission(QStringLiteral("export")));
        QVERIFY(!session.hasPermission(QStringLiteral("幼儿管理")));
    }

    // A lone half of a surrogate pair turns into the same UTF-8 as any other, so such passwords would match one
    // another; they are refused, like control characters, and never verify.
    void passwordsWithInvalidCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << QStringLiteral("s3cret") << true;
        // A character beyond the BMP is held as a valid surrogate pair, so only lone halves are
        // refused.
        QTest::newRow("Chinese and beyond the BMP") << QStringLiteral("密码𠀀") << true;
        QTest::newRow("lone high surrogate") << (QStringLiteral("pw") + QChar(0xD800)) << false;
        QTest::newRow("lone low surrogate") << (QChar(0xDC00) + QStringLiteral("pw")) << false;
        QTest::newRow("NUL") << QString(QStringLiteral("pw") + QChar(0) + QStringLiteral("x")) << false;
        QTest::newRow("tab") << QStringLiteral("pw\t") << false;
    }
    void passwordsWithInvalidCharactersAreRefused()
    {
        QFETCH(QString, password);
        QFETCH(bool, usable);
        // problem returns empty text for a usable password and a message otherwise.
        QCOMPARE(PasswordHash::problem(password).isEmpty(), usable);
        if (usable) {
            QVERIFY(PasswordHash::verify(PasswordHash::hash(password), password));
            return;
        }
        // hash refuses such input with std::invalid_argument instead of hashing it.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PasswordHash::hash(password));
        // The UTF-8 form of the typed text (U+FFFD for a lone surrogate) stored as a hash never lets it in.
        const QString lookalike = QString::fromUtf8(password.toUtf8()).remove(QChar(0)).remove(u'\t');
        QVERIFY(!PasswordHash::verify(PasswordHash::hash(lookalike), password));
        if (TestServer::active() && password.contains(QChar(0)))
            return; // a server's texts cannot hold NUL, so no stored password has one
        TestHome home;
        insertUser(home.db(), QStringLiteral("clerk"), plainUser, on, password); // a plain one of an old file
        UserStore users(home.db());
        // Even when the stored plain text equals the typed text exactly, a refused password never
        // logs in.
        QCOMPARE(users.login(QStringLiteral("clerk"), password).outcome, UserStore::LoginOutcome::WrongPassword);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, users.changePassword(QStringLiteral("clerk"), password));
    }

    void changedPasswordReplacesTheVerifier()
    {
        TestHome home;
        insertUser(home.db(), QStringLiteral("clerk"), plainUser, on, QStringLiteral("a"));
        insertUser(home.db(), QStringLiteral("twin"), plainUser, on, QStringLiteral("a"));
        insertUser(home.db(), QStringLiteral("twin"), plainUser, on, QStringLiteral("a"));
        UserStore users(home.db());
        // changePassword returns the new verifier, which must accept "b".
        const std::optional<QString> verifier = users.changePassword(QStringLiteral("clerk"), QStringLiteral("b"));
        QVERIFY(verifier);
        QVERIFY(PasswordHash::verify(*verifier, QStringLiteral("b")));
        QCOMPARE(users.login(QStringLiteral("clerk"), QStringLiteral("b")).outcome, UserStore::LoginOutcome::LoggedIn);
        // Two rows with one name: nothing is changed.
        QVERIFY(!users.changePassword(QStringLiteral("twin"), QStringLiteral("b")));
        // Only the two twin rows still hold "a", since clerk's password was replaced: count 2.
        QCOMPARE(home.db().scalar(QStringLiteral("SELECT COUNT(*) FROM yfb WHERE yfmm='a'")).toInt(), 2);
    }

    void listAndRemoveProtectTheSuperUserAndTheCurrentUser()
    {
        TestHome home;
        FixedClock clock(QDate(2024, 3, 5));
        UserStore users(home.db());
        // createSuperUser takes the clock so its creation time is fixed.
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), clock);
        insertUser(home.db(), QStringLiteral("clerk"), plainUser, on, QStringLiteral("a"));
        insertUser(home.db(), QStringLiteral("aide"), plainUser, on, QStringLiteral("a"));

        // list(false) leaves out the super user: 2 of the 3 rows.
        QCOMPARE(users.list(false).size(), 2);
        for (const UserRecord &user : users.list(false))
            QVERIFY(!user.isSuperUser());
        QCOMPARE(users.list(true).size(), 3);
        QCOMPARE(users.list(true).constFirst().userName, QStringLiteral("boss"));

        // remove takes the user to remove, then the current user; the super user cannot be removed
        // by another user or by itself, so IsSuperUser wins over IsCurrentUser.
        QCOMPARE(users.remove(QStringLiteral("boss"), QStringLiteral("clerk")), UserStore::RemoveOutcome::IsSuperUser);
        QCOMPARE(users.remove(QStringLiteral("boss"), QStringLiteral("boss")), UserStore::RemoveOutcome::IsSuperUser);
        // A user cannot remove itself.
        QCOMPARE(users.remove(QStringLiteral("clerk"), QStringLiteral("clerk")),
                 UserStore::RemoveOutcome::IsCurrentUser);
        QCOMPARE(users.remove(QStringLiteral("aide"), QStringLiteral("clerk")), UserStore::RemoveOutcome::Removed);
        // Only aide was removed, leaving boss and clerk.
        QCOMPARE(users.userNames(), (QStringList{QStringLiteral("boss"), QStringLiteral("clerk")}));
    }

    void editorRules()
    {
        TestHome home;
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
        UserStore users(home.db());
        users.createSuperUser(QStringLiteral("boss"), QStringLiteral("s"), clock);

        UserRecord clerk;
        // The padded name is later found as "clerk", so add stores the name trimmed.
        clerk.userName = QStringLiteral(" clerk ");
        clerk.userCategory = plainUser;
        clerk.state = on;
        clerk.flags = QList<bool>(UserStore::permissionColumns().size(), false);
        // flags holds one entry per permission column; only the first is set.
        clerk.flags[0] = true;
        QCOMPARE(users.add(clerk, QStringLiteral("pw"), clock), UserStore::SaveOutcome::Saved);
        // createdAt is the FixedClock time written as "yyyy-MM-dd HH:mm:ss".
        QCOMPARE(users.find(QStringLiteral("clerk"))->createdAt, QStringLiteral("2024-03-05 08:30:00"));
        // A second user of the same name could never log in, nor could the first.
        QCOMPARE(users.add(clerk, QStringLiteral("x"), clock), UserStore::SaveOutcome::DuplicateName);
        clerk.userName = QStringLiteral("boss");
        // Renaming a user to another user's name is refused the same way.
        QCOMPARE(users.update(QStringLiteral("clerk"), clerk, {}), UserStore::SaveOutcome::DuplicateName);

        // The super user keeps category, state and every permission whatever the editor sends.
        UserRecord boss = *users.find(QStringLiteral("boss"));
        boss.userCategory = plainUser;
        boss.state = QStringLiteral("禁用");
        boss.flags = QList<bool>(UserStore::permissionColumns().size(), false);
        // The role is not among the fields kept for the super user, so this edit is stored, as
        // checked below.
        boss.userRole = QStringLiteral("园长");
        QCOMPARE(users.update(QStringLiteral("boss"), boss, {}), UserStore::SaveOutcome::Saved);
        const UserRecord stored = *users.find(QStringLiteral("boss"));
        QCOMPARE(stored.userCategory, super);
        QCOMPARE(stored.state, on);
        QCOMPARE(stored.userRole, QStringLiteral("园长"));
        // Every permission flag comes back true although the editor sent all false.
        QCOMPARE(stored.flags, QList<bool>(UserStore::permissionColumns().size(), true));
        // A blank password box keeps the password.
        QCOMPARE(users.login(QStringLiteral("boss"), QStringLiteral("s")).outcome, UserStore::LoginOutcome::LoggedIn);
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
