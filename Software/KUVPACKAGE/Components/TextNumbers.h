#pragma once
// Numbers of the texts of the language table (`TaalTekst`) that more than one unit or program shows
// or logs, so that they stay the same text everywhere. A text only one unit uses is named in that
// unit; a number has one name in the whole tree.

namespace TextNr {
constexpr int kOperator = 51; // the login button
constexpr int kExit = 122; // the exit button and menu item
constexpr int kMessageTitle = 233; // the title of the engine's questions and messages
constexpr int kCallFailed = 251; // a call was not delivered
constexpr int kChannel = 262; // a channel, followed by its number
constexpr int kCallOutClosed = 657; // an alarm closed without (further) call-out
constexpr int kPlay = 1102; // a button that plays a message
constexpr int kRecord = 1103; // a button that records a message
constexpr int kStop = 1104; // a button that stops playing or recording

// Captions the engine's windows and the console's forms both show.
constexpr int kMenuExit = 126; // "&Afsluiten": the console's menu item, the engine's stop button
constexpr int kStatus = 364;
constexpr int kMemo = 60;
constexpr int kAlarm = 141;
constexpr int kServiceman = 106;
constexpr int kCallOut = 246;
constexpr int kOk = 447;
constexpr int kCancel = 448;

// Columns of the logbook, the local alarms and the engine's call-out lists.
constexpr int kDate = 41;
constexpr int kTime = 42;
constexpr int kLogSequenceNumber = 43;
constexpr int kLogSequence = 392; // the short caption
constexpr int kLogAlarmCode = 396;
constexpr int kServicemanHeading = 49;
constexpr int kLocationNameColumn = 244;

// The operator's login, in the engine and in the console.
constexpr int kLogIn = 145; // the login's caption and the title of its refusals
constexpr int kPassword = 144;
constexpr int kAnonymousLogin = 579;
constexpr int kEnterOperatorName = 238;
constexpr int kOperatorRefused = 239; // an unknown operator or a wrong password
} // namespace TextNr
