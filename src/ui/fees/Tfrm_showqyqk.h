#pragma once

#include <QWidget>

#include <memory>

class QTableWidget;
namespace Ui {
class Tfrm_showqyqk;
}

// The overview's result ("全园情况"): one large-print line per figure, made anew for every computation.
class Tfrm_showqyqk : public QWidget
{
    Q_OBJECT

public:
    explicit Tfrm_showqyqk(QWidget *parent = nullptr);
    ~Tfrm_showqyqk() override;

    QTableWidget *grid() const;
    // Appends one line; totals are red.
    void addLine(const QString &text, bool red = false);

private:
    std::unique_ptr<Ui::Tfrm_showqyqk> m_ui;
};
