/*
 * Checks the fee rules on their own, without a database. FeeFixture builds charge items, a child
 * profile and fee settings from short texts, and FeeRules::calculateFees turns them into a
 * FeeSheet of lines. Each line has an amount text, a ticked flag and a reason. The data-driven
 * amount test pins one linked item per row; the sheet test pins grade filtering, month flags, paid
 * codes, line order, reasons and totals for a whole month. sumTicked is checked separately against
 * hand-made lines. Most expected reason strings spell out the arithmetic behind their amount, so a
 * change to a rule shows in both the number and the text.
 */
#include "FeeFixture.h"

#include "core/fees/FeeRules.h"

#include <QTest>

using namespace FeeFixture;

class TestFeeRules : public QObject
{
    Q_OBJECT

private slots:
    // One linked item charged in March, for a child of 小班 whose February figure is `a2`.
    void amount_data()
    {
        // clang-format off
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("itemAmount");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<int>("a2");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("why");

        // The grade matters for ticking: a refund of 0 on an own-grade item is left unticked,
        // while the same refund on an all-grades item stays ticked, as the two rows near the end
        // of this block show.
        const QString all = QStringLiteral("全部年级");
        const QString own = QStringLiteral("小班");
        // In these rows February gives 20 days to count from, and a2 is taken off it: a2 = 0 gives
        // 20 days present, 4 gives 16 and 17 gives 3, as the expected reasons state.
        const QString absent = QStringLiteral("K0 N1 U1 v1=5 q2=20 q3=22");
        // Days absent: meals in advance for March's 22 days, February's absences come back.
        QTest::newRow("meal in advance") << absent << "伙食费" << "12" << all << 4 << 0.0 << "264" << true
                                         << "12元/天 × 22天 = 264";
        // The refund is the daily amount times the absences, 9 × 4 = 36, and it is shown negative
        // because it lowers the total.
        QTest::newRow("meal refund") << absent << "伙食退费" << "9" << all << 4 << 0.0 << "-36" << true
                                     << "9元/天 × 缺勤4天 = 36，退 -36";
        // 16 days present is above the threshold of 5, so the whole 800 is charged with no
        // proration.
        QTest::newRow("childcare full, D 16 > T 5") << absent << "保育费" << "800" << own << 4 << 0.0 << "800" << true
                                                    << "出勤16天 > 5天，收全额 800";
        // With a2 = 17 only 3 days remain, which is not above 5, so the fee is prorated over
        // March's 22 days: 800 / 22 × 3 = 109.09, which rounds to 109.
        QTest::newRow("childcare pro rata, D 3") << absent << "保育费" << "800" << own << 17 << 0.0 << "109" << true
                                                 << "800 ÷ 22天 × 3天 ≈ 109.09 → 109";
        // Discount 9.5 means 95 percent and is applied to the unrounded prorated value: 109.09 ×
        // 0.95 = 103.64, which rounds to 104.
        QTest::newRow("pro rata with discount") << absent << "保育费" << "800" << own << 17 << 9.5 << "104" << true
                                                << "800 ÷ 22天 × 3天 × 9.5折 ≈ 103.64 → 104";
        QTest::newRow("full fee with discount") << absent << "保育费" << "800" << own << 4 << 9.5 << "760" << true
                                                << "出勤16天 > 5天，收全额 800 × 9.5折 = 760";
        // With no absences all 20 days count, which is still above the threshold, so the full fee
        // is charged.
        QTest::newRow("no absence: all of February") << absent << "保育费" << "800" << own << 0 << 0.0 << "800"
                                                     << true << "出勤20天 > 5天，收全额 800";
        QTest::newRow("refund rounds its daily amount to even first")
            << absent << "伙食退费" << "0.5" << all << 5 << 0.0 << "0" << true << "0.5元/天 × 缺勤5天，不退";
        // 1.5 × 5 = 7.5 is a half and goes away from zero to 8, giving a refund of -8.
        QTest::newRow("refund of halves") << absent << "伙食退费" << "1.5" << all << 5 << 0.0 << "-8" << true
                                          << "1.5元/天 × 缺勤5天 = 7.5 → 8，退 -8";
        // Zero absences leave nothing to refund; the grade decides whether this zero line is
        // preselected.
        QTest::newRow("own-grade refund of 0 is not ticked")
            << absent << "伙食退费" << "9" << own << 0 << 0.0 << "0" << false << "9元/天 × 缺勤0天，不退；退费为0，不勾选";
        QTest::newRow("all-grades refund of 0 is ticked") << absent << "伙食退费" << "9" << all << 0 << 0.0 << "0"
                                                          << true << "9元/天 × 缺勤0天，不退";

        // Days present: meals charged afterwards for February's days.
        const QString present = QStringLiteral("K1 N1 U1 v1=5");
        // Here the a2 figure is multiplied directly: 12 × 18 = 216, charged after the month rather
        // than in advance.
        QTest::newRow("meal afterwards") << present << "伙食费" << "12" << all << 18 << 0.0 << "216" << true
                                         << "12元/天 × 18天 = 216";
        // With these settings the refund item gets no amount at all (empty, not "0") and is not
        // preselected.
        QTest::newRow("no refund when counting days present")
            << present << "伙食退费" << "9" << all << 18 << 0.0 << "" << false << "按出勤收伙食费，不退费；不自动勾选";
        // No days present makes childcare 0, but the line is still ticked.
        QTest::newRow("no day present: childcare 0") << present << "保育费" << "800" << own << 0 << 0.0 << "0" << true
                                                     << "上月出勤0天，不收";
        // These settings charge childcare in full at the start of term even with a2 = 0; the next
        // row shows that meals come to 0 under the same start-of-term setting.
        QTest::newRow("start of term: childcare in full") << "K1 N0 U1 v1=5" << "保育费" << "800" << own << 0 << 0.0
                                                          << "800" << true << "开学收费，收全额 800";
        QTest::newRow("start of term: meals come to 0") << "K1 N0" << "伙食费" << "12" << all << 18 << 0.0 << "0"
                                                        << true << "12元/天 × 0天 = 0";
        // The refund item has no amount here yet stays ticked, unlike the "no refund when counting
        // days present" row above.
        QTest::newRow("start of term, days absent: March's days, no refund")
            << "K0 N0 q3=22" << "伙食退费" << "9" << all << 4 << 0.0 << "" << true << "开学收费，不退伙食费";
        // The per-day rule ignores the 800 item amount and uses the configured daily rate: 30 × 4
        // = 120.
        QTest::newRow("rule 3: 30 a day for 4 days") << "K1 U3 v3=15 j=30" << "保育费" << "800" << own << 4 << 0.0
                                                    << "120" << true << "30元/天 × 4天 = 120";
        // Discount 9 means 90 percent: 30 × 5 × 0.9 = 135.
        QTest::newRow("rule 3 with discount") << "K1 U3 v3=15 j=30" << "保育费" << "800" << own << 5 << 9.0 << "135"
                                              << true << "30元/天 × 5天 × 9折 = 135";
        // Rule 4 has three bands. 12 days is above 10 but not above 15, so the 50 percent share
        // applies: 800 × 0.5 = 400.
        QTest::newRow("rule 4, D 12 > values1: percentage") << "K1 U4 v1=10 v2=15 r=50" << "保育费" << "800" << own
                                                            << 12 << 0.0 << "400" << true << "800 × 50% = 400";
        // At 8 days, not above 10, the fee is prorated; these settings give 21 days to divide by:
        // 800 / 21 × 8 = 304.76, which rounds to 305.
        QTest::newRow("rule 4, D 8: pro rata") << "K1 U4 v1=10 v2=15 r=50" << "保育费" << "800" << own << 8 << 0.0
                                               << "305" << true << "800 ÷ 21天 × 8天 ≈ 304.76 → 305";
        // At 16 days, above 15, the full fee is charged.
        QTest::newRow("rule 4, D 16 > T 15: full") << "K1 U4 v1=10 v2=15 r=50" << "保育费" << "800" << own << 16
                                                   << 0.0 << "800" << true << "出勤16天 > 15天，收全额 800";
        // A percentage of 0 is read as the whole amount, 100 percent, not as nothing.
        QTest::newRow("rule 2, percentage 0 means all") << "K1 U2 v2=15" << "保育费" << "800" << own << 10 << 0.0
                                                        << "800" << true << "800 × 100% = 800";
        // Rule 5: 4 days is at or below 5, so the daily rate applies: 30 × 4 = 120.
        QTest::newRow("rule 5, D 4 ≤ values3: per day") << "K1 U5 v2=10 v3=5 j=30" << "保育费" << "800" << own << 4
                                                        << 0.0 << "120" << true << "30元/天 × 4天 = 120";
        // 8 days is above 5, so the percentage applies instead: 800 × 0.8 = 640.
        QTest::newRow("rule 5, D 8 > values3: percentage") << "K1 U5 v2=10 v3=5 r=80" << "保育费" << "800" << own
                                                           << 8 << 0.0 << "640" << true << "800 × 80% = 640";

        // Full-attendance days of 0 reached by the pro-rata rule: the full fee, said so.
        QTest::newRow("no full days: full fee") << "K1 U1 v1=5 q2=0" << "保育费" << "800" << own << 3 << 0.0 << "800"
                                                << true << "满勤天数为0，无法按天折算，收全额 800";
        // The discount still applies to the fallback full fee: 800 × 0.95 = 760.
        QTest::newRow("no full days, discounted") << "K1 U4 v1=10 v2=5 q2=0" << "保育费" << "800" << own << 3 << 9.5
                                                  << "760" << true << "满勤天数为0，无法按天折算，收全额 800 × 9.5折 = 760";

        // Exactness of whole yuan (halves away from zero) and of amounts as stored.
        QTest::newRow("12.1 a day for 5 days") << present << "伙食费" << "12.1" << all << 5 << 0.0 << "61" << true
                                               << "12.1元/天 × 5天 = 60.5 → 61";
        // 269.5 rounds up to 270 in the same way.
        QTest::newRow("12.25 a day for 22 days") << absent << "伙食费" << "12.25" << all << 4 << 0.0 << "270" << true
                                                 << "12.25元/天 × 22天 = 269.5 → 270";
        // A monthly meal item is rounded to whole yuan: 300.4 goes down to 300.
        QTest::newRow("monthly meal fee") << present << "伙食月费" << "300.4" << all << 0 << 0.0 << "300" << true
                                          << "每月 300.4 → 300";
        // Other items keep the amount as stored, decimals included, with no rounding.
        QTest::newRow("other item as stored") << present << "书本费" << "120.5" << own << 0 << 0.0 << "120.5" << true
                                              << "固定金额 120.5";
        // Unrecognised meal and childcare items both get an empty amount, but only the childcare
        // one stays ticked.
        QTest::newRow("unknown meal item: empty") << present << "伙食补助" << "50" << all << 0 << 0.0 << "" << false
                                                  << "未识别的伙食项目，不计金额；不自动勾选";
        QTest::newRow("unknown childcare item: empty") << present << "保育服务" << "50" << all << 0 << 0.0 << "" << true
                                                       << "未识别的保育项目，不计金额";
        // clang-format on
    }
    void amount()
    {
        QFETCH(QString, settings);
        QFETCH(QString, name);
        QFETCH(QString, itemAmount);
        QFETCH(QString, grade);
        QFETCH(int, a2);
        QFETCH(double, discount);
        QFETCH(QString, amount);
        QFETCH(bool, ticked);
        QFETCH(QString, why);

        // The item code "01" is the child's only linked code, so every row prices a linked item;
        // 15 March 2024 makes March the charging month.
        const QList<ChargeItem> items{item(QStringLiteral("01"), name, itemAmount, grade)};
        const FeeSheet sheet =
            FeeRules::calculateFees(items, child(QStringLiteral("小班"), QStringLiteral("01"), a2, discount),
                                    FeeFixture::settings(settings), {}, QDate(2024, 3, 15));
        // There must be exactly one line, so first() below is the item under test.
        QCOMPARE(sheet.lines.size(), 1);
        const FeeLine &line = sheet.lines.first();
        QCOMPARE(line.amount, amount);
        QCOMPARE(line.ticked, ticked);
        QCOMPARE(line.why, why);
    }

    // A month's sheet: grade filter, month flags, payments already made, links, order and totals.
    void sheet()
    {
        // Item 04 is for 大班 and the child is in 小班, so it must not appear on the sheet at all.
        const QList<ChargeItem> items{
            item(QStringLiteral("01"), QStringLiteral("伙食费"), QStringLiteral("12")),
            item(QStringLiteral("02"), QStringLiteral("伙食退费"), QStringLiteral("9")),
            item(QStringLiteral("03"), QStringLiteral("书本费"), QStringLiteral("120"), QStringLiteral("全部年级"),
                 QStringLiteral("3,9")),
            item(QStringLiteral("04"), QStringLiteral("大班保育费"), QStringLiteral("760"), QStringLiteral("大班")),
            item(QStringLiteral("05"), QStringLiteral("校服费"), QStringLiteral("180"), QStringLiteral("全部年级"),
                 QStringLiteral("9")),
            item(QStringLiteral("06"), QStringLiteral("小班保育费"), QStringLiteral("800"), QStringLiteral("小班")),
            item(QStringLiteral("07"), QStringLiteral("兴趣班"), QStringLiteral("100")),
        };
        // 书本费 is paid already; 校服费 is linked but not charged in March; 兴趣班 is not linked.
        const ChildFeeProfile c = child(QStringLiteral("小班"), QStringLiteral("01, 02,03,05,06"), 4);
        const FeeSheet sheet = FeeRules::calculateFees(items, c, settings(QStringLiteral("K0 N1 U1 v1=5 q2=20 q3=22")),
                                                       {QStringLiteral("03")}, QDate(2024, 3, 1));
        // The caption is built from the child's name and the year and month of the given date.
        QCOMPARE(sheet.caption, QStringLiteral("王小明2024年3月缴费详情"));
        QStringList shown;
        for (const FeeLine &line : sheet.lines)
            shown << line.itemText() + u'=' + line.amount + (line.ticked ? u"✓" : u"");
        // The three ticked lines come before the three unticked ones, so 06 precedes 03 and 05.
        // The blank after the comma in the linked codes still lets 02 match.
        QCOMPARE(shown, (QStringList{u"01|伙食费=264✓"_qs, u"02|伙食退费=-36✓"_qs, u"06|小班保育费=800✓"_qs,
                                     u"03|书本费=120"_qs, u"05|校服费=180"_qs, u"07|兴趣班=100"_qs}));
        QCOMPARE(sheet.lines.at(3).why, QStringLiteral("固定金额 120；本月已缴"));
        QCOMPARE(sheet.lines.at(4).why, QStringLiteral("固定金额 180；本月不收"));
        QCOMPARE(sheet.lines.at(5).why, QStringLiteral("固定金额 100；未关联该幼儿"));
        // Due counts only ticked lines: 264 − 36 + 800 = 1028. Reduction is the size of the
        // negative line, 36.
        QCOMPARE(sheet.totals.due.toString(), QStringLiteral("1028"));
        QCOMPARE(sheet.totals.reduction.toString(), QStringLiteral("36"));
    }

    void linkedCodesIgnoreCase()
    {
        // Item code "ab" against linked code "AB": matching ignores case, so the line is ticked as
        // linked.
        const QList<ChargeItem> items{item(QStringLiteral("ab"), QStringLiteral("书本费"), QStringLiteral("10"))};
        const FeeSheet sheet = FeeRules::calculateFees(items, child(QStringLiteral("小班"), QStringLiteral("AB"), 0),
                                                       defaults(), {}, QDate(2024, 3, 1));
        QVERIFY(sheet.lines.first().ticked);
    }

    void noItems()
    {
        // An empty item list sets the noItems flag rather than giving a sheet of zero-valued
        // lines.
        const FeeSheet sheet =
            FeeRules::calculateFees({}, child(QStringLiteral("小班"), {}, 0), defaults(), {}, QDate(2024, 3, 1));
        QVERIFY(sheet.noItems);
        QVERIFY(sheet.lines.isEmpty());
    }

    void sumTicked_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("amounts"); // "!" first: unticked
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("reduction");
        // Due is the net sum, including the negative refund; reduction reports that refund as a
        // positive 36.
        QTest::newRow("meal, refund, childcare") << QStringList{"264", "-36", "800"} << "1028" << "36";
        // The unticked 500 is skipped, and blank, whitespace and non-numeric amounts add nothing
        // instead of failing.
        QTest::newRow("unticked, blank and text count nothing") << QStringList{"264", "!500", " ", "", "abc"} << "264"
                                                                << "0";
        // Decimals are summed exactly: 120.5 − 0.25 = 120.25, with reduction 0.25.
        QTest::newRow("decimals kept") << QStringList{"120.5", "-0.25"} << "120.25" << "0.25";
        // clang-format on
    }
    void sumTicked()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QString, due);
        QFETCH(QString, reduction);
        QList<FeeLine> lines;
        for (const QString &amount : amounts) {
            FeeLine line;
            // A leading "!" unticks the line and is stripped, so the stored amount text itself
            // stays well formed.
            line.ticked = !amount.startsWith(u'!');
            line.amount = line.ticked ? amount : amount.mid(1);
            lines.append(line);
        }
        const FeeTotals totals = FeeRules::sumTicked(lines);
        QCOMPARE(totals.due.toString(), due);
        QCOMPARE(totals.reduction.toString(), reduction);
    }
};

QTEST_GUILESS_MAIN(TestFeeRules)
#include "tst_feerules.moc"
