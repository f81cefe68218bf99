#pragma once

#include <QString>

class QWidget;

// File and folder dialogs, behind an interface so tests can answer from a script.
class FileDialogService
{
public:
    virtual ~FileDialogService() = default;

    // The shared save dialog; `filter` as "*.xls|(*.xls)", or several "description|pattern" pairs to choose from.
    // The entry chosen the last time the same filter was offered is offered first; `chosenPattern`, when given,
    // receives the pattern of the entry the user chose ("*.xlsx"). Empty text when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &filter,
                             const QString &suggestedName = {}, QString *chosenPattern = nullptr) = 0;
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &filter) = 0;
    // The folder dialog: false and an empty text when cancelled.
    virtual bool selectFolder(QWidget *parent, const QString &caption, QString &folder) = 0;
};
