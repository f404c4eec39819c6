#pragma once
// A form's children outlive the form's own part of the object: QWidget's destructor deletes them
// after the derived class is gone, and an edit that loses its focus then still says it was left.
// A form whose slots read its members calls this from its destructor, so no child reaches it then.

class QObject;

void DisconnectChildSignals(QObject *receiver);
