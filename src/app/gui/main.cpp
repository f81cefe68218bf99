// tevanu: the desktop program.
#include "core/platform/Database.h"
#include "core/shell/AppHome.h"
#include "core/shell/Schema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tevanu"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Home folder of the program."),
                                        QStringLiteral("DIR"));
    parser.addOption(homeOption);
    parser.process(app);

    const AppHome home = AppHome::resolve(parser.value(homeOption), QCoreApplication::applicationDirPath());
    home.prepare();
    Database db;
    try {
        db.open(home.databaseFile());
        Schema::migrate(db);
    } catch (const DatabaseError &error) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), error.text());
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tevanu幼儿园收费管理软件（标准版） V1.1"));
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
