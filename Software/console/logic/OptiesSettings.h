#pragma once
// What the options form reads and writes: the shared settings of Optie.DB, the preferred and backup
// network of the reporter devices in REPORTER.DB, and the note that tells the engine of a language
// change. Every row of Optie.DB is found by its full key (option number and field number); a row
// that is missing when a value is written is inserted with both key fields, so no value ever lands
// in another option's row.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include <array>

class TOptiesSettings {
public:
    static constexpr int kSystemMessages = 8;
    static constexpr int kPstn = 1;
    static constexpr int kGsm = 2;
    static const QString kChangeFile; // "OptieCha.nge"
    static const QString kChangeLine; // "Language Change"

    // The values of the form, as read (with the console's defaults for missing rows) and written.
    struct TValues {
        QTime dailyCheck{0, 0}; // 15/1
        bool print = false; // 16/1 N
        QString printPort; // 16/1 A
        bool perPage = false; // 16/2
        bool ups = false; // 18/20
        int language = 0; // 18/1: 0 Dutch, 1 English
        int speechModule = 0; // 18/3: 0 Wav, 1 Fluency, 2 the speech API
        int voice = 0, tempo = 5, pitch = 5, volume = 5; // 20/1..4
        bool retry = false; // 21/1
        QTime mailTime{0, 0}; // 22/1
        QString mailInterval = QStringLiteral("0"); // 22/2 as shown
        QString mailFolder; // 22/3, as a folder of this platform (the mailer's own when not set)
        bool mailReport = false; // 22/4
        int mailProfile = -1; // 22/5: mail.db ID, -1 none (0 read as none too)
        bool speechOn = true; // 23/1
    };

    // A reporter's networks: 1 PSTN, 2 GSM.
    struct TPreference {
        int preferred = kPstn;
        int backup = kPstn;
    };

    TOptiesSettings(TTableOf<Tbl::Optie> &optie, TTableOf<Tbl::REPORTER> &reporter)
        : m_optie(optie), m_reporter(reporter)
    { }

    // speechDefault: the console's speech setting when the row is missing.
    TValues Read(bool speechDefault);
    // What the form writes at its close (system messages and reporters apart): 20/1..4, 21/1,
    // 22/1..5, 23/1 and 18/1.
    void WriteAtClose(const TValues &v);

    // The rows written as the operator changes them.
    void WritePrinting(bool print, const QString &port, bool perPage);
    void WriteDailyCheck(const QTime &time);
    void WriteUps(bool ups);
    void WriteSpeechModule(int module);

    // Duty-roster colours (0x00BBGGRR) of option 11, 12, 13 or 17, field 1 or 2.
    int Colour(int option, int field);
    void WriteColour(int option, int field, int bgr);

    // The eight spoken system messages: the stored text, else the default text (text 677 + n).
    QString SystemMessage(int n, const QString &defaultText);
    // Stores message n (text, and the number of its default text) when it differs from what was shown.
    bool WriteSystemMessage(int n, const QString &text, const QString &shown);

    // The reporters with a pair of lists on the form: 1 to 7, 9 and 10. A missing row is skipped.
    static const QList<int> &PreferenceReporters();
    QMap<int, TPreference> ReadPreferences();
    void WritePreferences(const QMap<int, TPreference> &preferences);
    static QString NetworkText(int value); // 2 "GSM", anything else "PSTN"
    static int NetworkValue(const QString &text); // "GSM" 2, anything else 1

    // One row by its full key: edited when it exists, else inserted with both key fields.
    void WriteNumeric(int option, int field, int value);
    void WriteAlpha(int option, int field, const QString &text);
    void WriteBoth(int option, int field, int value, const QString &text);

    // "hh:mm:ss".
    static QString TimeText(const QTime &time);
    // The interval as stored: not a number, or below 1, gives 0.
    static int MailIntervalValue(const QString &text);
    // Appends "Language Change" to "OptieCha.nge" in the data folder, creating the file when it
    // cannot be appended to; false when it cannot be written at all.
    static bool NoteLanguageChange(const QString &dataFolder);

private:
    void Write(int option, int field, const QVariant *numeric, const QString *alpha);

    TTableOf<Tbl::Optie> &m_optie;
    TTableOf<Tbl::REPORTER> &m_reporter;
};
