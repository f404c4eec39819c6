#pragma once
// TKuvPoortView: the gateway's main window, a view of the program object TKuvPoort. It starts hidden
// (the engine starts the gateway without a window) and is shown from the tray icon; each port the
// program opens gets a port window (TRS232View) in it, tiled or cascaded, which goes when the port
// closes. Closing the window only hides it.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>

class QMdiArea;
class TKuvPoort;
class TRS232View;
class TTrayIcon;
class TVersionInfo;
class tTVXButton;

class TKuvPoortView : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int PortCount = 10;

    // version is the program's full version text, for the caption and the tray icon.
    TKuvPoortView(TKuvPoort &program, const QString &version, QWidget *parent = nullptr);
    ~TKuvPoortView() override;

    bool WindowShown() const { return m_windowShown; }
    TRS232View *PortWindow(int n) const;

    // Window handlers.
    void sbAfslClick();
    void sbClearClick();
    void sbTileClick();
    void sbCascadeClick();
    void TrayX1DblClick();

    // Components.
    QMdiArea *MdiArea = nullptr;
    QWidget *Panel1 = nullptr;
    tTVXButton *sbAfsl = nullptr;
    tTVXButton *sbClear = nullptr;
    tTVXButton *sbTile = nullptr;
    tTVXButton *sbCascade = nullptr;
    TTrayIcon *TrayX1 = nullptr;
    TVersionInfo *VersionInfo1 = nullptr;
    QTimer CloseTimer;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildWindow();
    void PortOpened(int n);
    void PortClosing(int n);
    void ArrangePorts();
    void HideAll();

    TKuvPoort &m_program;
    std::array<QPointer<TRS232View>, PortCount + 1> m_ports{};
    bool m_windowShown = false;
    bool m_tile = true;
};

// Reads the program's version fields: answers the full version text for the captions and leaves
// the short one, as the version table holds it, in VersionText().
QString LoadPoortVersion();
