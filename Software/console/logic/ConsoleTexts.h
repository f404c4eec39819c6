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
constexpr int kSwitch = 760;
constexpr int kHintOperator = 162;
constexpr int kHintLogbook = 91;
constexpr int kHintRoster = 163;
constexpr int kHintExit = 164;

// Field captions and buttons of more than one kind of form.
constexpr int kAddress = 57;
constexpr int kCity = 58;
constexpr int kLocationPhone = 59;
constexpr int kDevicePhone = 62;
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
constexpr int kDaySchedules = 473;
constexpr int kPrintList = 469;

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

// An alarm definition's fields, and the choices of its coded ones as the locations form offers them
// and the settings export writes them.
constexpr int kLocation = 4;
constexpr int kDeviceType = 61;
constexpr int kAlarms = 63;
constexpr int kAlarmKind = 65;
constexpr int kOperatorMessage = 69;
constexpr int kCallOutType = 73;
constexpr int kLocalAlarm = 81;
constexpr int kServiceGroup = 86;
constexpr int kNumberOfPeople = 87;
constexpr int kNormallyClosed = 66;
constexpr int kNormallyOpen = 67;
constexpr int kDailyCheck = 68;
constexpr int kNone = 70;
constexpr int kWhenAlarmComesIn = 71;
constexpr int kWhenCallOutFails = 72;
constexpr int kLocalImmediately = 82;
constexpr int kLocalAfterOneMinute = 83;
constexpr int kLocalAfterFiveMinutes = 84;
constexpr int kLocalAfterThirtyMinutes = 85;
constexpr int kUrgentPriority1 = 74;
constexpr int kUrgentPriority2 = 75;
constexpr int kUrgentPriority3 = 76;
constexpr int kUrgentPriority4 = 77;
constexpr int kUrgentPriority5 = 78;
constexpr int kNotUrgent = 79;
constexpr int kOnlyWhenOnDuty = 80;
// The settings export's shorter names of the urgent call-outs.
constexpr int kUrgentShort1 = 330;
constexpr int kUrgentShort2 = 335;
constexpr int kUrgentShort3 = 336;
constexpr int kUrgentShort4 = 337;
constexpr int kUrgentShort5 = 338;

// The settings export's sections and the columns of its groups, servicemen and channels.
constexpr int kExportLocations = 319;
constexpr int kExportAlarmDefinitions = 320;
constexpr int kExportGroupMembership = 321;
constexpr int kExportServicemen = 324;
constexpr int kExportChannelSettings = 325;
constexpr int kExportCheckTime = 148;
constexpr int kGroup = 101;
constexpr int kTelephone = 107;
constexpr int kReportTo = 108;
constexpr int kCallBackTime = 109;
constexpr int kChannelCallIn = 13;
constexpr int kChannelAcceptances = 14;
constexpr int kChannelAlarms = 15;
constexpr int kChannelModem = 16;
constexpr int kChannelCallOut = 17;
constexpr int kChannelPickupTdk = 18;
constexpr int kChannelPickupIdk = 19;
constexpr int kChannelRings = 20;
constexpr int kChannelServicemen = 21;

// The logbook's columns, as the viewer shows them and the export and archive files name them.
constexpr int kLogAlarmSystemNumber = 44;
constexpr int kLogLocationNumber = 45;
constexpr int kLogLocationName = 46;
constexpr int kLogAlarmDescription = 47;
constexpr int kLogServicemanNumber = 48;
constexpr int kLogOperatorNumber = 50;
constexpr int kLogEventKind = 52;
constexpr int kLogEventText = 53;
constexpr int kLogTextMessage = 443;
constexpr int kLogServicemanOrOperator = 142;
constexpr int kLogEvent = 143;

// The operators' rights by their groups, as the accounts form shows them (beside the menu's names
// for the same texts: kHintLogbook, kMenuXml, kRosterEdit).
constexpr int kRightsFile = 546;
constexpr int kRightsSettings = 547;
constexpr int kRightsOperatorMessages = 548;
constexpr int kRightsAlarmStatus = 549;
constexpr int kRightsEngine = 550;
constexpr int kRightExportLogbook = 92;
constexpr int kRightLocations = 88;
constexpr int kRightServiceGroups = 95;
constexpr int kRightOperators = 89;
constexpr int kRightOptions = 96;
constexpr int kRightMailProfiles = 601;
constexpr int kRightAcknowledge = 93;
constexpr int kRightResetBuzzer = 94;
constexpr int kRightShowStatus = 438;
constexpr int kRightResetStatus = 439;
constexpr int kRightViewFloorPlans = 580;
constexpr int kRightEditFloorPlans = 581;
constexpr int kRightStopEngine = 97;
constexpr int kRightResetAlarms = 437;

// A form's step that did not go through: the row it showed is gone or changed, or it failed.
constexpr int kRowGone = 1301;
constexpr int kRowChanged = 1302;
constexpr int kStepFailed = 1303;

// Texts more than one form shows (buttons, headings, refusals).
constexpr int kCancelButton = 22;
constexpr int kName = 23;
constexpr int kNew = 25;
constexpr int kDeleteButton = 27;
constexpr int kMinutes = 110;
constexpr int kTo = 118;
constexpr int kCodeTaken = 196;
constexpr int kCsvFilter = 306;
constexpr int kCode = 496;
constexpr int kDescription = 497;
constexpr int kProgramVersion = 2;
constexpr int kExport = 54;
constexpr int kOperatorName = 98;
constexpr int kNewPassword = 99;
constexpr int kOf = 117;
constexpr int kDaySchedule = 135;
constexpr int kDeleting = 154;
constexpr int kSystemNumber = 192;
constexpr int kEnterCodeAndName = 197;
constexpr int kCodeOrAddressTaken = 198;
constexpr int kFieldEmpty = 199;
constexpr int kEngineNotRunning = 208;
constexpr int kOperatorNameEmpty = 241;
constexpr int kOperatorExists = 242;
constexpr int kEnterName = 351;
constexpr int kReset = 425;
constexpr int kAskReset = 427;
constexpr int kNoResetRight = 429;
constexpr int kCallOutStillRunning = 430;
constexpr int kAskResetAll = 464;
constexpr int kLocalAlarmEvent = 500;
constexpr int kEnterDescription = 531;
constexpr int kPages = 553;
constexpr int kAll = 565;
constexpr int kProfile = 602;
constexpr int kAtLocation = 638;
constexpr int kOutput = 690;
constexpr int kInterface = 704;
constexpr int kDisable = 708;
constexpr int kDisableTemporarily = 709;
constexpr int kAlarmHandling = 710;
constexpr int kDisabledUntil = 712;
constexpr int kRestore = 713;
constexpr int kAlarmHandlingChanged = 754;
constexpr int kLocalInterfacesOutputs = 759;

} // namespace TextNr
