/*
 * Returns the version text that the build defines; compilation stops without it.
 */
#include "core/shell/ProgramVersion.h"

#ifndef TEVANU_VERSION
#error "TEVANU_VERSION comes from the build"
#endif

QString programVersion()
{
    return QStringLiteral(TEVANU_VERSION);
}
