#include "KuvLocalMain.h"
#include "NdStateMachine.h"

int main(int argc, char **argv)
{
    return KuvLocalMain(argc, argv, [](INetworkHost &host) { return std::make_unique<TNdStateMachine>(host); });
}
