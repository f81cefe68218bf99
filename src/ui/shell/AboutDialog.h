#pragma once

#include <QDialog>

#include <functional>

// The about window ("关于").
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // `upgrade` opens the upgrade window; the about window closes afterwards.
    AboutDialog(const QString &programTitle, const QString &kindergartenName, const QString &logoFile,
                std::function<void()> upgrade, QWidget *parent = nullptr);
};
