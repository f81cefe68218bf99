#pragma once

#include "ui/platform/FileDialogService.h"

#include <QList>

// One dialog as the program asked for it.
struct RecordedDialog
{
    enum class Kind { Save, Open, Folder };
    Kind kind;
    QString caption;
    QString filter;
};

// Records every dialog and answers from a script: each dialog takes the next scripted path,
// an empty text (or an empty script) meaning "cancelled".
class RecordingFileDialogService final : public FileDialogService
{
public:
    // The chosen pattern is the one of the scripted file's extension, else the filter's first.
    QString saveFile(QWidget *parent, const QString &caption, const QString &filter, const QString &suggestedName = {},
                     QString *chosenPattern = nullptr) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &filter) override;
    bool selectFolder(QWidget *parent, const QString &caption, QString &folder) override;

    void scriptPath(const QString &path) { m_paths.append(path); }
    const QList<RecordedDialog> &dialogs() const { return m_dialogs; }

private:
    QString next();

    QList<RecordedDialog> m_dialogs;
    QList<QString> m_paths;
};
