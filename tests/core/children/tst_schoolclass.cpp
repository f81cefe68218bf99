/*
 * Checks SchoolClass::find and SchoolClass::labels. find turns typed text into one class of a
 * grade, or else writes a message into said. labels names each class for lists. Two of the four
 * classes share the name 托一班 in different grades. The rows cover unique names, grade/class pairs,
 * blanks, a name containing a slash, an ambiguous name, unknown names and blank input.
 */
#include "core/children/SchoolClass.h"

#include <QTest>

namespace {

// Two grades with a class named 托一班, as two enrolment sheets imported them.
const QList<SchoolClass> classes{
    {u"托班"_qs, u"托一班"_qs}, {u"学前班"_qs, u"托一班"_qs}, {u"小班"_qs, u"一班"_qs}, {u"中班"_qs, u"1/2班"_qs}};

} // namespace

class TestSchoolClass : public QObject
{
    Q_OBJECT

private slots:
    void classArguments_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found"); // "年级/班级", or empty
        QTest::addColumn<QString>("problem");
        QTest::newRow("a unique name") << u"一班"_qs << u"小班/一班"_qs << QString();
        QTest::newRow("grade and class") << u"学前班/托一班"_qs << u"学前班/托一班"_qs << QString();
        QTest::newRow("blanks around") << u" 托班 / 托一班 "_qs << u"托班/托一班"_qs << QString();
        QTest::newRow("grade and a unique class") << u"小班/一班"_qs << u"小班/一班"_qs << QString();
        // The whole text matches a class name, so the slash is not read as a grade separator here.
        QTest::newRow("a name with a slash") << u"1/2班"_qs << u"中班/1/2班"_qs << QString();
        // The message lists the sharing grades in the order of the classes list and suggests the
        // first as the example.
        QTest::newRow("an ambiguous name")
            << u"托一班"_qs << QString()
            << u"班级名“托一班”不唯一（年级：托班、学前班），请写成“年级/班级”，例如“托班/托一班”。"_qs;
        QTest::newRow("a class of no grade") << u"不存在的班"_qs << QString() << u"没有班级“不存在的班”。"_qs;
        // Both parts exist on their own, but 一班 belongs to 小班, not 中班, so the pair is unknown.
        QTest::newRow("a pair that does not exist") << u"中班/一班"_qs << QString() << u"没有班级“中班/一班”。"_qs;
        // Input of blanks only counts as nothing typed.
        QTest::newRow("nothing") << u"  "_qs << QString() << u"请指定班级。"_qs;
    }
    void classArguments()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        QFETCH(QString, problem);
        QString said;
        const std::optional<SchoolClass> klass = SchoolClass::find(typed, classes, said);
        // An empty string stands for no class, matching the rows that expect a message.
        QCOMPARE(klass ? klass->text() : QString(), found);
        QCOMPARE(said, problem);
    }

    void listsNameTheGradeOnlyWhereANameIsShared()
    {
        QCOMPARE(SchoolClass::labels(classes),
                 (QStringList{u"托班/托一班"_qs, u"学前班/托一班"_qs, u"一班"_qs, u"1/2班"_qs}));
        // Two entries with the same grade and name are not a name shared across grades, so both
        // keep the bare name.
        QCOMPARE(SchoolClass::labels({{u"托班"_qs, u"托一班"_qs}, {u"托班"_qs, u"托一班"_qs}}),
                 (QStringList{u"托一班"_qs, u"托一班"_qs}));
    }
};

QTEST_GUILESS_MAIN(TestSchoolClass)
#include "tst_schoolclass.moc"
