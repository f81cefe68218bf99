#include "RecordingFileDialogService.h"

QString RecordingFileDialogService::next()
{
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}

QString RecordingFileDialogService::saveFile(QWidget *, const QString &caption, const QString &filter, const QString &)
{
    m_dialogs.append({RecordedDialog::Kind::Save, caption, filter});
    return next();
}

QString RecordingFileDialogService::openFile(QWidget *, const QString &caption, const QString &filter)
{
    m_dialogs.append({RecordedDialog::Kind::Open, caption, filter});
    return next();
}

bool RecordingFileDialogService::selectFolder(QWidget *, const QString &caption, QString &folder)
{
    m_dialogs.append({RecordedDialog::Kind::Folder, caption, {}});
    folder = next();
    return !folder.isEmpty();
}
