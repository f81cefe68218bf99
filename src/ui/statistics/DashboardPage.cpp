/*
 * Builds a one-page overview from a DashboardFigures value: a title, a row of six figure tiles and
 * three rows of chart panels, each chart replaced by a short note when there is nothing to draw.
 * setFigures clears and rebuilds the whole page, so it can be called again with new figures.
 * printedReport and image both go through paperPage, which lays out a fresh page off screen at a
 * fixed paper size, and then draw it into a report item or an image. The charts are QtCharts bar
 * series; Money amounts are turned into yuan doubles for them by yuan.
 */
#include "ui/statistics/DashboardPage.h"

#include "ui/shell/Themes.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <memory>

namespace {

// The page as printed and exported: portrait A4 proportions, wide enough for a bar per class.
const QSize paperPixels(1000, 1414);
// In millimetres; paperMargin is in millimetres too and is taken from every side in printedReport.
const QSizeF paperMillimetres(210, 297);
const double paperMargin = 8;

// Sets take these in turn in barChart; a seventh set starts again at the first colour.
const QColor barColours[] = {QColor(0x3b, 0x82, 0xc4), QColor(0xe0, 0x8a, 0x2c), QColor(0x4c, 0xa8, 0x6a),
                             QColor(0x9b, 0x5f, 0xc0), QColor(0xd0, 0x4f, 0x4f), QColor(0x6f, 0x7f, 0x8f)};

// `font` made `delta` pixels larger (whether it was given in points or pixels), bold when asked.
QFont resized(const QFont &font, int delta, bool bold = false)
{
    QFont result = font;
    // QFontInfo gives the pixel size actually used even for a point-sized font; floor of 9 px, so
    // 12 px with -2 gives 10 and 10 px gives 9.
    result.setPixelSize(std::max(9, QFontInfo(font).pixelSize() + delta));
    // A bold source font stays bold even when bold is not asked.
    result.setBold(bold || font.bold());
    return result;
}

double yuan(Money amount)
{
    // Money counts integer units of 1/Scale yuan; the chart axes need plain doubles.
    return double(amount.units()) / double(Money::Scale);
}

// A bar chart over `categories`, values from 0 up; the series' sets already filled.
QChartView *barChart(QAbstractBarSeries *series, const QStringList &categories, double highest, const QFont &font,
                     const QString &valueFormat, bool legend)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->addSeries(series);
    const QFont small = resized(font, -2);
    auto *categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    categoryAxis->setLabelsFont(small);
    // More than 12 categories are turned upright so their labels do not overlap.
    if (categories.size() > 12)
        categoryAxis->setLabelsAngle(-90);
    auto *valueAxis = new QValueAxis;
    valueAxis->setLabelsFont(small);
    valueAxis->setLabelFormat(valueFormat);
    // 12% headroom keeps the labels above the bars inside the chart (highest 500 gives 560 before
    // nice rounding); with nothing above zero the range is 0 to 1, since a 0 to 0 axis has no
    // height.
    valueAxis->setRange(0, highest > 0 ? highest * 1.12 : 1);
    valueAxis->applyNiceNumbers();
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    // The series must already be in the chart (addSeries above) and the axes added to it before
    // attachAxis can bind them.
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
    chart->legend()->setVisible(legend);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(font);
    int colour = 0;
    for (QBarSet *set : series->barSets()) {
        set->setColor(barColours[colour++ % std::size(barColours)]);
        set->setBorderColor(Qt::transparent);
        set->setLabelFont(small);
        set->setLabelColor(QColor(0x33, 0x33, 0x33));
    }
    auto *view = new QChartView(chart); // the view owns the chart
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(230);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

// One bar per name, its value written above it.
QChartView *namedBars(const QList<DashboardFigures::Named> &values, const QString &setName, const QFont &font,
                      const QString &valueFormat)
{
    auto *set = new QBarSet(setName);
    QStringList names;
    double highest = 0;
    for (const DashboardFigures::Named &value : values) {
        names << value.name;
        *set << yuan(value.amount);
        highest = std::max(highest, yuan(value.amount));
    }
    auto *series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    // Labels show the value with up to 12 significant digits instead of the default 6, so large
    // amounts are not rounded.
    series->setLabelsPrecision(12);
    // One set only, so no legend.
    return barChart(series, names, highest, font, valueFormat, false);
}

} // namespace

DashboardPage::DashboardPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("dashboardTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_tiles = new QGridLayout;
    m_tiles->setSpacing(8);
    layout->addLayout(m_tiles);
    m_panels = new QGridLayout;
    m_panels->setSpacing(8);
    layout->addLayout(m_panels, 1);
}

void DashboardPage::clearPanels()
{
    // takeAt(0) until it returns null empties each layout; deleting each widget removes the tile
    // or panel frame with everything in it.
    for (QGridLayout *grid : {m_tiles, m_panels}) {
        while (QLayoutItem *item = grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
}

void DashboardPage::addTile(int column, const QString &name, const QString &caption, const QString &value,
                            const QString &note)
{
    auto *tile = new QFrame(this);
    tile->setObjectName(name + QStringLiteral("Tile"));
    tile->setFrameShape(QFrame::StyledPanel);
    // The id selector on the frame's own name keeps the background and border off the child
    // labels.
    tile->setStyleSheet(QStringLiteral("#%1 { background: #f4f7fb; border: 1px solid #c9d4e2; border-radius: 4px; }")
                            .arg(tile->objectName()));
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    auto *captionLabel = new QLabel(caption, tile);
    captionLabel->setStyleSheet(QStringLiteral("color: #55606e;"));
    auto *valueLabel = new QLabel(value, tile);
    // Value, note and frame get distinct object names (name, name + "Note", name + "Tile"), so
    // each part can be found by name.
    valueLabel->setObjectName(name);
    valueLabel->setFont(resized(font(), 6, true));
    layout->addWidget(captionLabel);
    layout->addWidget(valueLabel);
    auto *noteLabel = new QLabel(note, tile);
    noteLabel->setObjectName(name + QStringLiteral("Note"));
    noteLabel->setStyleSheet(QStringLiteral("color: #55606e;"));
    noteLabel->setWordWrap(true);
    layout->addWidget(noteLabel);
    m_tiles->addWidget(tile, 0, column);
}

// A placeholder shown in a panel in place of a chart; the minimum height keeps an empty panel from
// collapsing.
QLabel *DashboardPage::note(const QString &name, const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(name + QStringLiteral("Note"));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(120);
    label->setStyleSheet(QStringLiteral("color: #55606e; background: white;"));
    return label;
}

void DashboardPage::addPanel(int row, int column, int span, const QString &name, const QString &caption,
                             QWidget *content)
{
    auto *panel = new QFrame(this);
    panel->setObjectName(name + QStringLiteral("Panel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    auto *heading = new QLabel(caption, panel);
    heading->setFont(resized(font(), 0, true));
    layout->addWidget(heading);
    // Reparenting moves the chart or note into the panel frame, so clearPanels deletes it with the
    // frame; notes keep their own "Note" name.
    content->setParent(panel);
    if (content->objectName().isEmpty())
        content->setObjectName(name + QStringLiteral("Chart"));
    layout->addWidget(content, 1);
    m_panels->addWidget(panel, row, column, 1, span);
}

void DashboardPage::setFigures(const DashboardFigures &f)
{
    clearPanels();
    // Set on each call rather than in the constructor, so the title follows the page font, which
    // paperPage sets before calling this.
    m_title->setFont(resized(font(), 8, true));
    m_title->setText(QStringLiteral("园务概览 ") + f.monthText());

    addTile(0, QStringLiteral("children"), QStringLiteral("在园幼儿"),
            QString::number(f.children) + QStringLiteral(" 名"));
    addTile(1, QStringLiteral("due"), QStringLiteral("本月应收"), f.due + QStringLiteral(" 元"), f.dueError);
    addTile(2, QStringLiteral("received"), QStringLiteral("本月已收"), f.received.toString() + QStringLiteral(" 元"),
            f.received.isZero() && f.paidChildren == 0 ? QStringLiteral("本月尚无收费记录") : QString());
    // Children still unpaid are those owing less those who have paid.
    addTile(3, QStringLiteral("owed"), QStringLiteral("尚未缴费"), QString::number(f.owed) + QStringLiteral(" 元"),
            QStringLiteral("未缴费 %1 人").arg(f.owingChildren - f.paidChildren));
    addTile(4, QStringLiteral("collectionRate"), QStringLiteral("收缴率（已收÷应收）"),
            f.collectionRate + QStringLiteral("%"),
            QStringLiteral("已缴 %1 人 / 应缴 %2 人（%3%）")
                .arg(f.paidChildren)
                .arg(f.owingChildren)
                .arg(f.paidChildrenRate));
    addTile(5, QStringLiteral("deposits"), QStringLiteral("在园押金"),
            f.depositsHeld.toString() + QStringLiteral(" 元"), QStringLiteral("%1 笔").arg(f.depositsHeldCount));

    const QFont chartFont = font();
    addPanel(0, 0, 1, QStringLiteral("owed"), QStringLiteral("各年级未缴费金额（元）"),
             f.hasOwed() ? static_cast<QWidget *>(
                               namedBars(f.owedByGrade, QStringLiteral("未缴费"), chartFont, QStringLiteral("%.0f")))
                         : note(QStringLiteral("owed"), QStringLiteral("本月没有未缴费的幼儿。")));

    QWidget *goods = nullptr;
    // No categories at all, categories but no purchases this month, or a chart, each with its own
    // note.
    if (f.goodsByCategory.isEmpty())
        goods = note(QStringLiteral("goods"), QStringLiteral("还没有登记物品。"));
    else if (!f.hasGoodsPurchases())
        goods = note(QStringLiteral("goods"), QStringLiteral("本月没有采购物品。"));
    else
        goods = namedBars(f.goodsByCategory, QStringLiteral("采购成本"), chartFont, QStringLiteral("%.0f"));
    addPanel(0, 1, 1, QStringLiteral("goods"), QStringLiteral("本月物品采购（按类别，元）"), goods);

    QWidget *takings = nullptr;
    if (!f.hasTakings()) {
        takings = note(QStringLiteral("takings"), QStringLiteral("%1年尚无收费记录。").arg(f.month.year()));
    } else {
        auto *series = new QStackedBarSeries;
        QStringList months;
        QList<double> totals;
        // Monthly totals are summed apart from the stacked sets, so the axis tops out at the
        // tallest stack: 300 by one method plus 200 by another gives a 500 bar.
        for (const MonthTakings &taken : f.takingsByMonth) {
            months << QStringLiteral("%1月").arg(taken.month);
            totals << yuan(taken.amount);
        }
        for (const QString &method : f.methods()) {
            // An empty payment method is shown as "未注明".
            auto *set = new QBarSet(method.isEmpty() ? QStringLiteral("未注明") : method);
            for (const MonthTakings &taken : f.takingsByMonth) {
                // Each set holds one value per month in takingsByMonth order; a method absent in a
                // month gives 0 so the stacks stay aligned.
                const auto found = std::find_if(taken.byMethod.cbegin(), taken.byMethod.cend(),
                                                [&method](const auto &pair) { return pair.first == method; });
                *set << (found == taken.byMethod.cend() ? 0.0 : yuan(found->second));
            }
            series->append(set);
        }
        takings = barChart(series, months, *std::max_element(totals.cbegin(), totals.cend()), chartFont,
                           QStringLiteral("%.0f"), true);
    }
    addPanel(1, 0, 2, QStringLiteral("takings"), QStringLiteral("%1年各月收费（按付款方式，元）").arg(f.month.year()),
             takings);

    QWidget *attendance = nullptr;
    if (!f.hasAttendance()) {
        attendance = note(QStringLiteral("attendance"), f.attendance.isEmpty() ? QStringLiteral("没有在园幼儿。")
                                                                               : QStringLiteral("本月尚未录入出勤。"));
    } else {
        QList<DashboardFigures::Named> rates;
        const QStringList labels = f.attendanceClassLabels();
        for (qsizetype i = 0; i < f.attendance.size(); ++i)
            rates.append({labels.at(i), Money::parse(f.attendance.at(i).rate).value_or(Money())});
        auto *view = namedBars(rates, QStringLiteral("出勤率"), chartFont, QStringLiteral("%.0f%%"));
        // The only vertical axis is the one barChart added; a fixed 0 to 100 range replaces its
        // highest-value range.
        auto *percentAxis = static_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).constFirst());
        percentAxis->setRange(0, 100);
        percentAxis->setTickCount(6);
        // More than 12 classes already turn the category labels upright; the value labels above
        // the bars are dropped as well.
        if (rates.size() > 12)
            static_cast<QBarSeries *>(view->chart()->series().constFirst())->setLabelsVisible(false);
        attendance = view;
    }
    addPanel(2, 0, 2, QStringLiteral("attendance"),
             QStringLiteral("各班出勤率（%，满勤 %1 天）").arg(f.fullAttendanceDays), attendance);
    // All three panel rows share the height equally.
    m_panels->setRowStretch(0, 1);
    m_panels->setRowStretch(1, 1);
    m_panels->setRowStretch(2, 1);
}

namespace {

// A page laid out off screen at the paper's size in the program's font, white behind.
std::unique_ptr<DashboardPage> paperPage(const DashboardFigures &figures)
{
    auto page = std::make_unique<DashboardPage>();
    // Lets show() polish and lay out the page without a window appearing.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->setFont(Themes::programFont());
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    page->setFigures(figures);
    page->resize(paperPixels);
    page->show();
    // Charts lay themselves out on posted events.
    QCoreApplication::processEvents();
    // A second pass delivers events posted during the first, so the charts are laid out before the
    // page is drawn.
    QCoreApplication::sendPostedEvents();
    return page;
}

} // namespace

PreparedReport DashboardPage::printedReport(const DashboardFigures &figures)
{
    // The page lives as long as any copy of the report: printing and the preview draw it again at their resolution.
    std::shared_ptr<DashboardPage> page = paperPage(figures);
    PreparedItem item;
    item.kind = PreparedItem::Kind::Drawing;
    item.name = QStringLiteral("dashboard");
    // Millimetres inside the margins: 194 by 281 on the 210 by 297 page.
    item.rect = QRectF(QPointF(paperMargin, paperMargin), paperMillimetres - QSizeF(2 * paperMargin, 2 * paperMargin));
    // The pixel size the drawing is made in (1000 by 1414), as opposed to the millimetre rect it
    // fills.
    item.canvas = page->size();
    item.draw = [page](QPainter &painter) {
        page->render(&painter);
        // A chart view painted as a widget loses its clipped items (legend, bar labels) on PDF and printer
        // engines; its scene painted straight onto the page keeps them.
        for (QChartView *view : page->findChildren<QChartView *>()) {
            // The view's place in page coordinates; filling white first covers the chart the
            // widget render already painted.
            const QRectF target(view->mapTo(page.get(), QPoint()), view->size());
            painter.fillRect(target, Qt::white);
            view->scene()->render(&painter, target, view->sceneRect());
        }
    };
    PreparedReport report;
    report.pageSize = paperMillimetres;
    report.pages.append(PreparedPage{{item}});
    return report;
}

QImage DashboardPage::image(const DashboardFigures &figures)
{
    const std::unique_ptr<DashboardPage> page = paperPage(figures);
    // Twice the pixels (2000 by 2828) while the page still paints at its logical 1000 by 1414.
    const qreal ratio = 2; // sharp when printed or zoomed
    QImage image(page->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    page->render(&painter);
    return image;
}
