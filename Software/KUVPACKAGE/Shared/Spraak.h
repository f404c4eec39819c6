#pragma once
// The speech helpers of the engine and the console: whether the Dutch engine can be used, its
// start, say and stop, the speech settings of option 18 (read by the engine whenever it speaks,
// written by the console's settings forms), speaking a text through the speech interface with the
// word pronunciations of Speech.DB, and the texts of the spoken system prompts.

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
// channel machines; the console makes one per form, over its data module's views.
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

    // The stored voice's name (the text of option 18 field 2); empty when the row is missing.
    QString SpeechVoiceName() const;

    // The writers. Each finds its row by its full key (option 18, the field) and adds it when it
    // is missing, so the console never depends on rows the engine seeded; nothing is cached, so
    // the engine's next utterance uses the new value. Without an options view they do nothing.
    void SetSpeechVoice(int index, const QString &name);
    void SetSpeechEngine(int engine);
    void SetSpeechRate(int rate);
    void SetSpeechVolume(int volume);
    void SetSpeechOutput(int index);
    // Prompt n (0 to 7): the number of its default text (677 + n) and the operator's own text.
    void SetSpeechPromptText(int n, const QString &text);

private:
    int speechOption(int field) const;
    // Positions the options view on the row (option 18, field), added with number 0 and an empty
    // text when missing; false without a view.
    bool speechRow(int field) const;
    void writeSpeechOption(int field, int number, const QString *text) const;

    TTableOf<Tbl::Optie> *m_optie = nullptr;
    TTableOf<Tbl::Speech> *m_words = nullptr;
};
