/*
 * Exercises TGanttChart in a shown, active window. A fixture fills a roster of groups and members
 * with 08-16 bars on each day. The tests then click, type, scroll and grab the viewport to check
 * selection, the emitted signals, painting, scale changes and the accessibility tree. Pixel and
 * click positions come from PointOf, which maps a node and a time through the chart's own model
 * row and geometry, so the checks follow the chart's layout. Build must run before any
 * interaction, because it sizes, shows, fills and scales the chart.
 */
#include "gantt/TGanttChart.h"

#include <QAccessible>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A fixed day keeps the date texts the screen reader tests expect stable: At(1) is the day after,
// and At(10) is ten days after.
const QDate kToday(2026, 12, 14);

// Midnight, or the given hour, day days after kToday; a negative day counts back, so At(-1) is the
// day before at midnight.
QDateTime At(int day, int hour = 0) { return QDateTime(kToday.addDays(day), QTime(hour, 0)); }

// Stop is start plus the hours in seconds, so 8 to 16 gives start + 28800. Every bar gets
// userInteger 3.
TGanttBar Duty(int day, int fromHour, int toHour, const QColor &color, int layer = 1, const QString &caption = {})
{
    TGanttBar bar;
    bar.start = GanttTime(At(day, fromHour));
    bar.stop = GanttTime(At(day, fromHour)) + (toHour - fromHour) * 3600;
    bar.color = color;
    bar.layer = layer;
    bar.caption = caption;
    bar.userInteger = 3;
    return bar;
}

// A roster: groups of servicemen (integer reference minus the group number), each member with a
// day duty 08-16 on every day of the span.
class GanttChartTest : public testing::Test {
protected:
    // Groups get the references (-g, -1) and members get (g*100+m, g); Member looks them up by
    // these. The scale runs from midnight the day before the first day to midnight after the last,
    // so days 5 spans At(-1) to At(5). Build(10, 19, 60) gives 10 + 190 = 200 rows.
    void Build(int groups, int members, int days, const QString &caption = QStringLiteral("Day"))
    {
        chart.resize(800, 600);
        chart.show();
        chart.activateWindow();
        // The keyboard tests need the window active, and this fails the test if it never becomes
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&chart));
        chart.BeginUpdate();
        for (int g = 1; g <= groups; ++g) {
            // Rows are added between BeginUpdate and EndUpdate.
            const TGanttNodeId group = chart.AddNode(kNoGanttNode, QStringLiteral("Group %1").arg(g));
            chart.SetNodeReferences(group, -g, -1);
            chart.SetNodeFont(group, true, false);
            for (int m = 1; m <= members; ++m) {
                const TGanttNodeId man = chart.AddNode(group, QStringLiteral("Man %1.%2").arg(g).arg(m));
                chart.SetNodeReferences(man, g * 100 + m, g);
                for (int d = 0; d < days; ++d)
                    chart.AddBar(man, Duty(d, 8, 16, Qt::red, 1, caption));
            }
        }
        chart.EndUpdate();
        chart.SetScaleAndTree(At(-1), At(days), 200);
    }

    QPoint PointOf(TGanttNodeId node, const QDateTime &time) const
    {
        // x comes from the chart's time-to-pixel mapping; y is the centre of the node's row in the
        // chart's geometry.
        const int row = chart.Model().RowOf(node);
        return QPoint(chart.DateToPixel(time), chart.Geometry().RowRect(row).center().y());
    }

    TGanttNodeId Member(int group, int member) const
    {
        // First the group, by minus its number under the root, then the member by reference and
        // group. For example, Member(2, 3) looks for reference 203 under the group with reference
        // -2.
        const TGanttNodeId g = chart.FindChild(kNoGanttNode, -group);
        return chart.FindChild(g, group * 100 + member, group);
    }

    TGanttChart chart;
};

TEST_F(GanttChartTest, DrawsOnlyTheRowsInViewAndTheirBars)
{
    Build(10, 19, 60); // 200 rows over 60 days
    ASSERT_EQ(chart.RowCount(), 200);
    QImage image = chart.viewport()->grab().toImage();
    // The rows that fit in the rows area, plus one for a partly shown row. Painting must never
    // touch more rows than this, which proves that only the rows in view are drawn.
    const int inView = chart.Geometry().RowsAreaHeight() / chart.Geometry().RowHeight() + 1;
    EXPECT_LT(inView, 40);
    EXPECT_GT(chart.LastPaintedRowCount(), 0);
    EXPECT_LE(chart.LastPaintedRowCount(), inView);

    chart.verticalScrollBar()->setValue(chart.verticalScrollBar()->maximum());
    // At the bottom of the scroll range, row 199 is the last member, and day 3 lies inside the
    // scale.
    const TGanttNodeId last = chart.NodeAtRow(199);
    image = chart.viewport()->grab().toImage();
    EXPECT_LE(chart.LastPaintedRowCount(), inView);
    // The last member's duty of day 3 at noon is drawn in its colour at its place, and the night is not.
    EXPECT_EQ(image.pixelColor(PointOf(last, At(3, 12))), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(PointOf(last, At(3, 2))), QColor(Qt::red));
}

TEST_F(GanttChartTest, BackgroundHandlerPaintsUnderTheBars)
{
    Build(1, 2, 5, QString());
    // The handler fills day 1 grey. 04:00 on day 1 shows grey, noon shows the red duty painted
    // over it, and 04:00 on day 3 lies outside the filled span.
    QObject::connect(&chart, &TGanttChart::GantAreaDrawBackground, [&](QPainter *painter, const QRect &rect) {
        const int from = chart.DateToPixel(At(1));
        const int to = chart.DateToPixel(At(2));
        painter->fillRect(QRect(from, rect.top(), to - from, rect.height()), QColor(0xDF, 0xDF, 0xDF));
    });
    const QImage image = chart.viewport()->grab().toImage();
    const TGanttNodeId man = Member(1, 1);
    EXPECT_EQ(image.pixelColor(PointOf(man, At(1, 4))), QColor(0xDF, 0xDF, 0xDF));
    EXPECT_EQ(image.pixelColor(PointOf(man, At(1, 12))), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(PointOf(man, At(3, 4))), QColor(0xDF, 0xDF, 0xDF));
}

TEST_F(GanttChartTest, MouseSelectsRowsAndReportsWhatItHit)
{
    Build(2, 3, 5);
    QSignalSpy ups(&chart, &TGanttChart::MouseUp);
    const TGanttNodeId a = Member(1, 1);
    const TGanttNodeId b = Member(1, 3);
    const TGanttNodeId c = Member(2, 2);

    // Bars were added for day 0, 1 and 2 in that order, so the click at noon on day 2 hits bar
    // index 2.
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, PointOf(a, At(2, 12)));
    EXPECT_EQ(chart.SelectedNodes(), std::vector<TGanttNodeId>({a}));
    ASSERT_EQ(ups.count(), 1);
    const TGanttHit hit = ups.at(0).at(0).value<TGanttHit>();
    EXPECT_EQ(hit.area, TGanttArea::GantArea);
    EXPECT_EQ(hit.node, a);
    EXPECT_EQ(hit.bar, 2);
    EXPECT_EQ(hit.time.date(), kToday.addDays(2));
    EXPECT_EQ(chart.MouseDownDateTime().date(), kToday.addDays(2));

    // Shift extends from a to b through member 1.2. Ctrl then toggles c in and a out, which leaves
    // three nodes listed in row order.
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(b, At(2, 2)));
    EXPECT_EQ(chart.SelectedNodes(), std::vector<TGanttNodeId>({a, Member(1, 2), b}));
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::ControlModifier, PointOf(c, At(2, 2)));
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::ControlModifier, PointOf(a, At(2, 2)));
    EXPECT_EQ(chart.SelectedNodes(), std::vector<TGanttNodeId>({Member(1, 2), b, c}));
    EXPECT_EQ(ups.last().at(0).value<TGanttHit>().bar, -1); // at night no bar

    QSignalSpy rightTree(&chart, &TGanttChart::RightClickTree);
    // x 40 is taken to lie in the tree part of the row, so a right click there emits
    // RightClickTree with c's id.
    QTest::mouseClick(chart.viewport(), Qt::RightButton, {}, QPoint(40, PointOf(c, At(0)).y()));
    ASSERT_EQ(rightTree.count(), 1);
    EXPECT_EQ(rightTree.at(0).at(0).toInt(), c);
}

TEST_F(GanttChartTest, ScalerClicksAreReported)
{
    Build(1, 1, 5);
    QSignalSpy clicks(&chart, &TGanttChart::ClickScaler);
    QSignalSpy doubles(&chart, &TGanttChart::DblClickScaler);
    // y 5 is taken to lie on the scaler. x is noon on day 2, so the double click reports that
    // date.
    const QPoint onScale(chart.DateToPixel(At(2, 12)), 5);
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, onScale);
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, {}, onScale);
    // The double click may also add single clicks, so only a lower bound is checked.
    EXPECT_GE(clicks.count(), 1);
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toDateTime().date(), kToday.addDays(2));
}

TEST_F(GanttChartTest, KeyboardMovesSelectsCollapsesAndZooms)
{
    Build(2, 3, 5);
    chart.setFocus();
    QSignalSpy context(&chart, &TGanttChart::RightClickTree);
    const TGanttNodeId group1 = chart.NodeAtRow(0);
    ASSERT_TRUE(chart.hasFocus());
    // The rows are group 1, members 1.1 to 1.3, group 2 and members 2.1 to 2.3: 8 in all.
    QTest::keyClick(&chart, Qt::Key_Down); // no current row yet: the first
    EXPECT_EQ(chart.CurrentNode(), group1);
    QTest::keyClick(&chart, Qt::Key_Down);
    EXPECT_EQ(chart.SelectedNodes(), std::vector<TGanttNodeId>({Member(1, 1)}));
    QTest::keyClick(&chart, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&chart, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(chart.SelectedNodes(), std::vector<TGanttNodeId>({Member(1, 1), Member(1, 2), Member(1, 3)}));
    QTest::keyClick(&chart, Qt::Key_Menu);
    ASSERT_EQ(context.count(), 1);
    EXPECT_EQ(context.at(0).at(0).toInt(), Member(1, 3));

    QTest::keyClick(&chart, Qt::Key_Left); // from a member to its group
    EXPECT_EQ(chart.CurrentNode(), group1);
    // Collapsing group 1 hides its three members, so 8 rows become 5 and the next Down lands on
    // group 2.
    QTest::keyClick(&chart, Qt::Key_Left); // collapse
    EXPECT_EQ(chart.RowCount(), 5);
    QTest::keyClick(&chart, Qt::Key_Down);
    EXPECT_EQ(chart.CurrentNode(), chart.FindChild(kNoGanttNode, -2));
    QTest::keyClick(&chart, Qt::Key_Home);
    // Home goes back to group 1, and expanding it gives 8 rows again.
    QTest::keyClick(&chart, Qt::Key_Right); // expand
    EXPECT_EQ(chart.RowCount(), 8);
    QTest::keyClick(&chart, Qt::Key_End);
    EXPECT_EQ(chart.CurrentNode(), Member(2, 3));

    const qint64 span = chart.ScaleStart().secsTo(chart.ScaleStop());
    // Ctrl+Plus narrows the shown span, and Ctrl+Right moves its start later.
    QTest::keyClick(&chart, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_LT(chart.ScaleStart().secsTo(chart.ScaleStop()), span);
    const QDateTime start = chart.ScaleStart();
    QTest::keyClick(&chart, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_GT(chart.ScaleStart(), start);
}

TEST_F(GanttChartTest, AnEmptyChartTakesKeysClicksAndPaints)
{
    Build(0, 0, 0);
    chart.setFocus();
    // With no rows, each of these keys, a click and a paint must leave nothing current, nothing
    // painted and no accessible child.
    for (int key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_Space, Qt::Key_Menu})
        QTest::keyClick(&chart, Qt::Key(key));
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, QPoint(300, 100));
    chart.viewport()->grab();
    EXPECT_EQ(chart.LastPaintedRowCount(), 0);
    EXPECT_EQ(chart.CurrentNode(), kNoGanttNode);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&chart)->child(0), nullptr);
    // A tree cleared under a selection and a current row leaves neither behind.
    Build(1, 2, 1);
    QTest::keyClick(&chart, Qt::Key_End);
    chart.ClearTree();
    EXPECT_EQ(chart.CurrentNode(), kNoGanttNode);
    EXPECT_TRUE(chart.SelectedNodes().empty());
    QTest::keyClick(&chart, Qt::Key_Up);
}

TEST_F(GanttChartTest, ExpandButtonCollapsesAGroup)
{
    Build(2, 3, 1);
    const TGanttNodeId group1 = chart.NodeAtRow(0);
    // x 8 on row 0 is taken to be group 1's expand button, so the click collapses the group from 8
    // rows to 5.
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, {}, QPoint(8, chart.Geometry().RowRect(0).center().y()));
    EXPECT_FALSE(chart.Model().Node(group1).expanded);
    EXPECT_EQ(chart.RowCount(), 5);
    chart.FullExpand();
    EXPECT_EQ(chart.RowCount(), 8);
}

TEST_F(GanttChartTest, HorizontalScrollBarMovesTheScale)
{
    Build(1, 1, 60);
    // A nine-day scale. One day of scroll bar steps (24*60) moves the start by one day and leaves
    // the span at 9*86400 seconds.
    chart.SetScale(At(-1), At(8));
    const QDateTime start = chart.ScaleStart();
    QScrollBar *bar = chart.horizontalScrollBar();
    bar->setValue(bar->value() + 24 * 60);
    EXPECT_EQ(chart.ScaleStart(), start.addDays(1));
    EXPECT_EQ(chart.ScaleStart().secsTo(chart.ScaleStop()), 9 * 86400);
    // The bar reaches the last duty.
    bar->setValue(bar->maximum());
    EXPECT_GE(chart.ScaleStop(), At(59, 16));
}

TEST_F(GanttChartTest, ScreenReaderReadsRowsAndBars)
{
    Build(2, 2, 2);
    chart.SetCell(Member(1, 2), 1, QStringLiteral("sick"));
    // With two grid columns, cell 1 is joined to the node text in the name: "Man 1.2, sick".
    chart.SetGridColumnCount(2);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Tree);
    // 2 groups with 2 members each make 6 rows; index 2 is member 1.2, after group 1 and member
    // 1.1.
    ASSERT_EQ(iface->childCount(), 6);
    QAccessibleInterface *group = iface->child(0);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Group 1"));
    EXPECT_EQ(group->role(), QAccessible::TreeItem);
    EXPECT_TRUE(group->state().expanded);
    QAccessibleInterface *man = iface->child(2);
    EXPECT_EQ(man->text(QAccessible::Name), QStringLiteral("Man 1.2, sick"));
    EXPECT_EQ(man->parent(), iface);
    EXPECT_EQ(iface->indexOfChild(man), 2);
    ASSERT_EQ(man->childCount(), 2);
    // Each member has two bars, one for day 0 and one for day 1; bar 1 is day 1, read as its
    // caption and then its times.
    EXPECT_EQ(man->child(1)->text(QAccessible::Name), QStringLiteral("Day, 15-12-2026 08:00 - 15-12-2026 16:00"));
    EXPECT_EQ(man->child(1)->parent(), man);
    EXPECT_EQ(man->indexOfChild(man->child(1)), 1);

    // Where a bar is drawn is where the reader finds it.
    const QRect barRect = man->child(0)->rect();
    // The centre of bar 0's rect gives the bar when asked of its row, and the row when asked of
    // the tree, so the drawn place and the hit test agree.
    EXPECT_EQ(man->childAt(barRect.center().x(), barRect.center().y()), man->child(0));
    EXPECT_EQ(iface->childAt(barRect.center().x(), barRect.center().y()), man);

    chart.SetSelected(Member(1, 2), true);
    EXPECT_TRUE(man->state().selected);
    chart.SetCurrentNode(Member(2, 1));
    // Member 2.1 is at row 4, so it is child 4 of the tree.
    EXPECT_EQ(iface->focusChild(), iface->child(4));

    // Collapsing a group changes the rows: the old children go, the new ones read right.
    const QAccessible::Id oldId = QAccessible::uniqueId(man);
    // Collapsing group 1 removes two rows, 6 to 4. The old interface of member 1.2 is no longer
    // found, and group 2 moves to index 1.
    chart.SetExpanded(chart.NodeAtRow(0), false);
    EXPECT_EQ(QAccessible::accessibleInterface(oldId), nullptr);
    ASSERT_EQ(iface->childCount(), 4);
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("Group 2"));
    EXPECT_TRUE(iface->child(0)->state().collapsed);
}

// A reader walks every object it is offered: on a large roster it is offered the rows in view and,
// of each, the bars in the shown time, so what it walks does not grow with the roster.
TEST_F(GanttChartTest, AScreenReaderIsOfferedOnlyWhatIsInView)
{
    Build(10, 19, 60); // 200 rows, 190 of them with 60 bars
    // The scale runs from day 10 at midnight to day 17 at midnight, so it holds days 10 to 16: 7
    // bars per member. Groups have no bars and get 0 children.
    chart.SetScale(At(10), At(17)); // a week: the bars of days 10 to 16
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&chart);
    const auto [first, last] = chart.Geometry().VisibleRows();
    ASSERT_GT(last - first, 5);
    ASSERT_LT(last - first, 40);
    // The visible rows end is exclusive, so the children count is last minus first.
    EXPECT_EQ(iface->childCount(), last - first);

    int walked = 0;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *row = iface->child(i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->text(QAccessible::Name), chart.Model().Node(chart.NodeAtRow(first + i)).text) << i;
        EXPECT_EQ(iface->indexOfChild(row), i);
        ++walked;
        const bool group = chart.Model().Node(chart.NodeAtRow(first + i)).bars.empty();
        EXPECT_EQ(row->childCount(), group ? 0 : 7) << i;
        for (int b = 0; b < row->childCount(); ++b) {
            EXPECT_EQ(row->indexOfChild(row->child(b)), b);
            ++walked;
        }
        if (!group) {
            EXPECT_EQ(row->child(0)->text(QAccessible::Name),
                      QStringLiteral("Day, 24-12-2026 08:00 - 24-12-2026 16:00"));
        }
    }
    // Each row counts itself plus at most 7 bars, so at most 8 objects per row are walked.
    EXPECT_LE(walked, (last - first) * 8);
    EXPECT_EQ(iface->child(last - first), nullptr);

    // Scrolled to the end: the children are the last rows, and what was read before is gone.
    const QAccessible::Id firstRow = QAccessible::uniqueId(iface->child(0));
    // After scrolling, the interface of the former first row is gone. The visible rows end at 200,
    // and the last child is the last member.
    chart.verticalScrollBar()->setValue(chart.verticalScrollBar()->maximum());
    EXPECT_EQ(QAccessible::accessibleInterface(firstRow), nullptr);
    const auto [first2, last2] = chart.Geometry().VisibleRows();
    EXPECT_EQ(last2, 200);
    ASSERT_EQ(iface->childCount(), last2 - first2);
    EXPECT_EQ(iface->child(iface->childCount() - 1)->text(QAccessible::Name), QStringLiteral("Man 10.19"));

    // The keyboard brings the current row into view, and the reader finds it among the children.
    chart.setFocus();
    // Home makes group 1 current and scrolls it back into view, so it becomes child 0 again.
    QTest::keyClick(&chart, Qt::Key_Home);
    QAccessibleInterface *focus = iface->focusChild();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(iface->indexOfChild(focus), 0);
    EXPECT_EQ(focus->text(QAccessible::Name), QStringLiteral("Group 1"));
}

} // namespace
