// import-children, birthdays: children in bulk from the command line.
#include "app/admin/AdminCommand.h"

#include "core/children/Birthdays.h"
#include "core/children/ChildImport.h"
#include "core/shell/Pinyin.h"
#include "core/spreadsheet/XlsReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Accepts an array or an object, since QJsonDocument is built from one or the other.
void printJson(AdminContext &context, const QJsonValue &value)
{
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    context.out << QString::fromUtf8(document.toJson(QJsonDocument::Compact)) << '\n';
}

// Reads the first sheet into rows, optionally drops the duplicate rows, runs the import and
// reports what it created.
int runImportChildren(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const bool skipDuplicates = context.takeFlag(QStringLiteral("--skip-duplicates"));
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("import-children needs one FILE.xlsx or FILE.xls"), 2};
    // The pinyin table comes from the home folder and is handed to the import.
    const Pinyin pinyin = Pinyin::fromHome(context.home);
    ChildImport import(context.database(), pinyin);
    ChildImport::Result result;
    // Errors from the reader and from the import are both turned into AdminFailure with exit
    // status 1.
    try {
        const QList<ChildImport::Row> rows = ChildImport::readSheet(XlsReader::readFirstSheet(context.args.first()));
        QList<int> skip;
        // With --skip-duplicates, the sheet rows of every duplicate the import finds are passed as
        // rows to skip; without it the skip list stays empty.
        if (skipDuplicates)
            for (const ChildImport::Duplicate &duplicate : import.duplicates(rows))
                skip << duplicate.sheetRow;
        result = import.run(rows, skip, context.clock);
    } catch (const XlsError &error) {
        throw AdminFailure{error.text()};
    } catch (const ImportError &error) {
        throw AdminFailure{error.text()};
    }
    if (json) {
        QJsonArray classes;
        // Each created class is reported as a [grade, class] pair.
        for (const auto &[grade, klass] : std::as_const(result.classesCreated))
            classes.append(QJsonArray{grade, klass});
        QJsonArray skipped;
        for (int row : std::as_const(result.skipped))
            skipped.append(row);
        printJson(context,
                  QJsonObject{{QStringLiteral("imported"), result.imported},
                              {QStringLiteral("first"), result.first},
                              {QStringLiteral("last"), result.last},
                              {QStringLiteral("gradesCreated"), QJsonArray::fromStringList(result.gradesCreated)},
                              {QStringLiteral("classesCreated"), classes},
                              {QStringLiteral("skipped"), skipped}});
    } else {
        // Text output shows the first and last entries of the result, then the import's closing
        // line.
        context.out << result.first << " - " << result.last << '\n'
                    << ChildImport::closingLine(result.imported) << '\n';
    }
    return 0;
}

// A wrong argument count and an unknown span name both end up as no span, and get the same
// message.
int runBirthdays(AdminContext &context)
{
    const bool json = context.takeFlag(QStringLiteral("--json"));
    const std::optional<Birthdays::Span> span =
        context.args.size() == 1 ? Birthdays::spanNamed(context.args.first()) : std::nullopt;
    if (!span)
        throw AdminFailure{QStringLiteral("birthdays needs one of today, tomorrow, after-tomorrow, week, month"), 2};
    // The day comes from the run's clock, so --today moves the lists.
    const QList<Birthdays::Child> children = Birthdays(context.database()).list(*span, context.clock.today());
    if (json) {
        QJsonArray list;
        for (const Birthdays::Child &child : children)
            list.append(QJsonObject{{QStringLiteral("xh"), child.childNumber},
                                    {QStringLiteral("xm"), child.childName},
                                    {QStringLiteral("bj"), child.className},
                                    {QStringLiteral("csny"), child.birthDate}});
        printJson(context, list);
    } else {
        for (const Birthdays::Child &child : children)
            context.out << child.childNumber << '\t' << child.childName << '\t' << child.className << '\t'
                        << child.birthDate << '\n';
    }
    return 0;
}

const bool registered =
    registerAdminCommand(
        "import-children",
        "import-children FILE.xlsx|FILE.xls [--skip-duplicates] [--json]   (register the children of an "
        "enrolment sheet; all or nothing)",
        &runImportChildren) &&
    registerAdminCommand("birthdays", "birthdays today|tomorrow|after-tomorrow|week|month [--json]   (birthday lists)",
                         &runBirthdays);

} // namespace
