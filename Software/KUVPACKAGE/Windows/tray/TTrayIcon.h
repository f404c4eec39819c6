#pragma once
// The programs' icon in the desktop's notification area: tool tip, double click, mouse buttons and a
// menu at the pointer. A desktop without a notification area (or a run without a display) gets no
// icon; the object then keeps its settings and stays quiet, and the program is reached through its
// window alone.

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    enum MouseButton { LeftButton = 1, RightButton = 2 };

    explicit TTrayIcon(QObject *parent = nullptr);

    bool Available() const { return m_icon != nullptr; } // a notification area exists
    void SetIcon(const QIcon &icon);
    void SetToolTip(const QString &text);
    QString ToolTip() const { return m_toolTip; }
    void SetVisible(bool visible);
    bool Visible() const { return m_visible; }

    // Shows the menu at the mouse pointer (does nothing without a display).
    static void PopupMenu(QMenu *menu);

    // What the icon reports on a click; public so a program without a desktop icon can be driven too.
    void HandleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void mouseDown(int button); // LeftButton or RightButton
    void doubleClicked();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QString m_toolTip;
    bool m_visible = false;
};
