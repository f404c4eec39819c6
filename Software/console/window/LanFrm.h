#pragma once
// The NuDam module status of one location: a column of LEDs beside the descriptions of the
// location's alarms 1 to 16, red for an active input and green for a quiet one, read from the
// module's LDD in ND_Mod.DB every half second, as KuvLocal writes it. Each tick reads the module
// again by the location's code; a location chosen after another program deleted it is said.

#include "IdleClosable.h"
#include "NudamStatus.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;
class TdmKuv;
class TmButton;
class tTVXButton;

class TfrmLan : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmLan(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmLan() override;

    void FormShow();
    // A location picked in the lookup (its position there).
    void dbluLocOmsClick(int index);
    void RefreshTimer();
    bool CloseForIdleLogout() override;

    int CurrentLocation() const { return m_location; }
    TmButton *Led(int i) const { return m_leds.at(size_t(i - 1)); } // 1 to 17
    // The inputs the shown module has (0: none shown).
    int InputsShown() const { return m_inputs; }

    QComboBox *dbluLocOms = nullptr;
    QLineEdit *dbeNaam = nullptr;
    QTableWidget *strgAlarms = nullptr;
    QWidget *pnlLeds = nullptr;
    QLabel *lblStatus = nullptr;
    tTVXButton *sbExit = nullptr;
    QTimer *tmrRefresh = nullptr;
    TmButton *ledQuiet = nullptr;
    TmButton *ledActive = nullptr;

    static constexpr int kRefreshMs = 500;

protected:
    void done(int result) override;

private:
    void Build();
    void FillLocations();
    void ShowModule();
    QString LedName(int input) const;

    TdmKuv &m_dm;
    std::array<TmButton *, NudamStatus::kLeds> m_leds{};
    int m_location = -1;
    int m_inputs = 0;
    bool m_closed = false;
};
