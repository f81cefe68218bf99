/*
 * Implements the file dialogs with QFileDialog, translating the program's "description|pattern"
 * filters into Qt's "description (pattern);;..." form. saveFile remembers, per filter string, the
 * Qt entry last chosen, offers it first next time and keeps the default suffix in step with the
 * selected entry.
 */
#include "ui/platform/QtFileDialogService.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {

QString bare(QString pattern)
{
    // "(*.xls)" becomes "*.xls", so patterns written with or without parentheses give the same Qt
    // entry.
    pattern.remove(u'(').remove(u')');
    return pattern.trimmed();
}

} // namespace

QString QtFileDialogService::toQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    // Pairs are read two at a time and a trailing unpaired element is dropped;
    // "Excel|*.xlsx|Old|*.xls" gives "Excel (*.xlsx);;Old (*.xls)", and ';' between patterns
    // becomes Qt's space separator.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = bare(parts.at(i + 1)).replace(u';', u' ');
        QString description = bare(parts.at(i));
        result << description + QStringLiteral(" (") + pattern + u')';
    }
    // Text without any '|' pair is passed through unchanged as a single Qt filter.
    if (result.isEmpty() && !filter.isEmpty())
        result << filter;
    return result.join(QStringLiteral(";;"));
}

QString QtFileDialogService::defaultSuffix(const QString &filter)
{
    // Only the first "*.word" match counts, so a filter with several entries yields its first
    // entry's extension.
    static const QRegularExpression extension(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = extension.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString QtFileDialogService::saveFile(QWidget *parent, const QString &caption, const QString &filter,
                                      const QString &suggestedName, QString *chosenPattern)
{
    QFileDialog dialog(parent, caption, suggestedName, toQtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets the one of the entry chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &chosen) { dialog.setDefaultSuffix(defaultSuffix(chosen)); });
    // The key is the program's filter text, while the stored value is the Qt entry, which is what
    // selectNameFilter needs.
    const QString last = m_lastChoice.value(filter);
    if (!last.isEmpty())
        dialog.selectNameFilter(last);
    // Until the user switches entries, the remembered entry or else the first pattern of the
    // filter supplies the suffix.
    dialog.setDefaultSuffix(defaultSuffix(last.isEmpty() ? filter : last));
    // A cancel records nothing, so the remembered choice changes only on an accepted save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_lastChoice.insert(filter, dialog.selectedNameFilter());
    if (chosenPattern) {
        // The pattern is the first "*.ext" in the chosen Qt entry, and it is empty if that entry
        // has none.
        static const QRegularExpression pattern(QStringLiteral("\\*\\.\\w+"));
        *chosenPattern = pattern.match(dialog.selectedNameFilter()).captured();
    }
    return dialog.selectedFiles().constFirst();
}

QString QtFileDialogService::openFile(QWidget *parent, const QString &caption, const QString &filter)
{
    // No start folder is passed, so QFileDialog picks its own.
    return QFileDialog::getOpenFileName(parent, caption, QString(), toQtFilter(filter));
}

bool QtFileDialogService::selectFolder(QWidget *parent, const QString &caption, QString &folder)
{
    // `folder` is both the start folder and the result; on cancel it is cleared so callers cannot
    // mistake the old value for a choice.
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder);
    if (chosen.isEmpty()) {
        folder.clear();
        return false;
    }
    folder = chosen;
    return true;
}
