#include "ui/platform/QtFileDialogService.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {

QString bare(QString pattern)
{
    pattern.remove(u'(').remove(u')');
    return pattern.trimmed();
}

} // namespace

QString QtFileDialogService::toQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = bare(parts.at(i + 1)).replace(u';', u' ');
        QString description = bare(parts.at(i));
        result << description + QStringLiteral(" (") + pattern + u')';
    }
    if (result.isEmpty() && !filter.isEmpty())
        result << filter;
    return result.join(QStringLiteral(";;"));
}

QString QtFileDialogService::defaultSuffix(const QString &filter)
{
    static const QRegularExpression extension(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = extension.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString QtFileDialogService::saveFile(QWidget *parent, const QString &caption, const QString &filter,
                                      const QString &suggestedName)
{
    QFileDialog dialog(parent, caption, suggestedName, toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtFileDialogService::openFile(QWidget *parent, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), toQtFilter(filter));
}

bool QtFileDialogService::selectFolder(QWidget *parent, const QString &caption, QString &folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder);
    if (chosen.isEmpty()) {
        folder.clear();
        return false;
    }
    folder = chosen;
    return true;
}
