// The console on the large site: how long from the start until the login would show (the data
// module, the start-up repair and the main window, in process), and how much CPU the real program
// takes while its main window stands idle for a minute; then, on the large site cut to 35 days of
// roster, how long the duty roster takes to build its chart of 200 servicemen and to draw one frame
// after a scroll (median of 60 frames over the whole roster); how long the locations form takes
// to open on the large site's 2000 locations with their alarms, until its first frame is drawn;
// and on the large site with 99 alarms in the status list, how long one tick of the list takes to
// read and show them (median of 60 ticks, one row changed by another connection before each, as
// the engine does); and how long the duty roster of 60 servicemen over 90 days takes to open with
// accessibility on, until a screen reader (here in process: an update handler that reads the tree
// as a reader does, on the window's showing and on every change of the chart's children) has read
// what it is offered. The floor plans: one tick of a screen with 200 alarm buttons, and the CPU the
// console takes while the floor plan stands open. Then the printed list of every location with its alarms on the large
// site, laid out and printed into a PDF file; and the definitions file of 1,000 locations with 10 alarms each, imported
// into a site without them and exported again. "printedlist" as the argument: the printed list's figures alone.
// The logbook viewer on 200,000 rows: how long taking a filter off takes ("filteroff": that figure alone).
#include "AlarmReport.h"
#include "BedienTaal.h"
#include "CheckDatabaseIntegrity.h"
#include "FakeClock.h"
#include "InstLok.h"
#include "KUV_DM.h"
#include "KuvProgram.h"
#include "LargeSite.h"
#include "LocationPrints.h"
#include "Opties.h"
#include "ProcessCpu.h"
#include "SchemaTables.h"
#include "StatMap.h"
#include "TaalSeed.h"
#include "TempKuvEnvironment.h"
#include "XmlLocations.h"
#include "dienstrooster.h"
#include "frmStatAlrm.h"
#include "lgbfrm.h"
#include "menufrm.h"
#include "report/QRPrintDevice.h"
#include "report/QuickRep.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kIdleSeconds = 60;

qint64 StartToLoginMs()
{
    QElapsedTimer timer;
    timer.start();
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return -1;
    CheckDatabaseIntegrity(dm);
    TfrmMenu menu(dm);
    return timer.elapsed();
}

double IdleCpuPercent(TempKuvEnvironment &env)
{
    KuvProgram console(env, QStringLiteral("kuv"));
    console.Start({});
    // Let the start-up pass before the idle minute is measured.
    QThread::sleep(5);
    const double before = ProcessCpuSeconds(console.Pid());
    QThread::sleep(kIdleSeconds);
    const double after = ProcessCpuSeconds(console.Pid());
    console.Signal(SIGTERM);
    console.WaitForExit();
    return before < 0 || after < 0 ? -1 : 100.0 * (after - before) / kIdleSeconds;
}

void RosterFigures()
{
    TempKuvEnvironment env;
    LargeSiteSize size;
    size.rosterDays = 35;
    size.logbookRows = 0;
    BuildLargeSite(env.DataDir(), size);
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    TfrmDienst form(dm);
    form.resize(1280, 900);
    form.show();
    QImage frame(form.phGantX1->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    form.phGantX1->viewport()->render(&frame);
    std::printf("roster chart build ms: %lld\n", static_cast<long long>(timer.elapsed()));
    QScrollBar *bar = form.phGantX1->verticalScrollBar();
    std::vector<double> frames;
    for (int i = 0; i < 60; ++i) {
        bar->setValue((bar->maximum() * i) / 59);
        timer.restart();
        form.phGantX1->viewport()->render(&frame);
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    std::printf("roster scroll frame ms: %.1f\n", frames[frames.size() / 2]);
}

// What a screen reader does with the tree it is offered: it reads every object's name, role, state
// and place, and goes down into its children.
int ReadAccessibleTree(QAccessibleInterface *iface, int depth = 0)
{
    if (!iface || depth > 64)
        return 0;
    int objects = 1;
    (void)iface->text(QAccessible::Name);
    (void)iface->role();
    (void)iface->state();
    (void)iface->rect();
    for (int i = 0; i < iface->childCount(); ++i)
        objects += ReadAccessibleTree(iface->child(i), depth + 1);
    return objects;
}

int g_readObjects = 0;

void ReaderUpdateHandler(QAccessibleEvent *event)
{
    // A reader reads the children again of what says they changed.
    if (event->type() == QAccessible::ObjectReorder)
        g_readObjects += ReadAccessibleTree(event->accessibleInterface());
}

void RosterAccessibleFigure()
{
    TempKuvEnvironment env;
    LargeSiteSize size;
    size.locations = 10;
    size.servicemen = 60;
    size.rosterDays = 90;
    size.logbookRows = 0;
    BuildLargeSite(env.DataDir(), size);
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    // The roster is opened in the middle of its 90 days, so the chart shows a week of duties.
    FakeClock clock;
    clock.setLocal(QDateTime(QDate(2026, 2, 15), QTime(10, 0)));
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(ReaderUpdateHandler);
    QAccessible::setActive(true);
    g_readObjects = 0;
    QElapsedTimer timer;
    timer.start();
    {
        TfrmDienst form(dm);
        form.resize(1280, 800);
        form.show();
        QApplication::processEvents();
        g_readObjects += ReadAccessibleTree(QAccessible::queryAccessibleInterface(&form));
        std::printf("roster open ms with accessibility on: %lld\n", static_cast<long long>(timer.elapsed()));
        std::printf("roster objects read with accessibility on: %d\n", g_readObjects);
    }
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(previous);
}

void LocationsFormFigure()
{
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    TfrmInstLokaties form(dm);
    form.FormShow();
    QImage frame(form.size(), QImage::Format_ARGB32_Premultiplied);
    form.render(&frame);
    std::printf("locations form open ms: %lld\n", static_cast<long long>(timer.elapsed()));
}

// The options form on the large site: built, its settings read as a showing reads them (the
// settings table, the mail profiles, the preferences) and its first frame drawn.
void OptionsFormFigure()
{
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    QElapsedTimer timer;
    timer.start();
    TfrmOpties form(dm, nullptr);
    form.FormActivate();
    form.FormShow();
    QImage frame(form.size(), QImage::Format_ARGB32_Premultiplied);
    form.render(&frame);
    std::printf("options form open ms: %lld\n", static_cast<long long>(timer.elapsed()));
}

// The resident memory of this process in MB, from /proc.
double ResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The logbook viewer on a logbook of `rows` rows: how long it takes to open until its first frame,
// to filter on one day, and to go from the first row to the last; and how much memory the open
// viewer takes beyond the data module (after it filtered and went through the table).
void LogbookFigures(int rows, bool times)
{
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    dm.Operator().rights = 0x1FFFF;
    const double before = ResidentMB();
    QElapsedTimer timer;
    timer.start();
    auto form = std::make_unique<TfrmLogboek>(dm);
    form->resize(1024, 768);
    form->FormShow();
    QImage frame(form->size(), QImage::Format_ARGB32_Premultiplied);
    form->render(&frame);
    const qint64 openMs = timer.elapsed();

    const QDate day = form->CurrentEntry() ? form->CurrentEntry()->datum.addDays(-100) : QDate();
    form->dtmpVan->setDate(day);
    form->dtmpTot->setDate(day);
    timer.restart();
    form->cbFiltered1->setChecked(true);
    form->cbFiltered1Click();
    form->render(&frame);
    const qint64 filterMs = timer.elapsed();
    const int filtered = form->RowCount();
    form->cbFiltered1->setChecked(false);
    form->cbFiltered1Click();

    form->SetCurrentRow(0);
    form->render(&frame);
    timer.restart();
    form->SetCurrentRow(form->RowCount() - 1);
    form->render(&frame);
    const qint64 endMs = timer.elapsed();
    const double after = ResidentMB();
    if (times) {
        std::printf("logbook viewer open ms: %lld\n", static_cast<long long>(openMs));
        std::printf("logbook filter by date ms: %lld\n", static_cast<long long>(filterMs));
        std::printf("logbook scroll to end ms: %lld\n", static_cast<long long>(endMs));
        std::printf("logbook rows on the filtered day: %d\n", filtered);
    }
    std::printf("logbook viewer memory MB at %d rows: %.1f\n", rows, after - before);
    if (rows >= 1000000)
        std::printf("logbook viewer memory MB: %.1f\n", after - before);
    std::fflush(stdout);
}

// The logbook viewer on a logbook of `rows` rows: how long taking a filter off takes, from the
// click until the form is drawn again with the whole logbook; the slowest of the date filter on one
// day of a few thousand rows, the date filter on every day (all rows pass), the number filter and
// the location filter, each set on its own first.
void LogbookFilterOffFigure(int rows)
{
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    dm.Operator().rights = 0x1FFFF;
    auto form = std::make_unique<TfrmLogboek>(dm);
    form->resize(1024, 768);
    form->FormShow();
    form->show();
    QApplication::processEvents();
    const QDate last = form->CurrentEntry() ? form->CurrentEntry()->datum : QDate();
    form->SetCurrentRow(0);
    const QDate first = form->CurrentEntry() ? form->CurrentEntry()->datum : QDate();
    // As the operator clicks a box, on the form as it stands on the screen, until it is drawn.
    const auto click = [&](QCheckBox *box) {
        box->click();
        QApplication::processEvents();
        form->repaint();
    };
    const auto offMs = [&](QCheckBox *box) {
        click(box);
        QElapsedTimer timer;
        timer.start();
        click(box);
        const qint64 ms = timer.elapsed();
        if (form->RowCount() != rows)
            std::fprintf(stderr, "logbook filter off: %d rows shown of %d\n", form->RowCount(), rows);
        return ms;
    };
    qint64 slowest = 0;
    for (const auto &[from, till] : {std::pair{last.addDays(-100), last.addDays(-100)}, std::pair{first, last}}) {
        form->dtmpVan->setDate(from);
        form->dtmpTot->setDate(till);
        slowest = std::max(slowest, offMs(form->cbFiltered1));
    }
    for (QCheckBox *box : {form->cbFiltered2, form->cbFiltered3})
        slowest = std::max(slowest, offMs(box));
    std::printf("logbook filter off ms at %d rows: %lld\n", rows, static_cast<long long>(slowest));
    std::fflush(stdout);
}

// Run while the large site's environment is the process's own.
void LogbookBench()
{
    {
        TempKuvEnvironment site;
        LargeSiteSize size;
        size.rosterDays = 1;
        size.logbookRows = 200000;
        BuildLargeSite(site.DataDir(), size);
        LogbookFilterOffFigure(size.logbookRows);
    }
    {
        // The same viewer on a tenth of the logbook, to show its memory does not grow with the table.
        TempKuvEnvironment small;
        LargeSiteSize size;
        size.rosterDays = 1;
        size.logbookRows = 100000;
        BuildLargeSite(small.DataDir(), size);
        LogbookFigures(size.logbookRows, false);
    }
    LogbookFigures(LargeSiteSize().logbookRows, true);
}

// Status rows for the first alarms of the site, as the engine writes them for running call-outs.
void AddStatusRows(TDatabase &db, int count)
{
    TTableOf<Tbl::Alarm> alarms(&db);
    alarms.open();
    TTableOf<Tbl::statalrm> status(&db);
    status.open();
    int n = 0;
    for (alarms.first(); !alarms.eof() && n < count; alarms.next(), ++n) {
        status.insert();
        status.setValue(Tbl::statalrm::AlarmVolgNr, n + 1);
        status.setValue(Tbl::statalrm::StatMeld, 1 + n % 4);
        status.setValue(Tbl::statalrm::StatTekst, QStringLiteral("Call-out running"));
        status.setValue(Tbl::statalrm::Locatie, alarms.value(Tbl::Alarm::Lokatiecode));
        status.setValue(Tbl::statalrm::Alarm, alarms.value(Tbl::Alarm::Alarmcode));
        status.setValue(Tbl::statalrm::StatRec, 1);
        status.setValue(Tbl::statalrm::StatAlarm, 0);
        status.setValue(Tbl::statalrm::Datum, QDate(2026, 5, 4));
        status.setValue(Tbl::statalrm::Tijd, QTime(10, 0).addSecs(n));
        status.post();
    }
}

void StatusListFigures(TempKuvEnvironment &env)
{
    constexpr int kShown = 99;
    constexpr int kTicks = 60;
    TDatabase engine(env.DataDir());
    engine.open();
    AddStatusRows(engine, kShown);
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    TfrmMenu menu(dm);
    TfrmStatAlarm list(dm, menu);
    list.resize(1000, 700);
    list.FormShow();
    list.show();
    list.tmrRefresh->stop();
    TTableOf<Tbl::statalrm> status(&engine);
    status.open();
    std::vector<double> ticks;
    QElapsedTimer timer;
    for (int i = 0; i < kTicks; ++i) {
        status.first();
        status.edit();
        status.setValue(Tbl::statalrm::StatTekst, QStringLiteral("Tick %1").arg(i));
        status.post();
        timer.restart();
        list.tmrRefreshTimer();
        QApplication::processEvents(); // the changed line is drawn
        ticks.push_back(timer.nsecsElapsed() / 1e6);
        list.tmrRefresh->stop();
    }
    std::sort(ticks.begin(), ticks.end());
    // A list that did not show every alarm measured something else.
    std::printf("status list tick ms: %.2f\n", list.LineCount() == kShown ? ticks[ticks.size() / 2] : -1.0);
}

// 200 alarms on one floor plan, each with a status row; one tick of the shown screen is timed
// (median of 60, a row changed by another connection before each), and then the share of one CPU
// the console takes while the floor plan stands open with its half-second timer.
void FloorPlanFigures(TempKuvEnvironment &env)
{
    constexpr int kButtons = 200;
    constexpr int kTicks = 60;
    constexpr int kIdleMs = 30000;
    TDatabase engine(env.DataDir());
    engine.open();
    {
        TTableOf<Tbl::statalrm> status(&engine);
        status.open();
        status.emptyTable();
        TTableOf<Tbl::maps> maps(&engine);
        maps.open();
        maps.emptyTable();
        maps.append();
        maps.setValue(Tbl::maps::naam, QStringLiteral("Hal"));
        maps.setValue(Tbl::maps::nivo, 1);
        maps.setValue(Tbl::maps::x, 24);
        maps.setValue(Tbl::maps::y, 24);
        maps.post();
        const int screen = maps.value(Tbl::maps::ID).toInt();
        TTableOf<Tbl::Alarm> alarms(&engine);
        alarms.open();
        engine.beginTransaction();
        int n = 0;
        for (alarms.first(); !alarms.eof() && n < kButtons; alarms.next(), ++n) {
            alarms.edit();
            alarms.setValue(Tbl::Alarm::mapSherm, screen);
            alarms.setValue(Tbl::Alarm::mapX, (n % 20) * 48);
            alarms.setValue(Tbl::Alarm::mapY, (n / 20) * 48);
            alarms.post();
            status.insert();
            status.setValue(Tbl::statalrm::AlarmSysNr, alarms.value(Tbl::Alarm::AlarmSysNr));
            status.setValue(Tbl::statalrm::StatMeld, 1 + n % 4);
            status.setValue(Tbl::statalrm::Locatie, alarms.value(Tbl::Alarm::Lokatiecode));
            status.setValue(Tbl::statalrm::Alarm, alarms.value(Tbl::Alarm::Alarmcode));
            status.setValue(Tbl::statalrm::StatRec, 1);
            status.post();
        }
        engine.commit();
    }
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    TfrmMenu menu(dm);
    dm.Operator().rights = 0x1FFFF;
    TfrmStatMap map(dm, menu);
    map.resize(1000, 700);
    map.show();
    map.tmrUpdate->stop();
    map.OpenScreen(0);
    TTableOf<Tbl::statalrm> status(&engine);
    status.open();
    std::vector<double> ticks;
    QElapsedTimer timer;
    for (int i = 0; i < kTicks; ++i) {
        status.first();
        status.edit();
        status.setValue(Tbl::statalrm::StatMeld, 1 + i % 4);
        status.post();
        timer.restart();
        map.tmrUpdateTimer();
        QApplication::processEvents(); // the changed buttons are drawn
        ticks.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ticks.begin(), ticks.end());
    // A screen that did not show every button measured something else.
    std::printf("floor plan tick ms: %.2f\n",
                int(map.ScreenButtons().size()) == kButtons ? ticks[ticks.size() / 2] : -1.0);
    std::fflush(stdout);

    map.tmrUpdate->start();
    const double before = ProcessCpuSeconds(getpid());
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
    loop.exec();
    const double used = ProcessCpuSeconds(getpid()) - before;
    std::printf("console CPU idle with floor plan %%: %.2f\n", 100.0 * used / (idle.elapsed() / 1000.0));
}

} // namespace

void PrintedListFigure(TempKuvEnvironment &env)
{
    // The list's value columns print the language table's words, which a site has from its first
    // start; without them every cell would say "N not found" and overflow its column.
    {
        TDatabase db(env.DataDir());
        db.open();
        SeedTaal(db);
    }
    TdmKuv dm({QStringLiteral("kuv")});
    if (dm.CouldNotOpen())
        return;
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    const std::vector<TAlarmReportLine> lines = TAlarmReport::Lines(dm.Database());
    TQuickRep report;
    TLocationPrints::ListReport(report, lines, [&dm](int number) { return dm.Taal().TaalTekst(number); });
    const QList<TQRPage> pages = report.Prepare();
    std::printf("printed list layout ms: %lld\n", static_cast<long long>(timer.elapsed()));
    TQtPrintDevice pdf(QStringLiteral("PDF"), dir.filePath(QStringLiteral("list.pdf")));
    const bool printed = pdf.PrintJob(pages, QSize(TQuickRep::kPageHeight, TQuickRep::kPageWidth), report.Title());
    std::printf("printed list pdf ms: %lld\n", printed ? static_cast<long long>(timer.elapsed()) : -1LL);
    std::printf("printed list pages: %d\n", int(pages.size()));
}

void XmlFigures()
{
    constexpr int kLocations = 1000;
    constexpr int kAlarms = 10;
    TempDatabase site;
    QTemporaryDir dir;
    TKuvXmlDefinitions definitions;
    for (int l = 1; l <= kLocations; ++l) {
        TKuvXmlLocation location{l, QStringLiteral("Lokatie %1 \u20AC").arg(l), {}, {}};
        for (int a = 1; a <= kAlarms; ++a)
            location.alarms.push_back({a, QStringLiteral("Alarm %1 van lokatie %2 \u00E9").arg(a).arg(l), {}});
        definitions.locations.push_back(std::move(location));
    }
    const QString in = dir.filePath(QStringLiteral("in.xml"));
    QFile inFile(in);
    if (!inFile.open(QIODevice::WriteOnly) || inFile.write(TKuvXml::Write(definitions)) < 0)
        return;
    inFile.close();
    TXmlImportUi ui;
    ui.confirm = [](const QString &) { return true; };
    ui.ask = [](const QString &) { return TKuvXmlAnswer::No; };
    ui.tell = [](const QString &text) { std::fprintf(stderr, "xml import: %s\n", qPrintable(text)); };
    const auto texts = [](int number) { return QString::number(number); };
    QElapsedTimer timer;
    timer.start();
    const bool imported = TXmlLocations::Import(site.Db(), in, 1, ui, texts);
    std::printf("xml import ms: %lld\n", imported ? static_cast<long long>(timer.elapsed()) : -1LL);
    timer.restart();
    const bool exported = TXmlLocations::Export(site.Db(), dir.filePath(QStringLiteral("out.xml")));
    std::printf("xml export ms: %lld\n", exported ? static_cast<long long>(timer.elapsed()) : -1LL);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempKuvEnvironment env;
    // "printedlist": the printed list's figures alone, on the large site without its logbook.
    if (argc > 1 && qstrcmp(argv[1], "printedlist") == 0) {
        LargeSiteSize size;
        size.rosterDays = 1;
        size.logbookRows = 0;
        BuildLargeSite(env.DataDir(), size);
        PrintedListFigure(env);
        return 0;
    }
    // "filteroff": the logbook viewer's figure of taking a filter off, alone.
    if (argc > 1 && qstrcmp(argv[1], "filteroff") == 0) {
        LargeSiteSize size;
        size.rosterDays = 1;
        size.logbookRows = 200000;
        BuildLargeSite(env.DataDir(), size);
        LogbookFilterOffFigure(size.logbookRows);
        return 0;
    }
    BuildLargeSite(env.DataDir());
    // "logbook": the logbook viewer's figures alone.
    const bool logbookOnly = argc > 1 && qstrcmp(argv[1], "logbook") == 0;
    if (logbookOnly) {
        LogbookBench();
        return 0;
    }
    std::printf("console start to login ms: %lld\n", static_cast<long long>(StartToLoginMs()));
    std::fflush(stdout);
    LocationsFormFigure();
    OptionsFormFigure();
    std::fflush(stdout);
    LogbookBench();
    PrintedListFigure(env);
    XmlFigures();
    std::fflush(stdout);
    StatusListFigures(env);
    std::fflush(stdout);
    FloorPlanFigures(env);
    std::fflush(stdout);
    std::printf("console CPU idle %%: %.2f\n", IdleCpuPercent(env));
    std::fflush(stdout);
    RosterFigures();
    std::fflush(stdout);
    RosterAccessibleFigure();
    return 0;
}
