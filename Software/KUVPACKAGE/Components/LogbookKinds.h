#pragma once
// The event kinds of the logbook (`SysActieNummer` of Logboek.DB): the one list every program
// writes and reads them by. The numbers are stored and sent in "[KUV LOGSTAT" lines, so they never
// change; a name says the situation its writer logs.

namespace LogbookKind {
constexpr int kStationConfirmed = 1; // the operator confirms at the local alarm station
constexpr int kCallOutFinished = 2; // the call-out reaches its end states
constexpr int kCallAnswered = 4; // a reporter was delivered or a call was answered
constexpr int kTestCall = 5;
constexpr int kNewAlarm = 6;
constexpr int kRestore = 7;
constexpr int k24HourReport = 8; // a 24-hour report came in
constexpr int kServicemanCalled = 9;
constexpr int kNextCalled = 10; // the next serviceman or line is called
constexpr int kCallOutAvailable = 11;
constexpr int kNotDelivered = 12;
constexpr int kEngineStopped = 15; // the operator stops the engine
constexpr int kEngineStarted = 16; // also a channel's answer to an alarm message of its device
constexpr int kChannelInitialised = 21; // the channel and its device are initialised or programmed
constexpr int k24HourCheck = 22; // the daily check of the alarms under the 24-hour check
constexpr int kRestoreForwarded = 23;
constexpr int kEndedWithoutCallOut = 24; // refused, disabled, closed or reset by an operator
constexpr int kOutputSwitched = 25;
constexpr int kCallOutStarts = 26;
constexpr int kCallOutEnded = 100;
} // namespace LogbookKind
