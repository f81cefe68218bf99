/*
 * Checks PhotoSelection, a crop frame centred in a 398 × 341 box. Each size index gives a frame of
 * the listed size around the box centre. A press inside the frame starts a drag, and moves keep
 * the centre within limits until release. The tests follow the call order press, move, release. A
 * move with no live drag returns false and leaves the centre where it was.
 */
#include "core/children/PhotoSelection.h"

#include <QTest>

namespace {
// The box every test uses; the odd height 341 puts the centre at y 170 rather than on a half.
const QSize box(398, 341);
}

class TestPhotoSelection : public QObject
{
    Q_OBJECT

private slots:
    void sizesReadHeightByWidth_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRect>("rect");
        // Centre (199, 170); halves rounded towards zero.
        QTest::newRow("160*120") << 0 << QStringLiteral("160*120") << QRect(139, 90, 120, 160);
        QTest::newRow("176*144") << 1 << QStringLiteral("176*144") << QRect(127, 82, 144, 176);
        // The label reads height by width: 300 tall, 225 wide. The expected width 224 is twice the
        // rounded half 112, so left = 199 − 112 = 87 and top = 170 − 150 = 20.
        QTest::newRow("300*225") << 2 << QStringLiteral("300*225") << QRect(87, 20, 224, 300);
        // Frames larger than the box get negative origins: 199 − 240 = −41 and 170 − 320 = −150,
        // with no clipping to the box.
        QTest::newRow("640*480") << 3 << QStringLiteral("640*480") << QRect(-41, -150, 480, 640);
        QTest::newRow("800*600") << 4 << QStringLiteral("800*600") << QRect(-101, -230, 600, 800);
    }
    void sizesReadHeightByWidth()
    {
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(QRect, rect);
        PhotoSelection selection(box);
        // Checked before setSize, so a fresh selection starts at DefaultSize whatever index the
        // row then sets.
        QCOMPARE(selection.sizeIndex(), PhotoSelection::DefaultSize);
        selection.setSize(index);
        QCOMPARE(PhotoSelection::sizes().at(index).label, label);
        // A size change keeps the box centre; only the extent around it differs.
        QCOMPARE(selection.centre(), QPoint(199, 170));
        QCOMPARE(selection.rect(), rect);
    }

    void dragsStayWithinTheLimits_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("centre");
        // 120 x 160: x within [60, 338], y within [80, 261].
        QTest::newRow("small, free move") << 0 << QPoint(199, 170) << QPoint(209, 150) << QPoint(209, 150);
        // Pressing at the centre makes the target the wanted centre, which is clamped to the lower
        // limits (60, 80), half the frame's width and height.
        QTest::newRow("small, far left and up") << 0 << QPoint(199, 170) << QPoint(-500, -500) << QPoint(60, 80);
        // The upper limits are 398 − 60 = 338 and 341 − 80 = 261.
        QTest::newRow("small, far right and down") << 0 << QPoint(199, 170) << QPoint(900, 900) << QPoint(338, 261);
        QTest::newRow("small, exactly at the half") << 0 << QPoint(199, 170) << QPoint(60, 80) << QPoint(60, 80);
        // 600 x 800 is larger than the box: at or below the half it sits at the half, above it at box - half.
        QTest::newRow("large, small move right") << 4 << QPoint(199, 170) << QPoint(200, 171) << QPoint(300, 400);
        // Both coordinates pass the halves 300 and 400, so the centre goes to 398 − 300 = 98 and
        // 341 − 400 = −59.
        QTest::newRow("large, beyond the halves") << 4 << QPoint(199, 170) << QPoint(400, 500) << QPoint(98, -59);
        // Exactly at the halves counts as at or below them, giving (300, 400) rather than (98,
        // −59).
        QTest::newRow("large, at the halves") << 4 << QPoint(199, 170) << QPoint(300, 400) << QPoint(300, 400);
    }
    void dragsStayWithinTheLimits()
    {
        QFETCH(int, index);
        QFETCH(QPoint, press);
        QFETCH(QPoint, to);
        QFETCH(QPoint, centre);
        PhotoSelection selection(box);
        selection.setSize(index);
        // The press is at the box centre, which lies inside every frame, so a drag starts for each
        // row.
        QVERIFY(selection.press(press));
        selection.move(to);
        QCOMPARE(selection.centre(), centre);
        selection.release();
        // After release a move is refused and the centre reached by the drag stays.
        QVERIFY(!selection.move(QPoint(0, 0)));
        QCOMPARE(selection.centre(), centre);
    }

    void pressingOutsideTheFrameStartsNoDrag()
    {
        PhotoSelection selection(box);
        selection.setSize(0);
        // (10, 10) lies left of and above the 120 × 160 frame, whose corner is at (139, 90).
        QVERIFY(!selection.press(QPoint(10, 10)));
        // With no drag started, move reports false and the centre is unchanged.
        QVERIFY(!selection.move(QPoint(100, 100)));
        QCOMPARE(selection.centre(), QPoint(199, 170));
        QVERIFY(selection.press(QPoint(139, 90)));             // top-left corner is inside
        // 87 + 224 = 311 is the first column right of the frame, so the right edge is exclusive
        // while the top-left corner counts as inside.
        QVERIFY(!PhotoSelection(box).press(QPoint(311, 170))); // right edge of 300*225 is outside
    }
};

QTEST_GUILESS_MAIN(TestPhotoSelection)
#include "tst_photoselection.moc"
