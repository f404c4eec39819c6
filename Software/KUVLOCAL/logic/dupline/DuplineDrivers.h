#pragma once
// The Dupline driver named in KUVLOCAL.INI, section [Dupline]: "Driver=sim" is the network
// simulator at "Host" (default 127.0.0.1) and "Port". Any other name, or none, gives no driver,
// with the reason to show (naming the section and key): the field interface then says that its
// Dupline network cannot start.

#include "DuplineDriver.h"

#include <QString>

#include <memory>

struct TDuplineDriverChoice {
    QString Driver; // "sim", or empty when none is set
    bool Section = true; // KUVLOCAL.INI has the section [Dupline]
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 0; // 0 when none is set
};

std::unique_ptr<TDuplineDriver> MakeDuplineDriver(const TDuplineDriverChoice &choice, QString &why);
