// The Gantt chart at the size of a large duty roster: 200 servicemen in 10 groups, each with a
// first and a second duty line on each of 35 days. Prints
//   roster chart build ms: <ms>   (the tree and all bars made and the first frame drawn, median
//                                  of five builds)
//   roster scroll frame ms: <ms>  (one frame rendered offscreen after a scroll of a few rows,
//                                  median of 60 frames over the whole roster)
// Targets: build under 500, frame under 16.
#include "gantt/TGanttChart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kGroups = 10;
constexpr int kMembers = 20;
constexpr int kDays = 35;
const QDate kFirstDay(2026, 12, 1);

TGanttBar Line(int day, int fromHour, int hours, const QColor &color, int layer)
{
    TGanttBar bar;
    bar.start = GanttTime(kFirstDay.addDays(day), QTime(fromHour, 0));
    bar.stop = bar.start + hours * 3600;
    bar.color = color;
    bar.style = TGanttBarStyle::Pipe;
    bar.layer = layer;
    bar.userInteger = 2 + day % 3;
    return bar;
}

void Build(TGanttChart &chart)
{
    chart.BeginUpdate();
    chart.ClearTree();
    int counter = 0;
    for (int g = 1; g <= kGroups; ++g) {
        const TGanttNodeId group = chart.AddNode(kNoGanttNode, QStringLiteral("Group %1").arg(g));
        chart.SetNodeReferences(group, -g, -1);
        chart.SetNodeFont(group, true, false);
        for (int m = 1; m <= kMembers; ++m, ++counter) {
            const TGanttNodeId man = chart.AddNode(group, QStringLiteral("Serviceman %1").arg(g * 100 + m));
            chart.SetNodeReferences(man, g * 100 + m, g);
            const bool odd = counter % 2 == 0;
            for (int d = 0; d < kDays; ++d) {
                chart.AddBar(man, Line(d, 22, 9, odd ? QColor(0xF2, 0x79, 0x00) : QColor(0xFF, 0xCF, 0x9F), 0));
                chart.AddBar(man, Line(d, 8, 9, odd ? QColor(0xFF, 0, 0) : QColor(0xFF, 0xBB, 0xBB), 1));
            }
        }
    }
    chart.FullExpand();
    chart.EndUpdate();
    chart.SetScaleAndTree(QDateTime(kFirstDay.addDays(-1), QTime(0, 0)), QDateTime(kFirstDay.addDays(29), QTime(0, 0)),
                          140);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TGanttChart chart;
    chart.resize(1280, 900);
    chart.show();

    QImage frame(chart.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> builds;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        Build(chart);
        chart.viewport()->render(&frame);
        builds.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("roster chart build ms: %.1f\n", Median(builds));

    QScrollBar *bar = chart.verticalScrollBar();
    std::vector<double> frames;
    for (int i = 0; i < 60; ++i) {
        bar->setValue((bar->maximum() * i) / 59);
        QElapsedTimer timer;
        timer.start();
        chart.viewport()->render(&frame);
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("roster scroll frame ms: %.1f\n", Median(frames));
    return 0;
}
