/*
 * Cuts every signal connection from any descendant of receiver to receiver.
 */
#include "ChildSignals.h"

#include <QObject>

void DisconnectChildSignals(QObject *receiver)
{
    for (QObject *child : receiver->findChildren<QObject *>())
        child->disconnect(receiver);
}
