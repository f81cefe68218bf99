#include "ui/platform/KeptColumnWidths.h"

#include "core/shell/Settings.h"

#include <QHeaderView>
#include <QTableView>

KeptColumnWidths::KeptColumnWidths(QTableView &view, Settings &settings, QString section, QList<int> defaults)
    : QObject(&view)
    , m_view(view)
    , m_settings(settings)
    , m_section(std::move(section))
    , m_defaults(std::move(defaults))
{
    // A drag resizes a column many times a second; the file is written once it stops.
    m_save.setSingleShot(true);
    m_save.setInterval(500);
    connect(&m_save, &QTimer::timeout, this, &KeptColumnWidths::flush);
    connect(view.horizontalHeader(), &QHeaderView::sectionResized, this, &KeptColumnWidths::resized);
}

KeptColumnWidths::~KeptColumnWidths()
{
    flush();
}

void KeptColumnWidths::apply()
{
    m_applying = true;
    const int columns = m_view.model() ? m_view.model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        m_view.setColumnWidth(column, m_settings.gridColumnWidth(m_section, column, m_defaults.value(column, 100)));
    m_applying = false;
}

void KeptColumnWidths::flush()
{
    if (!m_save.isActive())
        return;
    m_save.stop();
    m_settings.save();
}

void KeptColumnWidths::resized(int column, int, int newWidth)
{
    // Widths set by the program (apply, a grid being rebuilt or hidden) are not the user's choice.
    if (m_applying || newWidth <= 0 || !m_view.isVisible())
        return;
    m_settings.setGridColumnWidth(m_section, column, newWidth);
    m_save.start();
}
