#include "core/fees/ChildFeeProfile.h"

#include <QRegularExpression>

QStringList ChildFeeProfile::linkedCodes() const
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return sfgl.split(separators, Qt::SkipEmptyParts);
}
