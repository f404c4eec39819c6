/*
 * Reads and writes the speech settings kept as option 18 rows, and turns a text into what the
 * speech interface speaks. The readers go through the option catalogue and fall back to the
 * catalogue's engine reading when no options view is set. Each writer finds or adds the row for
 * its field and sets its value inside one write transaction. PronouncedText reloads the whole
 * pronunciation list on every call and swaps words one for one. SpreekTekst sets voice, output,
 * rate and volume before it speaks. The Fluency functions forward to the Dutch engine.
 */
#include "Spraak.h"

#include "FldTts.h"
#include "KuvTables.h"
#include "OptionCatalogue.h"
#include "SpVoice.h"
#include "Taal.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

#include <QStringList>

int TSpraak::speechOption(int field) const
{
    // Without an options view the value is the catalogue entry's engine reading, so the getters
    // still answer before SetSources is called.
    if (!m_optie)
        return OptionCatalogue::Find(OptionCatalogue::Speech, field).reading[OptionCatalogue::Engine].numeric;
    return OptionCatalogue::ReadNumeric(*m_optie, OptionCatalogue::Speech, field, OptionCatalogue::Engine);
}

void TSpraak::SetSources(TTableOf<Tbl::Optie> *optie, TTableOf<Tbl::Speech> *speechWords)
{
    m_optie = optie;
    m_words = speechWords;
}

bool FluencyAvailable()
{
    // The [Speech] Fluency key defaults to 1, so only an explicit 0 disallows the engine. The
    // result then goes to FluencyEngineAvailable, which has the last word.
    const bool allowed =
        PlatformConfig().ReadInteger(QString::fromLatin1(PlatformConfig::kSpeech), QStringLiteral("Fluency"), 1) != 0;
    return FluencyEngineAvailable(allowed);
}

void InitTts() { FLD_Init(); }
void FluencySay(QObject *target, const QString &text) { FLD_Say(target, text); }
void FluencyStop() { FLD_Stop(); }

void FluencyShutdown()
{
    FLD_Stop();
    FLD_Close();
}

int TSpraak::SpeechVoice() const { return speechOption(OptionCatalogue::SpeechVoice); }
int TSpraak::SpeechEngine() const { return speechOption(OptionCatalogue::SpeechEngine); }
int TSpraak::SpeechRate() const { return speechOption(OptionCatalogue::SpeechRate); }
int TSpraak::SpeechVolume() const { return speechOption(OptionCatalogue::SpeechVolume); }
int TSpraak::SpeechOutput() const { return speechOption(OptionCatalogue::SpeechOutput); }

QString TSpraak::PronouncedText(const QString &text) const
{
    QStringList words, pronunciations;
    if (TTableOf<Tbl::Speech> *t = m_words) {
        const bool wasOpen = t->active();
        if (!wasOpen)
            t->open();
        // The list is read again on every call, so a changed pronunciation applies to the next
        // text spoken.
        for (t->first(); !t->eof(); t->next()) {
            words << t->fieldByName(Tbl::Speech::Word).asString();
            pronunciations << t->fieldByName(Tbl::Speech::Pronunciation).asString();
        }
        t->close();
    }
    QStringList spoken;
    // The text is split on single spaces only, so punctuation stays attached: "pomp," does not
    // match the list word "pomp". Empty pieces from double spaces keep the spacing when the words
    // are joined again.
    for (const QString &word : text.split(QLatin1Char(' '))) {
        QString out = word;
        for (int i = 0; i < words.size(); ++i) {
            // The first match wins, so with duplicate list words only the earlier word's
            // pronunciation is used.
            if (words[i].compare(word, Qt::CaseInsensitive) == 0) {
                out = pronunciations[i];
                break;
            }
        }
        spoken << out;
    }
    return spoken.join(QLatin1Char(' '));
}

void TSpraak::SpreekTekst(SpVoice &voice, const QString &text) const
{
    // Skips up to 2147483647 sentences of whatever the voice is still speaking before the new
    // settings and text are applied.
    voice.Skip(QStringLiteral("Sentence"), 2147483647);
    const int voiceIndex = SpeechVoice();
    const int rate = SpeechRate();
    const int volume = SpeechVolume();
    const int output = SpeechOutput();
    const TSpObjectTokens voices = voice.GetVoices();
    // An index past the installed voices leaves the current voice as it is; the output index below
    // is handled the same way.
    if (voiceIndex < voices.Count())
        voice.setVoice(voices.Item(voiceIndex));
    const TSpObjectTokens outputs = voice.GetAudioOutputs();
    if (output < outputs.Count())
        voice.setAudioOutput(outputs.Item(output));
    voice.setRate(rate);
    voice.setVolume(volume);
    // SpeakAsync returns at once, and the speaking goes on after this call.
    voice.Speak(PronouncedText(text), SpeakAsync);
}

QString TSpraak::SpeechPromptText(int n) const
{
    if (TTableOf<Tbl::Optie> *optie = m_optie) {
        // Prompt n is stored as field SpeechPromptFirst + n of the speech option.
        const int field = OptionCatalogue::SpeechPromptFirst + n;
        const auto text = OptionCatalogue::FindAlpha(*optie, OptionCatalogue::Speech, field);
        // A non-empty stored text is the operator's own text and wins over any default.
        if (text && !text->isEmpty())
            return *text;
        // With an empty text the stored number may name one of the prompts' default texts. Any
        // number in the prompts' range is accepted, so prompt 3 storing SpeechPromptTextBase + 5
        // speaks prompt 5's default text.
        if (text) {
            const auto number =
                OptionCatalogue::FindNumeric(*optie, OptionCatalogue::Speech, field, OptionCatalogue::Engine);
            // A stored text number of one of the prompts' own default texts.
            constexpr int kFirstText = OptionCatalogue::SpeechPromptTextBase;
            constexpr int kLastText =
                kFirstText + OptionCatalogue::SpeechPromptLast - OptionCatalogue::SpeechPromptFirst;
            if (number && *number >= kFirstText && *number <= kLastText)
                return TaalTekst(*number);
        }
    }
    // Used without a view, without a row, or when the stored number is out of range: prompt n's
    // own default text.
    return TaalTekst(OptionCatalogue::SpeechPromptTextBase + n);
}

QString TSpraak::SpeechVoiceName() const
{
    if (!m_optie)
        return {};
    return OptionCatalogue::FindAlpha(*m_optie, OptionCatalogue::Speech, OptionCatalogue::SpeechVoice)
        .value_or(QString());
}

bool TSpraak::speechRow(int field) const
{
    TTableOf<Tbl::Optie> *optie = m_optie;
    if (!optie)
        return false;
    // Opens the view when needed and leaves it open.
    if (!optie->active())
        optie->open();
    const TTableOf<Tbl::Optie>::Fields keys{Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer};
    // On success the cursor is on the found row, and writeSpeechOption edits that row.
    if (optie->locate(keys, {OptionCatalogue::Speech, field}))
        return true;
    try {
        optie->insert();
        optie->setValue(Tbl::Optie::OptieNummer, OptionCatalogue::Speech);
        optie->setValue(Tbl::Optie::VeldNummer, field);
        // A new row starts with number 0 and an empty text; writeSpeechOption then overwrites the
        // number.
        optie->setValue(Tbl::Optie::DataVeldNummeriek, 0);
        optie->setValue(Tbl::Optie::DataVeldAlpha, QString());
        optie->post();
    } catch (...) {
        optie->cancel(); // the view stays usable for the next write
        throw;
    }
    // Found again by its key: the cursor after a post is the store's business.
    return optie->locate(keys, {OptionCatalogue::Speech, field});
}

void TSpraak::writeSpeechOption(int field, int number, const QString *text) const
{
    if (!m_optie)
        return;
    // The added row and its value are one write: a refused write leaves neither behind.
    TWriteTransaction write(*m_optie->database());
    if (!speechRow(field))
        return;
    TTableOf<Tbl::Optie> &optie = *m_optie;
    try {
        optie.edit();
        optie.setValue(Tbl::Optie::DataVeldNummeriek, number);
        // A null text keeps the stored text, so SetSpeechRate and the like leave the text field
        // untouched.
        if (text)
            optie.setValue(Tbl::Optie::DataVeldAlpha, *text);
        optie.post();
    } catch (...) {
        optie.cancel(); // the view stays usable for the next write
        throw;
    }
    // Reached only when the post succeeded; an exception or a failed speechRow skips the commit.
    write.commit();
}

void TSpraak::SetSpeechVoice(int index, const QString &name)
{
    writeSpeechOption(OptionCatalogue::SpeechVoice, index, &name);
}

void TSpraak::SetSpeechEngine(int engine) { writeSpeechOption(OptionCatalogue::SpeechEngine, engine, nullptr); }
void TSpraak::SetSpeechRate(int rate) { writeSpeechOption(OptionCatalogue::SpeechRate, rate, nullptr); }
void TSpraak::SetSpeechVolume(int volume) { writeSpeechOption(OptionCatalogue::SpeechVolume, volume, nullptr); }
void TSpraak::SetSpeechOutput(int index) { writeSpeechOption(OptionCatalogue::SpeechOutput, index, nullptr); }

void TSpraak::SetSpeechPromptText(int n, const QString &text)
{
    // Valid n runs from 0 to SpeechPromptLast - SpeechPromptFirst. With 8 prompts, n = 8 would
    // reach the field after the last prompt.
    if (n < 0 || n > OptionCatalogue::SpeechPromptLast - OptionCatalogue::SpeechPromptFirst)
        return; // no such prompt: a wrong number must not write another option's row
    // Stores the prompt's default text number together with its text, so when the text is emptied,
    // SpeechPromptText falls back to that default.
    writeSpeechOption(OptionCatalogue::SpeechPromptFirst + n, OptionCatalogue::SpeechPromptTextBase + n, &text);
}
