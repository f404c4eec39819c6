#pragma once
// The option catalogue: what each row of the settings table Optie.DB means and what each program
// assumes when the row is missing. The engine, the console and KuvLocal share the table; every one of
// their readers goes through here, so a field's meaning and its defaults are written down once.
//
// A row is found by its full key (OptieNummer, VeldNummer); N is DataVeldNummeriek, A DataVeldAlpha.
// An empty N in an existing row reads as 0. Where the engine and the console assume different
// values for a missing row, both are kept. A program that has no default for a field (it acts only
// when the row exists, like the engine's Fluency settings) reads it with the Find functions.

#include <QList>
#include <QString>
#include <QTime>

#include <optional>

#include "TypedTables.h"

class OptionCatalogue {
public:
    enum Program { Engine, Console, Local }; // KuvMeld, KuvBedien, KuvLocal
    enum Column { Numeric = 1, Alpha = 2, Both = 3 };

    // Option numbers. The channel options are numbered by their channel (port COM n).
    static constexpr int ChannelFirst = 1;
    static constexpr int ChannelLast = 10;
    static constexpr int RosterOdd = 11;
    static constexpr int RosterEven = 12;
    static constexpr int RosterSick = 13;
    static constexpr int DailyCheck = 15;
    static constexpr int Printer = 16;
    static constexpr int RosterChart = 17;
    static constexpr int Speech = 18;
    static constexpr int Fluency = 20;
    static constexpr int SpeechRetry = 21;
    static constexpr int Mail = 22;
    static constexpr int SpeechOn = 23;
    static constexpr int LocalRecover = 24;
    static constexpr int IdleLogout = 25;

    // Fields of a channel option.
    static constexpr int ChannelMode = 1; // 4 not connected; else bit 1 calls out, bit 2 takes calls
    static constexpr int ChannelRings = 2;
    static constexpr int ChannelDevice = 3; // device flag bits
    static constexpr int ChannelSlot0 = 4; // serviceman of reporter slot 0
    static constexpr int ChannelUnused = 5;
    static constexpr int ChannelSlot1 = 6;
    static constexpr int ChannelSlot2 = 7;
    static constexpr int ChannelSlot3 = 8;
    static constexpr int ChannelText = 9;
    static constexpr int ChannelLineType = 10;
    static constexpr int ChannelNotConnected = 4;
    static constexpr int LinePstn = 1;
    static constexpr int LineGsm = 2;

    // Fields of the other options.
    static constexpr int ColourFirstLine = 1; // 11, 12, 13
    static constexpr int ColourSecondLine = 2;
    static constexpr int ChartBackground = 1; // 17
    static constexpr int ChartStripes = 2;
    static constexpr int DailyCheckTime = 1; // 15
    static constexpr int PrinterOn = 1; // 16: N on, A port
    static constexpr int PrinterPerPage = 2;
    static constexpr int SpeechLanguage = 1; // 18
    static constexpr int SpeechVoice = 2;
    static constexpr int SpeechEngine = 3;
    static constexpr int SpeechRate = 4;
    static constexpr int SpeechVolume = 5;
    static constexpr int SpeechOutput = 6;
    static constexpr int SpeechPromptFirst = 7; // prompts 0 to 7 in fields 7 to 14
    static constexpr int SpeechPromptLast = 14;
    static constexpr int SpeechPromptTextBase = 677; // text number of prompt 0's default text
    static constexpr int SpeechUps = 20;
    static constexpr int FluencyVoice = 1; // 20
    static constexpr int FluencyTempo = 2;
    static constexpr int FluencyPitch = 3;
    static constexpr int FluencyVolume = 4;
    static constexpr int SpeechRetryOn = 1; // 21
    static constexpr int MailReportTime = 1; // 22
    static constexpr int MailInterval = 2;
    static constexpr int MailFolder = 3;
    static constexpr int MailReportOn = 4;
    static constexpr int MailProfile = 5;
    static constexpr int SpeechOnFlag = 1; // 23
    static constexpr int RecoverOn = 1; // 24
    static constexpr int RecoverSeconds = 2;
    static constexpr int IdleOn = 1; // 25
    static constexpr int IdleMinutes = 2;
    static constexpr int IdleResetPanels = 3;

    // How one program reads a field.
    struct Reading {
        bool hasDefault = false; // false: the program acts only when the row exists
        int numeric = 0; // N assumed for a missing row
        QString alpha; // A assumed for a missing row
        bool hasFloor = false; // a stored N below floor reads as belowFloor
        int floor = 0;
        int belowFloor = 0;
    };

    struct Entry {
        int option = 0;
        int field = 0;
        Column column = Numeric;
        QString meaning;
        Reading reading[3]; // by Program
    };

    // Every catalogued row, one entry per option and field, in key order.
    static const QList<Entry> &Entries();
    // The entry of a row; std::logic_error for a row that is not catalogued (a reader's mistake).
    static const Entry &Find(int option, int field);
    static bool Has(int option, int field);

    // The row's N as the program reads it (floor applied); nullopt when the row is missing.
    static std::optional<int> FindNumeric(TTableOf<Tbl::Optie> &optie, int option, int field, Program who);
    // The row's A (empty text when the row has none); nullopt when the row is missing.
    static std::optional<QString> FindAlpha(TTableOf<Tbl::Optie> &optie, int option, int field);

    // The value, or the program's default when the row is missing. std::logic_error when the
    // program has no default for the field or the field has no such column.
    static int ReadNumeric(TTableOf<Tbl::Optie> &optie, int option, int field, Program who);
    static QString ReadAlpha(TTableOf<Tbl::Optie> &optie, int option, int field, Program who);

    // A time-of-day text ("hh:nn:ss"): the row's time, else the program's default time (also for a
    // text that is no time); nullopt when there is neither.
    static std::optional<QTime> ReadTime(TTableOf<Tbl::Optie> &optie, int option, int field, Program who);
    static std::optional<QTime> ParseTime(const QString &text);

    // The folder of the outside mailer that a text of option 22/3 names, as a path of this
    // platform: an empty text and the Windows folder of the installations it came from
    // ("C:\pellix32\scheduler\velmora", any case, with or without a closing backslash) are the
    // mailer's folder of the platform settings (role MailerFolder); any other text with its
    // backslashes turned into slashes. The engine fetches mail there and the console shows it.
    static QString MailerFolder(const QString &optionText);
};
