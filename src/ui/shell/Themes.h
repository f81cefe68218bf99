#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;

// The built-in looks, chosen by the setting [skin] name.
namespace Themes {

struct Theme
{
    QString name;
    QColor accent;     // banner, highlight of the active entry, default buttons
    QColor navigation; // background of the navigation bar
    QColor navigationText;
    QColor window; // background of the right-hand pane and dialogs
    QColor text;
};

QStringList names();
// The theme of that name; the first (default) one for an unknown name.
Theme find(const QString &name);
QString styleSheet(const Theme &theme);
// The program's font: a CJK face with hinting, crisp Chinese at small sizes on 1366x768 screens.
QFont programFont();
// Font, palette and style sheet for the whole program.
void apply(QApplication &app, const QString &name);

} // namespace Themes
