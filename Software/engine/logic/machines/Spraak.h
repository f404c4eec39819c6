#pragma once
// The engine's speech helpers: whether the Dutch engine can be used, its start, say and stop, the
// speech settings of option 18, speaking a text through the speech interface with the word
// pronunciations of Speech.DB, and the texts of the spoken system prompts.

#include <QString>

class QObject;
class SpVoice;
#include "TypedTables.h"

// The Dutch engine counts as available when the platform configuration allows it ([Speech]
// Fluency, on unless set to 0) and a Dutch voice is installed.
bool FluencyAvailable();
void InitTts();
void FluencySay(QObject *target, const QString &text);
void FluencyStop();
// The program's end: stop and close the Dutch engine, whether or not it was started.
void FluencyShutdown();

// The speech settings and texts, read from the views it is given (the data module's options and
// pronunciation list); without them, the defaults. The engine owns one and hands it to the
// channel machines.
class TSpraak {
public:
    void SetSources(TTableOf<Tbl::Optie> *optie, TTableOf<Tbl::Speech> *speechWords);

    // Option 18 fields 2 to 6, with their defaults for a missing row.
    int SpeechVoice() const;
    int SpeechEngine() const; // 0 and 1: the Dutch engine; 2: the speech interface
    int SpeechRate() const;
    int SpeechVolume() const;
    int SpeechOutput() const;

    // The text that the speech interface speaks for a text: each word replaced by the
    // pronunciation of the first list word equal to it without regard to case.
    QString PronouncedText(const QString &text) const;
    void SpreekTekst(SpVoice &voice, const QString &text) const;

    // The text of spoken system prompt n (0 to 7).
    QString SpeechPromptText(int n) const;

private:
    int speechOption(int field) const;

    TTableOf<Tbl::Optie> *m_optie = nullptr;
    TTableOf<Tbl::Speech> *m_words = nullptr;
};
