/*
 * Stands in for the file dialogs in tests: each call is appended to m_dialogs and then answered
 * with the next path from the script that scriptPath fills.
 */
#include "RecordingFileDialogService.h"

#include <QFileInfo>

// Uses the script front to back; once it is used up, every further dialog gets an empty path.
QString RecordingFileDialogService::next()
{
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}

QString RecordingFileDialogService::saveFile(QWidget *, const QString &caption, const QString &filter, const QString &,
                                             QString *chosenPattern)
{
    m_dialogs.append({RecordedDialog::Kind::Save, caption, filter});
    const QString path = next();
    if (chosenPattern) {
        // The filter is read as alternating description|pattern pairs, so patterns sit at odd
        // indexes. For "Excel|*.xlsx|Text|*.txt" and a.TXT, own is "*.TXT" and matches "*.txt"
        // case-insensitively. With no match, index 1 gives the first pattern, or empty text when
        // there is none.
        const QStringList parts = filter.split(u'|');
        const QString own = QStringLiteral("*.") + QFileInfo(path).suffix();
        *chosenPattern = parts.value(1);
        for (qsizetype i = 1; i < parts.size(); i += 2) {
            if (parts.at(i).compare(own, Qt::CaseInsensitive) == 0)
                *chosenPattern = parts.at(i);
        }
    }
    return path;
}

QString RecordingFileDialogService::openFile(QWidget *, const QString &caption, const QString &filter)
{
    m_dialogs.append({RecordedDialog::Kind::Open, caption, filter});
    return next();
}

bool RecordingFileDialogService::selectFolder(QWidget *, const QString &caption, QString &folder)
{
    m_dialogs.append({RecordedDialog::Kind::Folder, caption, {}});
    // folder is overwritten even on a cancelled dialog, so it comes back empty.
    folder = next();
    return !folder.isEmpty();
}
