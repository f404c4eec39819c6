#pragma once
// The live alarm status the engine keeps in statalrm.DB, one line per shown row, read again every
// second. From it an operator with the reset right clears one finished row or all of them, and a
// right click on a line (or the menu key) opens the temporary disabling of that line's alarm. Every
// step acts on the rows the operator sees, by their keys: a line whose row the engine cleared or moved
// on meanwhile is refused with a message, and the list is read again.

#include "IdleClosable.h"
#include "StatusPrompts.h"
#include "StatusResets.h"
#include "TickGuard.h"

#include <QDate>
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTime>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TdmKuv;
class TMenuServices;
class tTVXButton;

class TfrmStatAlarm : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    TfrmStatAlarm(TdmKuv &dm, TMenuServices &menu, QWidget *parent = nullptr);
    ~TfrmStatAlarm() override;

    // One shown row as the list last read it.
    struct TRow {
        int record = 0;
        int statMeld = 0;
        int statRec = 0;
        int locatie = 0;
        int alarm = 0;
        QString bericht;
        QString statTekst;
        QDate datum;
        QTime tijd;
        bool operator==(const TRow &) const = default;
    };

    void FormShow();
    void tmrRefreshTimer();
    // Click on the reset panel of line `line` (counted from 0).
    void ResetLine(int line);
    void button1Click();
    // Right click on line `line`: the disabling of its alarm, after a login when the operator may
    // not change locations.
    void DisableLine(int line);
    bool CloseForIdleLogout() override;

    const std::vector<TRow> &Rows() const { return m_rows; }
    int CurrentLine() const { return m_current; }
    void SelectLine(int line);
    // The line widgets shown now, one per row.
    int LineCount() const;
    QWidget *Line(int line) const;
    // Whole lines that fit in the grid's height.
    int VisibleLines() const;
    bool ResetPanelsShown() const { return m_showResetPanels; }
    // The picture of a status (1 to 4); null for any other.
    QPixmap StatusPicture(int statMeld) const;

    tTVXButton *button1 = nullptr;
    tTVXButton *sbExit = nullptr;
    QTimer *tmrRefresh = nullptr;
    QScrollArea *grid = nullptr;

    static constexpr int kLineHeight = 21;
    static constexpr int kLinePitch = 19;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class TLine;
    void Build();
    QWidget *BuildHeader();
    void LoadPictures();
    void ReadRows();
    void ShowRows();
    void ReadAndShowRows();

    TdmKuv &m_dm;
    TStatusPrompts m_prompts;
    TTickGuard m_tick;
    QVBoxLayout *m_lines = nullptr;
    std::vector<TLine *> m_lineWidgets;
    std::vector<TRow> m_rows;
    std::vector<TStatusLine> m_shown; // the rows of m_rows as read, by their keys
    std::array<QPixmap, 4> m_pictures;
    QPointer<QDialog> m_disabling;
    int m_current = -1;
    bool m_firstTick = true;
    bool m_showResetPanels = true;
};
