#pragma once
// Switching the outputs of the local interfaces by hand: one line per output with its switch
// picture; a click on a line switches the output on or off, or gives a pulse. The form only writes
// the output's row (State, and Synchonized back to 0); the engine serves the change to the interface
// program when it next asks, and the lines follow the engine's work through a refresh every second.
#include "IdleClosable.h"
#include "OutputEdits.h"

#include <QDialog>
#include <QPixmap>

#include <array>
#include <vector>

class QScrollArea;
class QTimer;
class QVBoxLayout;
class TTaal;
class TdmKuv;
class tTVXButton;

class TfrmmOutputs : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmmOutputs(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmmOutputs() override;

    void FormShow();
    // Mouse down on line `line` (counted from 0); -1: the empty area under the lines.
    void GridMouseDown(int line);
    // Mouse up, or the release timer: no line shows pressed any more.
    void GridMouseUp();
    void tmrBtnReleaseTimer();
    void tmrRefreshTimer();
    bool CloseForIdleLogout() override;

    const std::vector<TSwitchLine> &Lines() const { return m_lines; }
    int Pressed() const { return m_pressed; }
    // The picture line `line` shows now (0..3, see TOutputEdits::SwitchPicture); -1 for no line.
    int ShownPicture(int line) const;
    QWidget *LineWidget(int line) const;
    const QPixmap &Picture(int index) const { return m_pictures.at(size_t(index)); }
    // The language the lines are read out in.
    TTaal &Taal() const;

    QScrollArea *DBCtrlGridOutputs = nullptr;
    tTVXButton *sbExit = nullptr;
    QTimer *tmrBtnRelease = nullptr;
    QTimer *tmrRefresh = nullptr;

    static constexpr int kPictureWidth = 63;
    static constexpr int kPictureHeight = 18;
    static constexpr int kPanelHeight = 21;
    static constexpr int kReleaseMs = 250;
    static constexpr int kFirstTickMs = 1;
    static constexpr int kTickMs = 1000;

private:
    class TPanel;
    void Build();
    void MakePictures();
    void ReadLines();
    void ShowLines();

    TdmKuv &m_dm;
    std::array<QPixmap, 4> m_pictures;
    std::vector<TSwitchLine> m_lines;
    std::vector<TPanel *> m_panels;
    QVBoxLayout *m_panelLayout = nullptr;
    QWidget *m_empty = nullptr;
    int m_pressed = -1;
    bool m_firstTick = true;
};
