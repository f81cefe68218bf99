#pragma once

#include "core/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

class Database;

// Purchased, consumed and stocked quantities with their costs at the current purchase price.
struct GoodsFigures
{
    qint64 bought = 0;
    Money boughtCost;
    qint64 used = 0;
    Money usedCost;
    qint64 stock = 0;
    Money stockCost;

    GoodsFigures &operator+=(const GoodsFigures &other);
};

struct GoodsStatisticsLine
{
    QString name;
    GoodsFigures figures;
};

struct GoodsStatisticsCategory
{
    QString name;
    QList<GoodsStatisticsLine> goods;
};

struct GoodsStatisticsResult
{
    QList<GoodsStatisticsCategory> categories;
    GoodsFigures total; // over every line of every category
};

// The statistics by category: per goods item the quantities registered and issued from the start of day
// `from` to the end of day `to` (both included), its current stock, and each times its current purchase
// price, exactly.
class GoodsStatistics
{
public:
    explicit GoodsStatistics(Database &db);

    GoodsStatisticsResult compute(QDate from, QDate to);

private:
    Database &m_db;
};
