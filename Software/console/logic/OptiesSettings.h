#pragma once
// What the options form reads and writes: the shared settings of Optie.DB, the preferred and backup
// network of the reporter devices in REPORTER.DB, and the note that tells the engine of a language
// change. Every row of Optie.DB is found by its full key (option number and field number); a row
// that is missing when a value is written is inserted with both key fields, so no value ever lands
// in another option's row. What the form read is kept: a setting the operator changed is written
// only while its row holds what was read, else the write is refused (ERowGone, ERowChanged) and
// nothing of it is stored; a setting the operator left as it was is not written over another
// program's value. The close's writes over Optie.DB and REPORTER.DB are one transaction.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "OptieRows.h"
#include "TypedTables.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTime>

#include <array>
#include <map>
#include <utility>
#include <vector>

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

    // The spoken system messages as the form shows them, and as it showed them when read.
    struct TMessages {
        std::array<QString, kSystemMessages> text;
        std::array<QString, kSystemMessages> shown;
    };

    explicit TOptiesSettings(TDatabase &db) : m_db(db) { }

    // speechDefault: the console's speech setting when the row is missing. Keeps what was read.
    TValues Read(bool speechDefault);
    // What the form writes at its close (system messages and reporters apart): 20/1..4, 21/1,
    // 22/1..5, 23/1 and 18/1. A value as read is only added where its row is missing.
    void WriteAtClose(const TValues &v);
    // The whole close: the reporters' networks, the changed system messages and the values above,
    // all or nothing. A refused write leaves what was read as it was.
    void WriteAtClose(const TValues &v, const QMap<int, TPreference> &preferences, const TMessages &messages);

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
    // Message n of messages.text that differs from its shown text, stored; how many were stored.
    int WriteSystemMessages(const TMessages &messages);

    // The e-mail report profiles to choose from: ID and name, by ID.
    static std::vector<std::pair<int, QString>> Profiles(TDatabase &db);

    // The reporters with a pair of lists on the form: 1 to 7, 9 and 10. A missing row is skipped.
    static const QList<int> &PreferenceReporters();
    // Keeps what was read; a reporter whose networks are as read is not written.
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
    using TKey = TOptieRows::TKey;
    using TValue = TOptieRows::TValue;
    // The rows the close writes, with the values they get from v.
    static std::vector<std::pair<TKey, TValue>> CloseRows(const TValues &v);
    static std::vector<TKey> ShownKeys();

    TDatabase &m_db;
    TOptieRows m_rows;
    TValues m_read;
    std::map<int, TKeyedRow<Tbl::REPORTER>> m_reporters; // as read, by ReporterID
    QMap<int, TPreference> m_readPreferences;
};
