/*
 * Test helpers that run a timer's timeout handlers at once and pump the Qt event queue on demand.
 */
#include "TimerDriver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

bool FireTimer(QTimer &timer)
{
    if (!timer.isActive())
        return false;
    if (timer.isSingleShot())
        timer.stop();
    // Emits timeout with a direct connection, so the connected handlers run within this call.
    return QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
}

void DrainEvents()
{
    // Deferred deletes are sent explicitly before and after, because processEvents alone does not
    // perform deleteLater outside a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Settle(int passes)
{
    for (int i = 0; i < passes; ++i)
        DrainEvents();
}
