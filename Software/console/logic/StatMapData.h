#pragma once
// The floor plans' data and decisions, without widgets: the screens of maps.DB, the alarms placed on
// them (the map fields of ALARM.DB), the live status of the placed alarms, the 24-pixel grid and the
// pictures in the image folder. The floor plan form shows what this hands it and calls it for every
// change, so each rule is tested without a window.

#include "KuvTables.h"
#include "StatusResets.h"
#include "TypedTables.h"

#include <QPoint>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class TdmKuv;

namespace StatMap {

// The grid that placed buttons snap to, and the size of a button (square without labels).
constexpr int kGrid = 24;
constexpr int kLabelWidth = 120;

// A coordinate on the grid: round(value / 24) * 24, a half to the even neighbour, never negative.
int Snap(int value);
QPoint Snap(QPoint point);
// A snapped spot that no other button takes: 24 pixels further down each time it is taken.
QPoint FreeSpot(QPoint snapped, const std::vector<QPoint> &taken);

// The pictures of the form's image list: 0 quiet, 1 status 2, 2 status 3, 3 and 4 the two phases of
// the blinking status 1.
enum TPicture { kQuiet = 0, kStatus2 = 1, kStatus3 = 2, kBlinkOn = 3, kBlinkOff = 4, kPictureCount = 5 };
// The picture of the lowest status of a button's rows in the given blink phase.
TPicture PictureFor(int lowestStatMeld, bool blinkPhase);

// The picture base names: the overview "default", screen n "img<n>".
QString OverviewBase();
QString ScreenBase(int screenId);

} // namespace StatMap

// A screen of maps.DB (nivo 1) with the place of its button on the overview; (-1, -1) not placed.
struct TMapScreen {
    int id = 0;
    QString naam;
    QPoint pos{-1, -1};
    bool Placed() const { return pos.x() >= 0 && pos.y() >= 0; }
};

// An alarm placed on a screen, with the hint of its button.
struct TMapAlarm {
    int sysNr = 0;
    QPoint pos;
    QString naam; // the alarm's description
    QString hint; // location name, " - ", alarm description
};

// The alarm tree: the locations by name, their shown alarms by code.
struct TMapTreeAlarm {
    int sysNr = 0;
    QString text; // code, ": ", description
};
struct TMapTreeLocation {
    QString naam;
    std::vector<TMapTreeAlarm> alarms;
};

// A row of the live status list (StatRec 1), kept by its key as it was read.
struct TMapStatus {
    TKeyedRow<Tbl::statalrm> row;
    int sysNr = 0;
    int statMeld = 0;
    QString alarmNaam;
    QString bericht;
};

class TStatMapData {
public:
    explicit TStatMapData(TdmKuv &dm);

    // The screens in key order; an empty maps.DB first gets the screen "nieuw".
    std::vector<TMapScreen> Screens();
    // A new screen "nieuw", not placed; its ID.
    int AddScreen();
    void RenameScreen(int id, const QString &name);
    // The screen's row only: alarms that pointed to it keep their values.
    void DeleteScreen(int id);
    // The screen's button at pos; (-1, -1) takes it off the overview.
    void PlaceScreen(int id, QPoint pos);

    // The alarms whose button stands on the screen, by system number.
    std::vector<TMapAlarm> AlarmsOn(int screenId);
    void PlaceAlarm(int sysNr, int screenId, QPoint pos);
    // Off its screen: screen and place become -1.
    void UnplaceAlarm(int sysNr);
    // The screen of every placed alarm (mapSherm > 0), by system number.
    std::map<int, int> AlarmScreens();
    // Every alarm shown in the status (status_tonen 1), below its location; locations by name,
    // alarms by code.
    std::vector<TMapTreeLocation> AlarmTree();

    // The status rows now; nothing (and the tables closed, the failure logged) when they could not be
    // read, so the next tick tries again.
    std::optional<std::vector<TMapStatus>> ReadStatus();
    // The alarm's status rows as read before the operator was asked, each only while it holds what
    // was read, in one write: a row the engine added or moved on since is never taken (ERowGone or
    // ERowChanged, and none goes).
    void ResetAlarm(int sysNr, const std::vector<TMapStatus> &shown);
    // Of the rows read before the operator was asked, every one whose status is above 2 as it is now,
    // in one write; how many went.
    int ResetAll(const std::vector<TMapStatus> &shown);

    // The picture of a base name in the image folder: ".bmp", else ".jpg", found without regard to
    // case; empty when there is none.
    QString PictureFile(const QString &base) const;

    enum class TImport { Done, FolderFailed, UnknownFormat, CopyFailed };
    struct TImportResult {
        TImport result = TImport::Done;
        QString detail; // the operating system's error code or the copy's error
    };
    // The chosen file becomes the picture of the base name: copied into the image folder as the base
    // name with the upper-cased extension, and the older pictures of that name go. Only the base name
    // and the extension name the copy, so nothing of the chosen file's name reaches outside the
    // folder; the old pictures go only once the new one is in place.
    TImportResult ImportPicture(const QString &source, const QString &base);

private:
    void LogFailure(const QString &what, const QString &message);

    TdmKuv &m_dm;
    QString m_lastStatusError;
};
