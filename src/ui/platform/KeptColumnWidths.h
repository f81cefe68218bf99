#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTableView;
class Settings;

// Column widths of a grid kept in Config.ini: one section per grid, key = the column index as decimal text.
// apply() sets the kept widths (or the defaults) after the grid's columns are laid out; a column the user
// resizes is written to its key and the file is saved shortly after the drag ends.
class KeptColumnWidths : public QObject
{
    Q_OBJECT

public:
    // `defaults` per column index; columns beyond the list default to 100.
    KeptColumnWidths(QTableView &view, Settings &settings, QString section, QList<int> defaults);
    ~KeptColumnWidths() override;

    void apply();
    // Saves a pending change at once.
    void flush();

private:
    void resized(int column, int oldWidth, int newWidth);

    QTableView &m_view;
    Settings &m_settings;
    QString m_section;
    QList<int> m_defaults;
    bool m_applying = false;
    QTimer m_save;
};
