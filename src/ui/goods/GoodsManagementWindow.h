#pragma once

#include "core/goods/GoodsCatalogue.h"
#include "ui/goods/GoodsServices.h"

#include <QWidget>

#include <memory>

namespace Ui {
class GoodsManagementWindow;
}
class QTableWidget;
class GoodsIssueForm;

// The goods management window ("物品管理"): the goods list with its category filter and keyword search, and
// the hub of the goods subsystem (editors, registration, issue in the bottom panel, queries, statistics).
// Docked in the main window.
class GoodsManagementWindow : public QWidget
{
    Q_OBJECT

public:
    explicit GoodsManagementWindow(GoodsServices services, QWidget *parent = nullptr);
    ~GoodsManagementWindow() override;

    // Fills the grid with `goods`; they are also what "打印列表" prints.
    void showGoods(const QList<GoodsItem> &goods);
    // Fills the category drop-down: "所有", then one "code-name" item per category; selects "所有".
    void fillCategoryBox();
    // The goods search with the chosen category and the keyword ("查找", "刷新列表").
    void search();
    // Every goods item, dearest first, and the categories again (on showing the window).
    void reload();

    void addGoods();
    void editGoods();
    void deleteGoods();
    void printList();
    void exportList();
    void openCategories();
    void openRegistration();
    void openIssue();
    void openRegistrationQuery();
    void openIssueQuery();
    void openStatistics();
    // Hands the current goods row to the issue list (while the issue panel is shown).
    void addCurrentToIssue();

    QTableWidget *grid() const;
    GoodsIssueForm *issueForm() const { return m_issue; }
    bool isIssuePanelShown() const;
    const QList<GoodsItem> &shownGoods() const { return m_goods; }

    // The category code of the drop-down: the first four characters of the chosen item; empty for "所有".
    static QString categoryCode(const QString &itemText);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void categoryChosen(int index);
    int currentRow() const;
    void selectCode(const QString &code);
    void issueFinished(bool issued);

    GoodsServices m_services;
    GoodsCatalogue m_catalogue;
    std::unique_ptr<Ui::GoodsManagementWindow> m_ui;
    QList<GoodsItem> m_goods;
    GoodsIssueForm *m_issue = nullptr;
};
