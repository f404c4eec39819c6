/*
 * Wraps a QSystemTrayIcon that exists only with a display and a notification area. Each setter
 * records its value and passes it on only when the icon exists. Activations become the class's own
 * mouseDown and doubleClicked signals.
 */
#include "TTrayIcon.h"

#include "dialogs/Dialogs.h"

#include <QCursor>
#include <QMenu>

TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent)
{
    // m_icon then stays null, and every setter only keeps its value.
    if (Dialogs::Headless() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TTrayIcon::HandleActivation);
}

void TTrayIcon::SetIcon(const QIcon &icon)
{
    if (m_icon)
        m_icon->setIcon(icon);
}

void TTrayIcon::SetToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void TTrayIcon::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_icon)
        m_icon->setVisible(visible);
}

void TTrayIcon::PopupMenu(QMenu *menu)
{
    if (menu && !Dialogs::Headless())
        menu->popup(QCursor::pos());
}

void TTrayIcon::HandleActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    // Trigger is a primary click and Context a menu request; both are reported with the enum's
    // button number.
    case QSystemTrayIcon::Trigger: emit mouseDown(LeftButton); break;
    case QSystemTrayIcon::Context: emit mouseDown(RightButton); break;
    case QSystemTrayIcon::DoubleClick: emit doubleClicked(); break;
    // Middle clicks and unknown reasons are dropped.
    default: break;
    }
}
