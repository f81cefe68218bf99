/*
 * Shows a one-column grid headed 全园情况. Callers fill it line by line through addLine or work on it
 * directly through grid(). Each line is appended as a new row, in dark red when asked.
 */
#include "ui/fees/Tfrm_showqyqk.h"

#include "ui_Tfrm_showqyqk.h"

Tfrm_showqyqk::Tfrm_showqyqk(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::Tfrm_showqyqk>())
{
    m_ui->setupUi(this);
    m_ui->grid->setColumnCount(1);
    m_ui->grid->setHorizontalHeaderLabels({QStringLiteral("全园情况")});
}

Tfrm_showqyqk::~Tfrm_showqyqk() = default;

QTableWidget *Tfrm_showqyqk::grid() const
{
    return m_ui->grid;
}

void Tfrm_showqyqk::addLine(const QString &text, bool red)
{
    QTableWidget &grid = *m_ui->grid;
    const int row = grid.rowCount();
    grid.setRowCount(row + 1);
    auto *item = new QTableWidgetItem(text);
    if (red)
        item->setForeground(QColor(0xd0, 0, 0));
    grid.setItem(row, 0, item);
}
