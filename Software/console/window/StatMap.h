#pragma once
// The floor plans: the live alarm status on pictures of the site. The overview carries a button per
// screen, a screen a button per alarm placed on it; every half second each button takes the picture
// of the lowest status among its rows, the most urgent one blinking. From a screen's buttons an
// operator resets alarms or opens an alarm's disabling. In edit mode screens and alarms are placed by
// drag and drop on a 24-pixel grid, screens are named, added and deleted, and pictures loaded.

#include "StatMapData.h"
#include "StatusPrompts.h"
#include "TickGuard.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <vector>

class QAction;
class QMenu;
class QScrollArea;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TdmKuv;
class TMenuServices;
class TMapButton;
class TMapPicture;
class tTVXButton;

class TfrmStatMap : public QDialog {
    Q_OBJECT
public:
    TfrmStatMap(TdmKuv &dm, TMenuServices &menu, QWidget *parent = nullptr);
    ~TfrmStatMap() override;

    // The bar.
    void sbTerugClick();
    void sbLabelsClick();
    void sbBewerkClick();
    void sbAfbeeldingClick();
    void sbResetClick();
    // Opens the screen at a position of the screen tree.
    void OpenScreen(int treePos);
    void tmrUpdateTimer();
    // A click and a right click on a button of a screen.
    void ScreenButtonClick(int sysNr);
    void ScreenButtonRightClick(int sysNr);

    // Drops in edit mode, at a point of the picture dropped on.
    void DropScreenNode(int treePos, QPoint at);
    void DropAlarmNode(int sysNr, QPoint at);
    // A button dropped with its top left corner at `at` of its own picture.
    void DropButton(TMapButton *button, QPoint at);
    // A button dropped on either tree leaves its picture.
    void DropButtonOnTree(TMapButton *button);

    // The screen tree's menu.
    void miAddClick();
    void miEditClick();
    void miDeleteClick();

    bool EditMode() const { return m_editMode; }
    bool LabelsShown() const { return m_labels; }
    bool OverviewShown() const;
    int CurrentScreenId() const;
    const std::vector<int> &ScreenIds() const { return m_screenIds; }
    const std::vector<int> &AlarmSysNrs() const { return m_alarmSysNrs; }
    // The buttons of the overview and of the shown screen.
    std::vector<TMapButton *> OverviewButtons() const;
    std::vector<TMapButton *> ScreenButtons() const;
    // The overview button of a screen, the screen button of an alarm; nullptr when none.
    TMapButton *ScreenButton(int screenId) const;
    TMapButton *AlarmButton(int sysNr) const;
    TMapPicture *OverviewPicture() const { return m_overview; }
    TMapPicture *ScreenPicture() const { return m_screen; }
    const QPixmap &Picture(StatMap::TPicture which) const { return m_pictures[size_t(which)]; }
    TStatMapData &Data() { return m_data; }

    tTVXButton *sbTerug = nullptr;
    tTVXButton *sbLabels = nullptr;
    tTVXButton *sbBewerk = nullptr;
    tTVXButton *sbAfbeelding = nullptr;
    tTVXButton *sbReset = nullptr;
    tTVXButton *sbExit = nullptr;
    QTreeWidget *tvScherm = nullptr;
    QTreeWidget *tvAlarm = nullptr;
    QMenu *pmScherm = nullptr;
    QAction *miEdit = nullptr;
    QAction *miDelete = nullptr;
    QAction *miAdd = nullptr;
    QTimer *tmrUpdate = nullptr;
    QWidget *pnlOverview = nullptr;
    QWidget *pnlScreen = nullptr;

    static constexpr int kUpdateMs = 500;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void MakePictures();
    void Build();
    QWidget *BuildBar();
    void LayoutBar();
    void BuildOverview();
    void BuildScreen();
    void FillAlarmTree();
    void LoadPicture(TMapPicture *picture, QScrollArea *scroll, const QString &base);
    TMapButton *AddButton(TMapPicture *picture, int value, QPoint pos, const QString &caption, const QString &hint);
    void ClearButtons(TMapPicture *picture);
    void ShowStatus(const std::vector<TMapStatus> &rows);
    void UpdateMenu();
    void ScreenNameEdited(QTreeWidgetItem *item);
    std::vector<QPoint> Taken(TMapPicture *picture, const TMapButton *except) const;

    TdmKuv &m_dm;
    TMenuServices &m_menu;
    TStatusPrompts m_prompts;
    TTickGuard m_tick;
    TStatMapData m_data;
    std::array<QPixmap, StatMap::kPictureCount> m_pictures;
    QScrollArea *m_overviewScroll = nullptr;
    QScrollArea *m_screenScroll = nullptr;
    TMapPicture *m_overview = nullptr;
    TMapPicture *m_screen = nullptr;
    QSplitter *m_overviewSplit = nullptr;
    QSplitter *m_screenSplit = nullptr;
    bool m_editMode = false;
    bool m_labels = false;
    bool m_phase = false;
    bool m_alarmTreeFilled = false;
    bool m_filling = false;
    bool m_renaming = false;
    int m_current = -1; // position in the screen tree
    std::vector<int> m_screenIds;
    std::vector<QString> m_screenNames;
    std::vector<int> m_alarmSysNrs;
    std::map<int, int> m_alarmScreens; // system number -> screen
    QPointer<QDialog> m_disabling;
};

// A button on a picture: a screen's on the overview (value: its tree position), an alarm's on a
// screen (value: its system number). It draws the picture of its status and, with labels, its name.
class TMapButton : public QAbstractButton {
    Q_OBJECT
public:
    TMapButton(TfrmStatMap &form, int value, QWidget *parent);
    int Value() const { return m_value; }
    StatMap::TPicture PictureShown() const { return m_picture; }
    void SetPicture(StatMap::TPicture picture);
    void SetLabelled(bool labelled);
    QSize sizeHint() const override;

signals:
    void RightClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TfrmStatMap &m_form;
    int m_value;
    StatMap::TPicture m_picture = StatMap::kQuiet;
    bool m_labelled = false;
    QPoint m_pressAt;
};

// A picture with the buttons on it; in edit mode it takes the drops.
class TMapPicture : public QWidget {
    Q_OBJECT
public:
    TMapPicture(TfrmStatMap &form, bool overview, QWidget *parent);
    void SetPicture(const QPixmap &picture) { m_picture = picture; }
    const QPixmap &Picture() const { return m_picture; }
    bool IsOverview() const { return m_overview; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TfrmStatMap &m_form;
    bool m_overview;
    QPixmap m_picture;
};

namespace StatMap {
// The drag formats: a node of the screen tree (its position), of the alarm tree (the system number)
// and a button ("value offsetX offsetY").
inline const char *const kScreenMime = "application/x-kuv-map-screen";
inline const char *const kAlarmMime = "application/x-kuv-map-alarm";
inline const char *const kButtonMime = "application/x-kuv-map-button";
} // namespace StatMap
