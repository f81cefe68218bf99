#pragma once

#include <QString>

// The program's own version, "a.b.c.d", set by the build from the project version.
QString programVersion();
