// rmb, pinyin: the shared text helpers from the command line.
#include "app/admin/AdminCommand.h"

#include "core/base/Money.h"
#include "core/shell/Pinyin.h"
#include "core/shell/RmbText.h"

#include <stdexcept>

namespace {

int runRmb(AdminContext &context)
{
    // Takes exactly one amount; anything Money::parse refuses is a usage error.
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("rmb needs one AMOUNT"), 2};
    const auto amount = Money::parse(context.args.first());
    if (!amount)
        throw AdminFailure{QStringLiteral("not an amount: ") + context.args.first(), 2};
    try {
        // A std::exception thrown while writing the capitals becomes an AdminFailure carrying its
        // what() text.
        context.out << amountInCapitals(*amount) << '\n';
    } catch (const std::exception &error) {
        throw AdminFailure{QString::fromUtf8(error.what())};
    }
    return 0;
}

int runPinyin(AdminContext &context)
{
    if (context.args.isEmpty())
        throw AdminFailure{QStringLiteral("pinyin needs a NAME"), 2};
    const Pinyin table = Pinyin::fromHome(context.home);
    // An empty table means nothing was loaded from config/hzpy.ini in the home; the message names
    // that file.
    if (table.isEmpty())
        throw AdminFailure{QStringLiteral("no pinyin table in ") +
                           context.home.file(QStringLiteral("config/hzpy.ini"))};
    // Each name given prints its initials on its own line, in argument order.
    for (const QString &name : std::as_const(context.args))
        context.out << table.pinyinInitials(name) << '\n';
    return 0;
}

const bool registered = registerAdminCommand("rmb", "rmb AMOUNT   (the amount in Chinese capitals)", &runRmb) &&
                        registerAdminCommand("pinyin", "pinyin NAME...   (pinyin initials)", &runPinyin);

} // namespace
