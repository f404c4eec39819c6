/*
 * Tests TSpeechService, the singleton that queues utterances, synthesises them off the main
 * thread, plays the sound through a wave backend, and emits Started, Position and Finished with
 * the utterance id. The fixture records every signal as an Event, noting whether it came on the
 * main thread. Tests compare those events with a direct TEspeakSynth::Synthesise of the same text,
 * whose marks give each word's sample and text position. The service outlives each test, so SetUp
 * installs the fake backend and connects, and TearDown must disconnect and remove the backend
 * again.
 */
#include "SpeechService.h"
#include "CapturedLog.h"
#include "TimerDriver.h"
#include "audio/FakeWaveBackend.h"
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kServiceAlarm = QStringLiteral("Alarm op locatie twaalf. De brandmelder in de keuken is actief.");

struct Event {
    char kind; // 'S' started, 'P' position, 'F' finished
    quint64 id;
    int value; // position, or 1 for a cancelled finish
    bool mainThread;
};

class SpeechServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        service.SetWaveBackend(fake);
        // The lambdas capture this, so TearDown must undo these connections; otherwise the service
        // would call into a destroyed fixture during the next test.
        connections << QObject::connect(&service, &TSpeechService::Started, [this](quint64 id) { Note('S', id, 0); })
                    << QObject::connect(&service, &TSpeechService::Position,
                                        [this](quint64 id, int p) { Note('P', id, p); })
                    << QObject::connect(&service, &TSpeechService::Finished,
                                        [this](quint64 id, bool c) { Note('F', id, c ? 1 : 0); });
    }
    void TearDown() override
    {
        for (const auto &c : connections)
            QObject::disconnect(c);
        service.SetWaveBackend(nullptr);
    }

    void Note(char kind, quint64 id, int value)
    {
        // Compares with the application's thread, so an event emitted on any other thread is
        // recorded as false.
        events.push_back({kind, id, value, QThread::currentThread() == qApp->thread()});
    }
    bool Finished(quint64 id) const
    {
        return std::any_of(events.begin(), events.end(), [id](const Event &e) { return e.kind == 'F' && e.id == id; });
    }
    int Count(char kind, quint64 id) const
    {
        return int(
            std::count_if(events.begin(), events.end(), [&](const Event &e) { return e.kind == kind && e.id == id; }));
    }
    TFakeWaveOut *Output() const { return fake->OpenOutputs().isEmpty() ? nullptr : fake->OpenOutputs().last(); }

    TSpeechService &service = TSpeechService::Instance();
    std::shared_ptr<TFakeWaveBackend> fake = std::make_shared<TFakeWaveBackend>();
    QList<QMetaObject::Connection> connections;
    std::vector<Event> events;
};

TEST_F(SpeechServiceTest, EventsArriveOnTheMainThreadInOrder)
{
    // Synthesised directly with the same default parameters, giving the marks the service should
    // report.
    const TSpeechAudio expected = TEspeakSynth::Synthesise(kServiceAlarm, TSpeechParams());
    const quint64 id = service.Speak(kServiceAlarm, TSpeechParams(), "fake-out");
    // Speak only queues the work: no signal fires before it returns, but the id is pending at
    // once.
    EXPECT_TRUE(events.empty()) << "no event inside Speak";
    EXPECT_TRUE(service.Pending(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished(id); }, 10000));

    // One position per mark comes between one start and one finish; value 0 in the finish means it
    // was not cancelled.
    ASSERT_EQ(events.size(), size_t(expected.marks.size()) + 2);
    EXPECT_EQ(events.front().kind, 'S');
    EXPECT_EQ(events.back().kind, 'F');
    EXPECT_EQ(events.back().value, 0);
    for (size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, 'P');
        EXPECT_EQ(events[i].value, expected.marks[qsizetype(i - 1)].textPosition);
    }
    for (const Event &e : events) {
        EXPECT_EQ(e.id, id);
        EXPECT_TRUE(e.mainThread);
    }
    EXPECT_FALSE(service.Pending(id));
    ASSERT_EQ(fake->Plays().size(), 1);
    // The engine adds a little noise of its own, so two renderings differ in a few samples.
    EXPECT_NEAR(double(fake->Plays().at(0).samples.size()), double(expected.samples.size()),
                expected.samples.size() * 0.02);
    // A device id passed to Speak reaches the backend unchanged.
    EXPECT_EQ(fake->Plays().at(0).deviceId, QByteArray("fake-out"));
}

TEST_F(SpeechServiceTest, PositionsFollowTheSoundAsItPlays)
{
    fake->SetAutoFinish(false);
    const TSpeechAudio expected = TEspeakSynth::Synthesise(kServiceAlarm, TSpeechParams());
    const quint64 id = service.Speak(kServiceAlarm, TSpeechParams());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Output() && Output()->Playing(); }, 10000));
    EXPECT_EQ(Count('P', id), 0);

    // Play to between the fourth and fifth word: four positions, no more.
    Output()->SetPlayedSamples((expected.marks[3].sample + expected.marks[4].sample) / 2);
    // Marks 0 to 3 lie before the cursor and mark 4 after it, so exactly four positions come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count('P', id) == 4; }, 5000));
    // Settle lets any extra position arrive before the count is checked again.
    Settle();
    EXPECT_EQ(Count('P', id), 4);
    EXPECT_FALSE(Finished(id));

    // One word further on: the next position is the fifth word's, so none ran ahead meanwhile.
    QSignalSpy next(&service, &TSpeechService::Position);
    Output()->SetPlayedSamples((expected.marks[4].sample + expected.marks[5].sample) / 2);
    ASSERT_TRUE(next.wait(5000));
    Settle();
    ASSERT_EQ(Count('P', id), 5);
    EXPECT_EQ(events.back().value, expected.marks[4].textPosition);
    EXPECT_FALSE(Finished(id));

    Output()->FinishPlayback();
    // FinishPlayback delivers the finish synchronously, and every mark has been reported by then.
    ASSERT_TRUE(Finished(id));
    EXPECT_EQ(Count('P', id), expected.marks.size());
    EXPECT_EQ(events.back().kind, 'F');
}

TEST_F(SpeechServiceTest, CancelStopsPlayingAtOnceAndNothingFollows)
{
    fake->SetAutoFinish(false);
    // Twenty copies make the utterance long enough to be still playing when it is cancelled.
    QString longText;
    for (int i = 0; i < 20; ++i)
        longText += kServiceAlarm + QLatin1Char(' ');
    const quint64 id = service.Speak(longText, TSpeechParams());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Output() && Output()->Playing(); }, 10000));
    // QPointer turns null once the fake output is deleted, which the wait below relies on.
    QPointer<TFakeWaveOut> out = Output();
    out->SetPlayedSamples(11025 * 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count('P', id) > 0; }, 5000));
    const int positions = Count('P', id);

    service.Cancel(id);
    // Cancel emits Finished before it returns, with value 1 for cancelled, and the id stops being
    // pending.
    ASSERT_TRUE(Finished(id)) << "finished at once";
    EXPECT_EQ(events.back().value, 1);
    EXPECT_FALSE(service.Pending(id));
    EXPECT_TRUE(!out || !out->Playing());
    // Pushing the cursor far ahead after the cancel checks that a stopped stream reports nothing
    // more.
    if (out)
        out->SetPlayedSamples(11025 * 60);
    // Once the stream is gone there is no sound left whose position could be reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.isNull(); }, 5000));
    Settle();
    EXPECT_EQ(Count('P', id), positions);
    EXPECT_EQ(events.back().kind, 'F');
}

TEST_F(SpeechServiceTest, CancelDuringSynthesisPlaysNothing)
{
    QString longText;
    // Two hundred copies keep synthesis busy long enough for the cancel to land before any sound
    // exists.
    for (int i = 0; i < 200; ++i)
        longText += kServiceAlarm + QLatin1Char(' ');
    const quint64 id = service.Speak(longText, TSpeechParams());
    // Started comes while synthesis is still running, which makes it the moment to cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count('S', id) == 1; }, 5000));
    service.Cancel(id);
    ASSERT_TRUE(Finished(id));
    EXPECT_EQ(Count('P', id), 0);
    EXPECT_TRUE(fake->Plays().isEmpty());

    // A queued utterance that never started ends without a start.
    const quint64 first = service.Speak(kServiceAlarm, TSpeechParams());
    const quint64 second = service.Speak(kServiceAlarm, TSpeechParams());
    // Cancelling an utterance still in the queue finishes it at once, without a start.
    service.Cancel(second);
    EXPECT_TRUE(Finished(second));
    EXPECT_EQ(Count('S', second), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished(first); }, 10000));
    EXPECT_EQ(Count('S', second), 0);
    // The synthesis thread takes its work in order: the cancelled text was done with before the
    // first was spoken, so whatever it would have played had come by now.
    EXPECT_EQ(Count('P', id), 0);
    EXPECT_EQ(Count('F', id), 1);
    EXPECT_EQ(fake->Plays().size(), 1); // the first text's only
}

TEST_F(SpeechServiceTest, UtterancesAreSpokenOneAfterTheOther)
{
    const quint64 a = service.Speak(QStringLiteral("Eerste melding."), TSpeechParams());
    const quint64 b = service.Speak(QStringLiteral("Tweede melding."), TSpeechParams());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished(b); }, 10000));
    std::vector<char> order;
    for (const Event &e : events)
        if (e.kind != 'P')
            order.push_back(char(e.kind + (e.id == a ? 0 : 32)));
    EXPECT_EQ(std::string(order.begin(), order.end()), "SFsf");
    EXPECT_EQ(fake->Plays().size(), 2);
}

TEST_F(SpeechServiceTest, WithoutSoundDeviceTheUtteranceStillEnds)
{
    fake->SetOutputPresent(false);
    CapturedLog log("kuv.speech");
    const quint64 id = service.Speak(kServiceAlarm, TSpeechParams());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished(id); }, 10000));
    EXPECT_EQ(events.front().kind, 'S');
    // Without a device all eleven words are still reported, the finish is not marked cancelled,
    // and "no sound" is logged once.
    EXPECT_EQ(Count('P', id), 11);
    EXPECT_EQ(events.back().value, 0);
    EXPECT_EQ(log.Count("no sound"), 1);
}

TEST_F(SpeechServiceTest, AnUnspeakableUtteranceEndsAndIsLogged)
{
    CapturedLog log("kuv.speech");
    TSpeechParams params;
    params.voice = "no/such-voice";
    // An unknown voice id makes the utterance impossible to speak, yet it still finishes: "cannot
    // speak" is logged once, with no positions and no play.
    const quint64 id = service.Speak(kServiceAlarm, params);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Finished(id); }, 10000));
    EXPECT_EQ(Count('P', id), 0);
    EXPECT_EQ(log.Count("cannot speak"), 1);
    EXPECT_TRUE(fake->Plays().isEmpty());
}

} // namespace
