#pragma once
// Numbers of the texts of the language table (`TaalTekst`) that more than one unit shows or
// logs, so that they stay the same text everywhere.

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
} // namespace TextNr
