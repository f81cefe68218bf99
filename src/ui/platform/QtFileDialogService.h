#pragma once

#include "ui/platform/FileDialogService.h"

#include <QHash>

// File and folder dialogs shown with QFileDialog.
class QtFileDialogService final : public FileDialogService
{
public:
    QString saveFile(QWidget *parent, const QString &caption, const QString &filter, const QString &suggestedName = {},
                     QString *chosenPattern = nullptr) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &filter) override;
    bool selectFolder(QWidget *parent, const QString &caption, QString &folder) override;

    // "desc|pattern|desc|pattern" (the program's filter form) as a Qt filter: "desc (pattern);;...".
    static QString toQtFilter(const QString &filter);
    // The first pattern's extension ("xls" of "*.xls"), empty when the filter has none.
    static QString defaultSuffix(const QString &filter);

private:
    // The Qt filter entry last chosen, by the filter offered; kept while the program runs.
    QHash<QString, QString> m_lastChoice;
};
