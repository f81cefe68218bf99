#include "ui/shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    auto *translator = new QTranslator(&app);
    // "qt" gathers every module's catalogue; "qtbase" alone is enough for the widgets we use.
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        !translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
