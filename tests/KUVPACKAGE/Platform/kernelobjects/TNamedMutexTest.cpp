/*
 * Checks the named mutex across threads of one process. Handles opened with the same name share
 * one mutex, and a different name is separate. The owning thread may take it again and must
 * release it as often as it took it. Only the owner can release it, and destroying a handle frees
 * whatever it held. Every test uses the same name, so each must leave the mutex free for the next.
 */
#include "kernelobjects/TNamedMutex.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(NamedMutex, HandlesOfOneNameShareTheMutex)
{
    TNamedMutex mine(QStringLiteral("KUV_COMM_SYNCHRONISATIE"));
    std::promise<void> taken;
    std::promise<void> done;
    std::thread other([&] {
        TNamedMutex theirs(QStringLiteral("KUV_COMM_SYNCHRONISATIE"));
        EXPECT_TRUE(theirs.Wait(0));
        taken.set_value();
        // The other thread keeps the mutex until the main thread has finished probing; without
        // this wait it could release early, and the failed Wait below would no longer be certain.
        done.get_future().wait();
        theirs.Release();
    });
    taken.get_future().wait();
    EXPECT_FALSE(mine.Wait(20)) << "held by the other thread";
    TNamedMutex otherName(QStringLiteral("SOMETHING_ELSE"));
    EXPECT_TRUE(otherName.Wait(0));
    EXPECT_TRUE(otherName.Release());
    done.set_value();
    other.join();
    EXPECT_TRUE(mine.Wait(0));
    EXPECT_TRUE(mine.Release());
}

TEST(NamedMutex, TheOwnerMayTakeItAgainAndReleasesAsOften)
{
    TNamedMutex m(QStringLiteral("KUV_COMM_SYNCHRONISATIE"));
    ASSERT_TRUE(m.Wait(0));
    ASSERT_TRUE(m.Wait(0));
    EXPECT_TRUE(m.Release());
    bool freeElsewhere = true;
    // A fresh handle in another thread finds the mutex still taken, because two Waits and one
    // Release leave one hold.
    std::thread([&] { freeElsewhere = TNamedMutex(QStringLiteral("KUV_COMM_SYNCHRONISATIE")).Wait(0); }).join();
    EXPECT_FALSE(freeElsewhere) << "one release of two takes";
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release()) << "not owned any more";
}

TEST(NamedMutex, OnlyTheOwningThreadReleases)
{
    TNamedMutex m(QStringLiteral("KUV_COMM_SYNCHRONISATIE"));
    ASSERT_TRUE(m.Wait(0));
    bool released = true;
    std::thread([&] { released = TNamedMutex(QStringLiteral("KUV_COMM_SYNCHRONISATIE")).Release(); }).join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(m.Release());
}

TEST(NamedMutex, ClosingAHandleReleasesWhatItHeld)
{
    {
        TNamedMutex m(QStringLiteral("KUV_COMM_SYNCHRONISATIE"));
        ASSERT_TRUE(m.Wait(0));
    }
    bool obtained = false;
    std::thread([&] {
        TNamedMutex m(QStringLiteral("KUV_COMM_SYNCHRONISATIE"));
        obtained = m.Wait(0);
        if (obtained)
            m.Release();
    }).join();
    EXPECT_TRUE(obtained);
}

} // namespace
