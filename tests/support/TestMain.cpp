// Every test program runs inside a QApplication on the offscreen platform, so forms, timers and
// sockets work without a display; the locale and time zone are fixed so no result depends on the
// machine the tests run on.
//
// A password hash is made at libsodium's least cost here, so that a test that makes operators
// does not wait seconds for each; the programs keep the real cost, and one test checks it.
//
// Started with KUV_TEST_CHILD set, the program is a test's helper process instead (TestChild.h).
#include "CodeerWachtwoord.h"
#include "TestChild.h"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>
#include <sodium.h>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Amsterdam", 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    QApplication app(argc, argv);
    SetPasswordHashCost({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    const int childExit = RunTestChildRoleIfAsked(argc, argv);
    if (childExit >= 0)
        return childExit;
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
