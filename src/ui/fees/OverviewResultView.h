#pragma once

#include <QWidget>

#include <memory>

class QTableWidget;
namespace Ui {
class OverviewResultView;
}

// The overview's result ("全园情况"): one large-print line per figure, made anew for every computation.
class OverviewResultView : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewResultView(QWidget *parent = nullptr);
    ~OverviewResultView() override;

    QTableWidget *grid() const;
    // Appends one line; totals are red.
    void addLine(const QString &text, bool red = false);

private:
    std::unique_ptr<Ui::OverviewResultView> m_ui;
};
