/*
 * Turns the [Dupline] settings into a driver: only the simulator is known, and each refusal
 * returns null with its reason in why.
 */
#include "DuplineDrivers.h"

#include "DuplineSimDriver.h"

std::unique_ptr<TDuplineDriver> MakeDuplineDriver(const TDuplineDriverChoice &choice, QString &why)
{
    // Trimmed and lowered, so "Sim" or " sim " also choose the simulator; the refusal below quotes
    // the setting as written.
    const QString name = choice.Driver.trimmed().toLower();
    if (!choice.Section) {
        why = QStringLiteral("KUVLOCAL.INI has no section [Dupline] (its keys Driver and Port name the master driver)");
        return nullptr;
    }
    if (name.isEmpty()) {
        why = QStringLiteral("no Dupline driver is set ([Dupline] Driver)");
        return nullptr;
    }
    if (name != QLatin1String("sim")) {
        why = QStringLiteral("no Dupline driver \"%1\" ([Dupline] Driver)").arg(choice.Driver);
        return nullptr;
    }
    if (choice.Port < 1 || choice.Port > 65535) {
        why = QStringLiteral("the Dupline simulator has no port ([Dupline] Port)");
        return nullptr;
    }
    why.clear();
    return std::make_unique<TDuplineSimDriver>(choice.Host, quint16(choice.Port));
}
