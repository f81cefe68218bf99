#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QWidget;
class ShellServices;

// The windows the main window can open, by window class name ("FeeCollectionWindow", "SettingsWindow", …).
// Each subsystem registers its windows here at start-up, so the main window needs no edit when one arrives.
class WindowRegistry
{
public:
    // A window docked into the right-hand pane: created once on first use, shown again afterwards.
    struct Docked
    {
        std::function<QWidget *(ShellServices &shell, QWidget *pane)> create;
        std::function<void(QWidget *window)> shownAgain; // optional refresh when shown again
    };
    // A window run by its own code (modal editors, the upgrade window); `parent` is the main window.
    using Runner = std::function<void(ShellServices &shell, QWidget *parent)>;

    void addDocked(const QString &name, std::function<QWidget *(ShellServices &shell, QWidget *pane)> create,
                   std::function<void(QWidget *window)> shownAgain = {})
    {
        m_docked.insert(name, Docked{std::move(create), std::move(shownAgain)});
    }
    void addRunner(const QString &name, Runner run) { m_runners.insert(name, std::move(run)); }

    const Docked *docked(const QString &name) const
    {
        const auto it = m_docked.constFind(name);
        return it == m_docked.cend() ? nullptr : &*it;
    }
    const Runner *runner(const QString &name) const
    {
        const auto it = m_runners.constFind(name);
        return it == m_runners.cend() ? nullptr : &*it;
    }
    bool has(const QString &name) const { return m_docked.contains(name) || m_runners.contains(name); }

private:
    QHash<QString, Docked> m_docked;
    QHash<QString, Runner> m_runners;
};
