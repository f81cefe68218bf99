#pragma once

#include <QString>

class QWidget;

// What the main window offers the windows docked in it and the windows they open.
class ShellServices
{
public:
    virtual ~ShellServices() = default;

    // Writes `text` into status panel `index` (0..4; panel 3 takes short notices).
    virtual void setStatusText(const QString &text, int index) = 0;
    // The birthday notice (the child register runs it again after adding a child).
    virtual void showBirthdayNotice() = 0;
    // Docks the window registered as `name` into the right-hand pane (created once, shown again);
    // nothing when that window is not installed.
    virtual QWidget *dock(const QString &name) = 0;
    // Opens navigation entry `index` as if clicked: permission test, highlight, then its window.
    virtual void openEntry(int index) = 0;
    // The right-hand pane every docked window lives in.
    virtual QWidget *rightPane() const = 0;
};
