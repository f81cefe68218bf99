// speak: the sound names an amount is announced with.
#include "app/admin/AdminCommand.h"

#include "core/fees/SpokenAmount.h"
#include "core/shell/Settings.h"

#include <cmath>

namespace {

int runSpeak(AdminContext &context)
{
    // Without --voice, the voice configured for the home.
    const QString voice = context.takeOption(QStringLiteral("--voice"), Settings(context.home).loadedVoice());
    context.takeFlag(QStringLiteral("--")); // lets a negative amount follow "--"
    if (context.args.size() != 1)
        throw AdminFailure{QStringLiteral("speak needs one AMOUNT"), 2};
    bool ok = false;
    const float amount = context.args.first().trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(amount))
        throw AdminFailure{QStringLiteral("not an amount: ") + context.args.first(), 2};
    context.out << SpokenAmount::amountSounds(2, SpokenAmount::voiceFromSetting(voice), amount).join(u' ') << '\n';
    return 0;
}

const bool registered =
    registerAdminCommand("speak", "speak AMOUNT [--voice 女|男]  (default: the configured voice)", &runSpeak);

} // namespace
