#pragma once
// A line sender without a gateway: it keeps the lines queued and the ends of the link asked for;
// the link counts as up while open is set.
#include "LineSender.h"

#include <QStringList>

class TFakeLineSender : public TLineSender {
public:
    void QueuePortCommand(const QString &line) override { lines << line; }
    bool PortLinkOpen() const override { return open; }
    void ClosePortSocket() override { ++closes; }

    QStringList lines;
    bool open = false;
    int closes = 0;
};
