/*
 * Holds the built-in colour themes and turns one of them into the whole application's look. find()
 * looks a theme up by name, ignoring case, and falls back to the first entry. styleSheet() fills
 * the colour placeholders of one style sheet template from a theme. apply() sets the Fusion style,
 * the program font, a palette built from the theme and then the filled sheet on the application.
 * The theme list is a function-local static, built once on first use and shared by every caller.
 */
#include "ui/shell/Themes.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace Themes {

namespace {

const QList<Theme> &all()
{
    // Each entry lists name, accent, navigation, navigation text, window and text colour in the
    // order of the Theme fields. The first entry is the fallback for unknown names, so moving it
    // changes the default look.
    static const QList<Theme> themes = {
        {QStringLiteral("AlterMetro (internal)"), QColor(0x1f, 0x6f, 0xb2), QColor(0x24, 0x2f, 0x3d),
         QColor(0xdc, 0xe3, 0xec), QColor(0xf4, 0xf6, 0xf9), QColor(0x1f, 0x29, 0x33)},
        {QStringLiteral("Emerald"), QColor(0x1a, 0x8a, 0x5e), QColor(0x1f, 0x36, 0x2d), QColor(0xdd, 0xee, 0xe5),
         QColor(0xf3, 0xf8, 0xf5), QColor(0x1c, 0x2b, 0x24)},
        {QStringLiteral("Sunrise"), QColor(0xd9, 0x6a, 0x1c), QColor(0x3a, 0x2b, 0x24), QColor(0xf3, 0xe6, 0xdc),
         QColor(0xfb, 0xf7, 0xf3), QColor(0x33, 0x26, 0x1f)},
        {QStringLiteral("Graphite"), QColor(0x4a, 0x7b, 0xd0), QColor(0x1b, 0x1d, 0x22), QColor(0xc9, 0xcd, 0xd4),
         QColor(0xec, 0xee, 0xf1), QColor(0x20, 0x22, 0x26)},
    };
    return themes;
}

QString css(const QColor &color)
{
    // HexRgb drops alpha and gives "#rrggbb"; QColor(0x1f, 0x6f, 0xb2) becomes "#1f6fb2". Every
    // placeholder therefore receives an opaque colour.
    return color.name(QColor::HexRgb);
}

} // namespace

QStringList names()
{
    QStringList result;
    for (const Theme &theme : all())
        result << theme.name;
    return result;
}

Theme find(const QString &name)
{
    for (const Theme &theme : all())
        if (theme.name.compare(name, Qt::CaseInsensitive) == 0)
            return theme;
    // An empty or unknown name, such as "Ocean", returns the first theme instead of failing.
    return all().constFirst();
}

QString styleSheet(const Theme &theme)
{
    // The "@" placeholders are replaced as plain text below. A new placeholder added here needs
    // its own replace call, or the literal "@name" stays in the sheet.
    QString sheet = QStringLiteral(R"(
QMainWindow, QDialog { background: @window; }
#rightPane { background: @window; }
#navigationBar { background: @nav; }
#navigationBar QToolButton {
    color: @navText; background: transparent; border: none; border-left: 4px solid transparent;
    padding: 6px 10px 6px 12px; text-align: left; font-size: 15px;
}
#navigationBar QToolButton:hover { background: rgba(255,255,255,0.08); }
#navigationBar QToolButton[active="true"] { background: rgba(255,255,255,0.14); border-left: 4px solid @accentLight; color: white; font-weight: bold; }
#systemFrame { background: rgba(0,0,0,0.18); }
#systemFrame QToolButton { padding-left: 36px; font-size: 14px; }
#navigationToggle { background: @nav; color: @navText; border: none; border-left: 1px solid rgba(255,255,255,0.06); }
#navigationToggle:hover { background: @accent; color: white; }
#toolPanel QToolButton {
    color: white; background: rgba(255,255,255,0.10); border: 1px solid rgba(255,255,255,0.22);
    border-radius: 6px; padding: 4px 10px; font-size: 13px;
}
#toolPanel QToolButton:hover { background: rgba(255,255,255,0.24); }
#toolPanel QToolButton:pressed { background: rgba(0,0,0,0.15); }
QStatusBar { background: @nav; color: @navText; }
QStatusBar QLabel { color: @navText; padding: 2px 10px; border-right: 1px solid rgba(255,255,255,0.12); }
QPushButton {
    background: white; color: @text; border: 1px solid #c5ccd6; border-radius: 5px; padding: 5px 16px; min-height: 20px;
}
QPushButton:hover { border-color: @accent; }
QPushButton:default { background: @accent; color: white; border-color: @accent; }
QPushButton:default:hover { background: @accentLight; }
QPushButton:disabled { color: #9aa3ad; background: #eef0f3; }
QLineEdit, QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox, QPlainTextEdit, QTextEdit {
    background: white; color: @text; border: 1px solid #c5ccd6; border-radius: 4px; padding: 4px 6px;
    selection-background-color: @accent;
}
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus, QPlainTextEdit:focus { border-color: @accent; }
QLineEdit:read-only { background: #f0f2f5; }
QGroupBox { border: 1px solid #d3d9e0; border-radius: 6px; margin-top: 12px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: @accent; }
QTableView, QTableWidget, QTreeView, QListView {
    background: white; alternate-background-color: #f5f8fb; gridline-color: #e1e6ec; border: 1px solid #d3d9e0;
    selection-background-color: @accentSoft; selection-color: @text;
}
QHeaderView::section { background: #eef2f6; color: @text; border: none; border-right: 1px solid #dde3ea;
    border-bottom: 1px solid #d3d9e0; padding: 5px 6px; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QToolTip { background: @nav; color: white; border: none; padding: 4px 6px; }
)");
    // Longer names are replaced before their prefixes: if "@accent" ran first, "@accentLight"
    // would become "#1f6fb2Light". lighter(125) is a 25% brighter accent, and lighter(185) a pale
    // tint used for table selections.
    sheet.replace(QStringLiteral("@accentLight"), css(theme.accent.lighter(125)));
    sheet.replace(QStringLiteral("@accentSoft"), css(theme.accent.lighter(185)));
    sheet.replace(QStringLiteral("@accent"), css(theme.accent));
    sheet.replace(QStringLiteral("@navText"), css(theme.navigationText));
    // "@nav" follows "@navText" for the same prefix reason.
    sheet.replace(QStringLiteral("@nav"), css(theme.navigation));
    sheet.replace(QStringLiteral("@window"), css(theme.window));
    sheet.replace(QStringLiteral("@text"), css(theme.text));
    return sheet;
}

QFont programFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // A pixel size, not a point size, so the text height is 14 pixels whatever the point-to-pixel
    // ratio of the screen.
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void apply(QApplication &app, const QString &name)
{
    const Theme theme = find(name);
    // The style is set first because the palette below starts from the standard palette of the
    // style now in use.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(programFont());
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, theme.window);
    palette.setColor(QPalette::WindowText, theme.text);
    palette.setColor(QPalette::Text, theme.text);
    palette.setColor(QPalette::ButtonText, theme.text);
    palette.setColor(QPalette::Highlight, theme.accent);
    // Highlighted text is white for every theme and is not taken from the theme's colours.
    palette.setColor(QPalette::HighlightedText, Qt::white);
    app.setPalette(palette);
    // The sheet is set last. Its rules override the palette for the widgets it names, and the
    // palette still covers widgets the sheet does not mention.
    app.setStyleSheet(styleSheet(theme));
}

} // namespace Themes
