/*
 * Data side of the status map: screens in maps.DB, each alarm's screen and place in the alarm
 * table, the tree of alarms that can be placed, the live status rows and the background pictures.
 * Screens are maps rows of level 1. A screen or alarm without a place has -1 as its coordinates,
 * and an unplaced alarm also has -1 as its screen. Most writes to a single row call
 * checkForChanges and then findKey, so a row deleted meanwhile is skipped silently. ReadStatus
 * turns engine errors into nullopt and logs each distinct error once; ResetAlarm and ResetAll hand
 * the rows the form showed to TStatusResets.
 */
#include "StatMapData.h"

#include "FieldAccess.h"
#include "KUV_DM.h"
#include "settings/KuvFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

using namespace FieldAccess;

namespace {

using Map = Tbl::maps;
using A = Tbl::Alarm;
using St = Tbl::statalrm;

// Only maps rows with this level are listed as screens.
constexpr int kScreenLevel = 1;
// Marks a missing place, for coordinates and for an alarm's screen alike.
constexpr int kNotPlaced = -1;
// The name every new screen has until it is renamed.
const QString kNewScreen = QStringLiteral("nieuw");
const QString kStatusError = QStringLiteral("error in status map refresh");

} // namespace

// --- The grid and the pictures -------------------------------------------------------------------

int StatMap::Snap(int value)
{
    // lrint rounds in the current rounding mode, to the nearest with a half to the even neighbour.
    const long cells = std::lrint(double(value) / kGrid);
    // Example: 1.5*kGrid is 1.5 cells and rounds to 2 cells, and 2.5*kGrid also rounds to 2. A
    // negative result is clamped to 0, so nothing lands left of or above the first cell.
    return cells < 0 ? 0 : int(cells) * kGrid;
}

QPoint StatMap::Snap(QPoint point) { return {Snap(point.x()), Snap(point.y())}; }

QPoint StatMap::FreeSpot(QPoint snapped, const std::vector<QPoint> &taken)
{
    // Steps straight down one grid cell at a time until the spot is not taken; taken is finite, so
    // the loop ends. Example: (0,0) with (0,0) and (0,kGrid) taken gives (0,2*kGrid).
    QPoint spot = snapped;
    while (std::find(taken.begin(), taken.end(), spot) != taken.end())
        spot.ry() += kGrid;
    return spot;
}

StatMap::TPicture StatMap::PictureFor(int lowestStatMeld, bool blinkPhase)
{
    // Status 1 switches between two pictures on blinkPhase, and 2 and 3 each have their own
    // picture; any other value, 0 included, shows the quiet picture.
    switch (lowestStatMeld) {
    case 1: return blinkPhase ? kBlinkOn : kBlinkOff;
    case 2: return kStatus2;
    case 3: return kStatus3;
    default: return kQuiet;
    }
}

QString StatMap::OverviewBase() { return QStringLiteral("default"); }

// Example: screen 7 gives "img7"; PictureFile adds the extension.
QString StatMap::ScreenBase(int screenId) { return QStringLiteral("img") + QString::number(screenId); }

// --- Screens -------------------------------------------------------------------------------------

TStatMapData::TStatMapData(TdmKuv &dm) : m_dm(dm) { }

namespace {

// A new screen "nieuw", not placed, through the caller's cursor of maps.DB; its ID.
int AppendScreen(TTableOf<Map> &maps)
{
    maps.append();
    Set(maps, Map::naam, kNewScreen);
    Set(maps, Map::nivo, kScreenLevel);
    Set(maps, Map::x, kNotPlaced);
    Set(maps, Map::y, kNotPlaced);
    maps.post();
    // The ID is read from the cursor after post, so it is the ID of the row just written.
    return Int(maps, Map::ID);
}

// Writes the fields of the screen with the ID, when it is (still) there: a screen another console
// deleted meanwhile has nothing left to change.
void WriteScreen(TDatabase &db, int id, std::initializer_list<std::pair<TTableField<Map>, QVariant>> values)
{
    // Picks up other consoles' writes first, so findKey cannot find a screen that was deleted
    // meanwhile.
    db.checkForChanges();
    TTableOf<Map> maps(&db);
    maps.open();
    if (!maps.findKey({id}))
        return;
    maps.edit();
    // A failed write cancels the edit, so the cursor is not left editing, and then the exception
    // goes on.
    try {
        for (const auto &[field, value] : values)
            maps.setValue(field, value);
        maps.post();
    } catch (...) {
        maps.cancel();
        throw;
    }
}

} // namespace

std::vector<TMapScreen> TStatMapData::Screens()
{
    TDatabase &db = m_dm.Database();
    db.checkForChanges();
    TTableOf<Map> maps(&db);
    maps.open();
    // An empty table gets one unplaced screen here, so the map always has a screen to show; this
    // read can therefore write.
    if (maps.isEmpty())
        AppendScreen(maps);
    std::vector<TMapScreen> screens;
    for (maps.first(); !maps.eof(); maps.next()) {
        // Rows of other levels stay in the table but are not screens.
        if (Int(maps, Map::nivo) != kScreenLevel)
            continue;
        TMapScreen s;
        s.id = Int(maps, Map::ID);
        s.naam = Str(maps, Map::naam);
        const QVariant x = maps.value(Map::x);
        const QVariant y = maps.value(Map::y);
        // A screen whose place was never stored counts as not placed.
        s.pos = QPoint(x.isNull() ? kNotPlaced : x.toInt(), y.isNull() ? kNotPlaced : y.toInt());
        screens.push_back(std::move(s));
    }
    return screens;
}

int TStatMapData::AddScreen()
{
    TTableOf<Map> maps(&m_dm.Database());
    maps.open();
    return AppendScreen(maps);
}

void TStatMapData::RenameScreen(int id, const QString &name) { WriteScreen(m_dm.Database(), id, {{Map::naam, name}}); }

void TStatMapData::DeleteScreen(int id)
{
    TTableOf<Map> maps(&m_dm.Database());
    maps.open();
    // Only the maps row goes; alarms that name the screen keep its ID.
    if (maps.findKey({id}))
        maps.deleteRecord();
}

void TStatMapData::PlaceScreen(int id, QPoint pos)
{
    WriteScreen(m_dm.Database(), id, {{Map::x, pos.x()}, {Map::y, pos.y()}});
}

// --- Alarms on the screens -----------------------------------------------------------------------

std::vector<TMapAlarm> TStatMapData::AlarmsOn(int screenId)
{
    TTableOf<Tbl::Alarm> alarms(&m_dm.Database());
    // Only alarms on this screen; unplaced ones carry -1.
    alarms.setFilter(Tbl::Eq(A::mapSherm, screenId));
    alarms.setFiltered(true);
    alarms.open();
    TTableOf<Tbl::Lokatie> locations(&m_dm.Database());
    locations.setIndexFieldNames(Tbl::Lokatie::Lokatiecode);
    locations.open();
    std::vector<TMapAlarm> placed;
    for (alarms.first(); !alarms.eof(); alarms.next()) {
        TMapAlarm a;
        a.sysNr = Int(alarms, A::AlarmSysNr);
        a.pos = QPoint(Int(alarms, A::mapX), Int(alarms, A::mapY));
        const QString location =
            locations.findKey({alarms.value(A::Lokatiecode)}) ? Str(locations, Tbl::Lokatie::Naam) : QString();
        a.naam = Str(alarms, A::Omschrijving);
        a.hint = location + QStringLiteral(" - ") + a.naam;
        placed.push_back(std::move(a));
    }
    return placed;
}

void TStatMapData::PlaceAlarm(int sysNr, int screenId, QPoint pos)
{
    m_dm.Database().checkForChanges();
    TTableOf<Tbl::Alarm> alarms(&m_dm.Database());
    alarms.open();
    // An alarm another program deleted meanwhile has no place left to take.
    if (!alarms.findKey({sysNr}))
        return;
    alarms.edit();
    try {
        Set(alarms, A::mapSherm, screenId);
        Set(alarms, A::mapX, pos.x());
        Set(alarms, A::mapY, pos.y());
        alarms.post();
    } catch (...) {
        alarms.cancel();
        throw;
    }
}

// The screen and both coordinates become -1, so the alarm leaves every screen and AlarmScreens no
// longer lists it.
void TStatMapData::UnplaceAlarm(int sysNr) { PlaceAlarm(sysNr, kNotPlaced, QPoint(kNotPlaced, kNotPlaced)); }

std::map<int, int> TStatMapData::AlarmScreens()
{
    TTableOf<Tbl::Alarm> alarms(&m_dm.Database());
    // Screen numbers of 0 or less, -1 for unplaced among them, are left out.
    alarms.setFilter(Tbl::Gt(A::mapSherm, 0));
    alarms.setFiltered(true);
    alarms.open();
    std::map<int, int> screens;
    for (alarms.first(); !alarms.eof(); alarms.next())
        screens[Int(alarms, A::AlarmSysNr)] = Int(alarms, A::mapSherm);
    return screens;
}

std::vector<TMapTreeLocation> TStatMapData::AlarmTree()
{
    TTableOf<Tbl::Lokatie> locations(&m_dm.Database());
    locations.open();
    std::map<int, QString> names;
    for (locations.first(); !locations.eof(); locations.next())
        names[Int(locations, Tbl::Lokatie::Lokatiecode)] = Str(locations, Tbl::Lokatie::Naam);

    struct TShown {
        QString location;
        int code;
        TMapTreeAlarm alarm;
    };
    std::vector<TShown> shown;
    TTableOf<Tbl::Alarm> alarms(&m_dm.Database());
    // Only alarms whose status_tonen is 1 enter the tree.
    alarms.setFilter(Tbl::Eq(A::status_tonen, 1));
    alarms.setFiltered(true);
    alarms.open();
    for (alarms.first(); !alarms.eof(); alarms.next()) {
        const int code = Int(alarms, A::Alarmcode);
        const auto name = names.find(Int(alarms, A::Lokatiecode));
        // An alarm of a location that is gone has nothing to hang below.
        if (name == names.end())
            continue;
        shown.push_back({name->second,
                         code,
                         {Int(alarms, A::AlarmSysNr),
                          QString::number(code) + QStringLiteral(": ") + Str(alarms, A::Omschrijving)}});
    }
    // Sorted by location name, then by alarm code; the sort is stable, so alarms with the same
    // name and code keep their table order.
    std::stable_sort(shown.begin(), shown.end(), [](const TShown &a, const TShown &b) {
        return a.location != b.location ? a.location < b.location : a.code < b.code;
    });
    std::vector<TMapTreeLocation> tree;
    for (TShown &s : shown) {
        // A new node starts where the name changes, so two locations with the same name share one
        // node.
        if (tree.empty() || tree.back().naam != s.location)
            tree.push_back({s.location, {}});
        tree.back().alarms.push_back(std::move(s.alarm));
    }
    return tree;
}

// --- The live status -----------------------------------------------------------------------------

void TStatMapData::LogFailure(const QString &what, const QString &message)
{
    m_dm.WriteConsoleLog(what + QStringLiteral(": ") + message);
}

std::optional<std::vector<TMapStatus>> TStatMapData::ReadStatus()
{
    try {
        std::vector<TMapStatus> rows;
        for (TStatusLine &line : TStatusResets::ReadLines(m_dm.Database())) {
            const int sysNr = line.row.Int(St::AlarmSysNr);
            const int statMeld = line.row.Int(St::StatMeld);
            rows.push_back({std::move(line.row), sysNr, statMeld, std::move(line.alarmNaam), std::move(line.bericht)});
        }
        // A good read clears the remembered error, so the next failure is logged again even when
        // its message is the same.
        m_lastStatusError.clear();
        return rows;
    } catch (const EDBEngineError &e) {
        // The engine may hold the table this moment; the next tick tries again. A failure that
        // repeats every half second is written once, until a read succeeds.
        if (e.message() != m_lastStatusError) {
            m_lastStatusError = e.message();
            LogFailure(kStatusError, e.message());
        }
        // nullopt tells the caller that the read failed, unlike an empty vector, which means there
        // are no status rows.
        return std::nullopt;
    }
}

void TStatMapData::ResetAlarm(int sysNr, const std::vector<TMapStatus> &shown)
{
    std::vector<TKeyedRow<St>> rows;
    // Every shown row of the alarm goes, as it was read, in one call.
    for (const TMapStatus &s : shown)
        if (s.sysNr == sysNr)
            rows.push_back(s.row);
    TStatusResets::DeleteRows(m_dm.Database(), rows);
}

int TStatMapData::ResetAll(const std::vector<TMapStatus> &shown)
{
    std::vector<TKeyedRow<St>> rows;
    for (const TMapStatus &s : shown)
        rows.push_back(s.row);
    // Returns what TStatusResets::ResetAll returns.
    return TStatusResets::ResetAll(m_dm.Database(), rows);
}

// --- Pictures ------------------------------------------------------------------------------------

QString TStatMapData::PictureFile(const QString &base) const
{
    const QDir folder(m_dm.ImgFolder());
    const QStringList names = folder.entryList(QDir::Files | QDir::Readable);
    // The extension loop is the outer one, so a .bmp is chosen before a .jpg of the same base.
    // Names are compared without regard to case, and the result is empty when neither file exists.
    for (const QString &ext : {QStringLiteral(".bmp"), QStringLiteral(".jpg")})
        for (const QString &name : names)
            if (name.compare(base + ext, Qt::CaseInsensitive) == 0)
                return folder.filePath(name);
    return {};
}

TStatMapData::TImportResult TStatMapData::ImportPicture(const QString &source, const QString &base)
{
    const QString folderPath = m_dm.ImgFolder();
    QString error;
    if (!KuvFiles::MakeFolder(folderPath, &error)) {
        LogFailure(QStringLiteral("Image folder cannot be created"), error);
        return {TImport::FolderFailed, error};
    }
    // Only the last four characters count, in any case, so "x.jpeg" is refused as UnknownFormat.
    const QString ext = source.right(4).toUpper();
    if (ext != QLatin1String(".BMP") && ext != QLatin1String(".JPG"))
        return {TImport::UnknownFormat, {}};
    // The name in the folder is ours alone: the base name (never a path) and one of two fixed
    // extensions.
    const QString target = base + (ext == QLatin1String(".BMP") ? QStringLiteral(".BMP") : QStringLiteral(".JPG"));
    QDir folder(folderPath);
    // The staging name starts with a dot and ends in .new, so it never matches base.bmp or
    // base.jpg in the removal below.
    const QString staging = folder.filePath(QStringLiteral(".") + target + QStringLiteral(".new"));
    // QFile::copy does not overwrite, so a staging file left by an earlier import is removed
    // first.
    QFile::remove(staging);
    QFile copy(source);
    if (!copy.copy(staging)) {
        // The old pictures stay: choosing a file that cannot be read loses nothing.
        LogFailure(QStringLiteral("Picture copy"), source + QStringLiteral(": ") + copy.errorString());
        return {TImport::CopyFailed, copy.errorString()};
    }
    // Every entry with the base name and either extension goes, in any case and hidden or system
    // ones too. QFile::rename refuses an existing target, and a .bmp left beside a new .jpg would
    // still be chosen first by PictureFile.
    for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden))
        for (const QString &old : {QStringLiteral(".bmp"), QStringLiteral(".jpg")})
            if (name.compare(base + old, Qt::CaseInsensitive) == 0 && !folder.remove(name))
                LogFailure(QStringLiteral("Picture copy"),
                           folder.filePath(name) + QStringLiteral(" cannot be removed"));
    // If the rename fails, the staging copy is removed and the result is CopyFailed with "rename"
    // as its text.
    if (!QFile::rename(staging, folder.filePath(target))) {
        QFile::remove(staging);
        LogFailure(QStringLiteral("Picture copy"), folder.filePath(target) + QStringLiteral(" cannot be written"));
        return {TImport::CopyFailed, QStringLiteral("rename")};
    }
    return {TImport::Done, {}};
}
