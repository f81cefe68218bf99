/*
 * Splits a child's linked item codes into a list, taking commas and any whitespace alike as
 * separators.
 */
#include "core/fees/ChildFeeProfile.h"

QStringList ChildFeeProfile::linkedCodes() const
{
    // Commas separate the codes; blanks typed around them separate too.
    QStringList codes;
    qsizetype start = -1;
    // Runs one index past the end so the last code is closed; repeated separators add nothing, so
    // "01,,03 " gives 01 and 03.
    for (qsizetype i = 0; i <= linkedItemCodes.size(); ++i) {
        const bool separator =
            i == linkedItemCodes.size() || linkedItemCodes.at(i) == u',' || linkedItemCodes.at(i).isSpace();
        if (separator) {
            if (start >= 0)
                codes.append(linkedItemCodes.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return codes;
}
