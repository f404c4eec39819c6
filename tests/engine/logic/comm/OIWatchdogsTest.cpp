// The open interface watchdogs that "[KUV WD " kicks.
#include "CommFixture.h"

namespace {

TEST(OIWatchdogs, KicksArmCountCollisionsAndIdsOutsideTheRangeUseZero)
{
    TOIWatchdogs w;
    const QDateTime t0(QDate(2026, 3, 16), QTime(10, 0), Qt::UTC);
    EXPECT_FALSE(w.Kick(0, 3, t0));
    EXPECT_FALSE(w.Started());
    EXPECT_FALSE(w.Deadline(3).isValid());

    // Id 2 every 30 s: the first counts as slow, then +2 each, the fifth is the collision.
    QList<bool> collisions;
    QList<int> counters;
    for (int k = 0; k < 6; ++k) {
        collisions << w.Kick(5, 2, t0.addSecs(30 * k));
        counters << w.Counter(2);
    }
    EXPECT_EQ(collisions, (QList<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(counters, (QList<int>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(w.Deadline(2), t0.addSecs(150 + 300));
    // Kicks 35 s apart bring the counter down by one.
    w.Kick(5, 2, t0.addSecs(150 + 35));
    EXPECT_EQ(w.Counter(2), 9);

    EXPECT_FALSE(w.Kick(3, 12, t0));
    EXPECT_EQ(w.Deadline(0), t0.addSecs(180));
    EXPECT_EQ(w.LastKick(0), t0);
    EXPECT_TRUE(w.Started());
}

TEST(OIWatchdogs, AlarmMessagesById)
{
    EXPECT_EQ(TOIWatchdogs::AlarmMessage(0), "00,9999051");
    EXPECT_EQ(TOIWatchdogs::AlarmMessage(1), "00,9999111");
    EXPECT_EQ(TOIWatchdogs::AlarmMessage(9), "00,9999191");
}

class OIWatchdogHubTest : public CommFixture { };

TEST_F(OIWatchdogHubTest, ACollisionOverTcpRaisesTheIdsSystemAlarm)
{
    adjustSetup = [](TKuvCommSetup &s) { s.kickOIWatchdog = nullptr; }; // a hub on its own
    MakeHub();
    hub->FormCreate();
    alarms.clear();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(hub->HandleOICommand("[KUV WD 05 4]", nullptr), "OK");
        clock.advanceSeconds(30);
    }
    EXPECT_EQ(alarms, QStringList{"00,9999141"});
    EXPECT_EQ(DiagnosticsWith("OI watchdog collision, id:4"), 1);
    EXPECT_EQ(hub->OIWatchdogs().Deadline(4), UtcNow().addSecs(-30 + 300));
}

TEST_F(OIWatchdogHubTest, WithTheAlarmFormsRegistryTheHubCountsNothingItself)
{
    MakeHub();
    hub->FormCreate();
    alarms.clear();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(hub->HandleOICommand("[KUV WD 05 4]", nullptr), "OK");
        clock.advanceSeconds(30);
    }
    // Every kick went to the one registry; none raised a second alarm here.
    EXPECT_EQ(kicks.size(), 5);
    EXPECT_TRUE(alarms.isEmpty());
    EXPECT_FALSE(hub->OIWatchdogs().Deadline(4).isValid());
}

} // namespace
