#pragma once
// The console's texts of the language table by name, beside those the programs share
// (TextNumbers.h): one namespace, so that a form names every text it shows the same way,
// `Taal().TaalTekst(TextNr::kMemo)`, and never by a bare number.

#include "TextNumbers.h"

namespace TextNr {

// The main menu and its buttons.
constexpr int kMenuFile = 158;
constexpr int kMenuLogbook = 124;
constexpr int kMenuMaintenance = 125;
constexpr int kMenuExportSettings = 329;
constexpr int kMenuXml = 631;
constexpr int kMenuImport = 626;
constexpr int kMenuExport = 625;
constexpr int kMenuAlarmStatus = 432;
constexpr int kFloorPlans = 578;
constexpr int kMenuExit = 126;
constexpr int kMenuSettings = 159;
constexpr int kMenuLocations = 127;
constexpr int kMenuOutputs = 688;
constexpr int kMenuServiceGroups = 161;
constexpr int kMenuRoster = 128;
constexpr int kMenuOperators = 129;
constexpr int kMenuOptions = 130;
constexpr int kMenuHelp = 160;
constexpr int kMenuContents = 131;
constexpr int kMenuAbout = 132;
constexpr int kLogbook = 120;
constexpr int kRoster = 121; // also the logbook's name of the roster's changes
constexpr int kAlarmStatus = 422;
constexpr int kStatus = 364;
constexpr int kSwitch = 760;
constexpr int kHintOperator = 162;
constexpr int kHintLogbook = 91;
constexpr int kHintRoster = 163;
constexpr int kHintExit = 164;

// Field captions and buttons of more than one kind of form.
constexpr int kAddress = 57;
constexpr int kCity = 58;
constexpr int kLocationPhone = 59;
constexpr int kMemo = 60;
constexpr int kDevicePhone = 62;
constexpr int kAlarm = 141;
constexpr int kDelete = 234;
constexpr int kAdd = 589;
constexpr int kCopy = 56;
constexpr int kChooseFolder = 1146;
constexpr int kListSuffix = 1128; // " (list)", after the caption of a list
constexpr int kSpeechUnavailable = 1169;

// The first administrator.
constexpr int kFirstAdminQuestion = 1123;
constexpr int kFirstAdminCaption = 1124;
constexpr int kRepeatPassword = 1125;
constexpr int kPasswordsDiffer = 1126;

// The duty roster.
constexpr int kRosterEdit = 35;
constexpr int kRosterInterval = 39;
constexpr int kRosterDays = 40;
constexpr int kStartDate = 459;
constexpr int kFindUncovered = 460;
constexpr int kScale = 461;
constexpr int kSick = 519;
constexpr int kFrom = 569;
constexpr int kUpToAndIncluding = 225;
constexpr int kServicemanColon = 728;
constexpr int kPrintProgress = 1108;

// Outputs, locations and the NuDam modules.
constexpr int kOutputOff = 1109;
constexpr int kOutputOn = 1110;
constexpr int kOutputPulsePressed = 1111;
constexpr int kOutputPulse = 699;
constexpr int kLocationName = 1113;
constexpr int kCallOutHint = 1163;
constexpr int kCallOutHelp = 1164;

// The options.
constexpr int kCheckTime = 1114;
constexpr int kReporters = 1115;
constexpr int kSystemMessages = 1116;
constexpr int kSpeechModule = 1101;
constexpr int kPlaySuffix = 1117; // ": play", after a message's caption
constexpr int kRecordSuffix = 1118;
constexpr int kBrowseSuffix = 1119;
constexpr int kTakingUpChannels = 1120;
constexpr int kMailIntervalTooLong = 1290;
constexpr int kMailerFolderMissing = 1291;
constexpr int kDailyReportNoProfile = 1292;
constexpr int kMailIntervalStoredAsZero = 1293;

// The channel settings, the recorder, the e-mail profiles, the pronunciations, the maintenance.
constexpr int kChannelTextRefused = 1294;
constexpr int kFolderNotMade = 1295;
constexpr int kProfileNeedsName = 1296;
constexpr int kPronunciationTooLong = 1297;
constexpr int kPronunciationNeedsWord = 1298;
constexpr int kPronunciationNotStored = 1299;
constexpr int kArchiveUpTo = 1300;

} // namespace TextNr
