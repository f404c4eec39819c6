/*
 * Starts KuvLocal with a factory that builds the network machine for the configured net type.
 * Dupline gets the Dupline machine, whose driver is made later from the settings' driver choice;
 * every other net type gets the NuDam machine.
 */
#include "DuplStateMachine.h"
#include "DuplineDrivers.h"
#include "KuvLocalMain.h"
#include "NdStateMachine.h"

int main(int argc, char **argv)
{
    return KuvLocalMain(
        argc, argv,
        [](INetworkHost &host, const TKuvLocalSettings &settings, int netType) -> std::unique_ptr<INetworkMachine> {
            if (netType == TKuvLocalSettings::kDupline) {
                // The lambda captures the choice by value, so the driver settings are copied here,
                // not read again from settings.
                const TDuplineDriverChoice choice{settings.DuplineDriver, settings.DuplineSection, settings.DuplineHost,
                                                  settings.DuplinePort};
                return std::make_unique<TDuplStateMachine>(
                    host, [choice](QString &why) { return MakeDuplineDriver(choice, why); });
            }
            return std::make_unique<TNdStateMachine>(host);
        });
}
