/*
 * Reads the options form's settings from Optie.DB and the reporters' networks from REPORTER.DB,
 * and writes them back through TOptieRows and keyed REPORTER rows, which refuse to overwrite a row
 * changed since it was read. Read and ReadPreferences fill the kept state (m_read, m_rows,
 * m_reporters, m_readPreferences) that later writes compare against, so they come first. Single
 * settings are written as the operator changes them. The two-argument WriteAtClose writes
 * preferences, system messages and the close's rows in one transaction, and puts the kept state
 * back when anything throws.
 */
#include "OptiesSettings.h"

#include "OptionCatalogue.h"
#include "RowEdits.h"
#include "settings/KuvFiles.h"
#include "tablestore/TWriteTransaction.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

const QString TOptiesSettings::kChangeFile = QStringLiteral("OptieCha.nge");
const QString TOptiesSettings::kChangeLine = QStringLiteral("Language Change");

namespace {

using OC = OptionCatalogue;

// A missing time shows as midnight.
QTime TimeOr(const std::optional<QTime> &time) { return time.value_or(QTime(0, 0)); }

} // namespace

std::vector<TOptiesSettings::TKey> TOptiesSettings::ShownKeys()
{
    // The keys read into m_rows so that later writes can be checked against them. CloseRows is
    // called here only for its keys, so the values passed to it do not matter.
    std::vector<TKey> keys{{OC::DailyCheck, OC::DailyCheckTime},
                           {OC::Printer, OC::PrinterOn},
                           {OC::Printer, OC::PrinterPerPage},
                           {OC::Speech, OC::SpeechUps},
                           {OC::Speech, OC::SpeechEngine}};
    for (const auto &[key, value] : CloseRows(TValues{}))
        keys.push_back(key);
    // The roster colours: fields 1 and 2 of each of the four options, which WriteColour writes.
    for (int option : {OC::RosterOdd, OC::RosterEven, OC::RosterSick, OC::RosterChart})
        for (int field : {1, 2})
            keys.push_back({option, field});
    for (int n = 0; n < kSystemMessages; ++n)
        keys.push_back({OC::Speech, OC::SpeechPromptFirst + n});
    return keys;
}

TOptiesSettings::TValues TOptiesSettings::Read(bool speechDefault)
{
    TValues v;
    TTableOf<Tbl::Optie> o(&m_db);
    o.open();
    v.dailyCheck = TimeOr(OC::ReadTime(o, OC::DailyCheck, OC::DailyCheckTime, OC::Console));
    v.print = OC::ReadNumeric(o, OC::Printer, OC::PrinterOn, OC::Console) == 1;
    v.printPort = OC::ReadAlpha(o, OC::Printer, OC::PrinterOn, OC::Console).trimmed();
    v.perPage = OC::ReadNumeric(o, OC::Printer, OC::PrinterPerPage, OC::Console) == 1;
    v.ups = OC::ReadNumeric(o, OC::Speech, OC::SpeechUps, OC::Console) == 1;
    // Any stored value other than 1 is shown as 0.
    v.language = OC::ReadNumeric(o, OC::Speech, OC::SpeechLanguage, OC::Console) == 1 ? 1 : 0;
    v.speechModule = OC::ReadNumeric(o, OC::Speech, OC::SpeechEngine, OC::Console);
    // A module number outside 0 to 2 is shown as 0.
    if (v.speechModule < 0 || v.speechModule > 2)
        v.speechModule = 0;
    v.voice = OC::ReadNumeric(o, OC::Fluency, OC::FluencyVoice, OC::Console);
    v.tempo = OC::ReadNumeric(o, OC::Fluency, OC::FluencyTempo, OC::Console);
    v.pitch = OC::ReadNumeric(o, OC::Fluency, OC::FluencyPitch, OC::Console);
    v.volume = OC::ReadNumeric(o, OC::Fluency, OC::FluencyVolume, OC::Console);
    v.retry = OC::ReadNumeric(o, OC::SpeechRetry, OC::SpeechRetryOn, OC::Console) == 1;
    v.mailTime = TimeOr(OC::ReadTime(o, OC::Mail, OC::MailReportTime, OC::Console));
    v.mailInterval = QString::number(OC::ReadNumeric(o, OC::Mail, OC::MailInterval, OC::Console));
    // The folder the engine fetches from: the Windows folder of a missing row (or of a database
    // that came from there) is shown as the mailer's folder on this platform.
    v.mailFolder = OC::MailerFolder(OC::ReadAlpha(o, OC::Mail, OC::MailFolder, OC::Console));
    v.mailReport = OC::ReadNumeric(o, OC::Mail, OC::MailReportOn, OC::Console) == 1;
    v.mailProfile = OC::ReadNumeric(o, OC::Mail, OC::MailProfile, OC::Console);
    // FindNumeric tells a missing row apart from a stored 0, so only a missing row takes
    // speechDefault; a stored 0 means speech is off.
    const auto speech = OC::FindNumeric(o, OC::SpeechOn, OC::SpeechOnFlag, OC::Console);
    v.speechOn = speech ? *speech == 1 : speechDefault;
    // m_read keeps the form's values so that WriteAtClose can tell which ones the operator
    // changed.
    m_rows.Read(m_db, ShownKeys());
    m_read = v;
    return v;
}

std::vector<std::pair<TOptiesSettings::TKey, TOptiesSettings::TValue>> TOptiesSettings::CloseRows(const TValues &v)
{
    // Both WriteAtClose calls rely on this list keeping the same keys in the same order for any v,
    // because the rows are paired by index.
    return {
        {{OC::Fluency, OC::FluencyVoice}, {v.voice, {}}},
        {{OC::Fluency, OC::FluencyTempo}, {v.tempo, {}}},
        {{OC::Fluency, OC::FluencyPitch}, {v.pitch, {}}},
        {{OC::Fluency, OC::FluencyVolume}, {v.volume, {}}},
        {{OC::SpeechRetry, OC::SpeechRetryOn}, {v.retry ? 1 : 0, {}}},
        {{OC::Mail, OC::MailReportTime}, {{}, TimeText(v.mailTime)}},
        {{OC::Mail, OC::MailInterval}, {MailIntervalValue(v.mailInterval), {}}},
        {{OC::Mail, OC::MailFolder}, {{}, v.mailFolder}},
        {{OC::Mail, OC::MailReportOn}, {v.mailReport ? 1 : 0, {}}},
        {{OC::Mail, OC::MailProfile}, {v.mailProfile, {}}},
        {{OC::SpeechOn, OC::SpeechOnFlag}, {v.speechOn ? 1 : 0, {}}},
        {{OC::Speech, OC::SpeechLanguage}, {v.language, {}}},
    };
}

void TOptiesSettings::WriteAtClose(const TValues &v)
{
    TWriteTransaction transaction(m_db);
    const auto rows = CloseRows(v);
    const auto read = CloseRows(m_read);
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &[key, value] = rows[i];
        // An unchanged value is only Ensured, which adds a missing row but never overwrites
        // another program's value. For example, the operator left tempo at 5 while the engine
        // stored 7: the 7 stays. A changed value goes through Write and its check.
        if (value == read[i].second)
            m_rows.Ensure(m_db, key, value);
        else
            m_rows.Write(m_db, key, value);
    }
    transaction.commit();
    // The values just written become the reference for the next close.
    m_read = v;
}

void TOptiesSettings::WriteAtClose(const TValues &v, const QMap<int, TPreference> &preferences,
                                   const TMessages &messages)
{
    // A refused close stores nothing, so what was read stays what the next try is checked against.
    const TOptieRows rows = m_rows;
    const TValues read = m_read;
    const auto reporters = m_reporters;
    const auto readPreferences = m_readPreferences;
    try {
        TWriteTransaction transaction(m_db);
        // The preferences and the messages go first, then the Optie.DB values; they are committed
        // together or not at all.
        WritePreferences(preferences);
        WriteSystemMessages(messages);
        WriteAtClose(v);
        transaction.commit();
    } catch (...) {
        m_rows = rows;
        m_read = read;
        m_reporters = reporters;
        m_readPreferences = readPreferences;
        throw;
    }
}

void TOptiesSettings::WritePrinting(bool print, const QString &port, bool perPage)
{
    // Only m_rows changes here, so only m_rows is restored on failure.
    const TOptieRows rows = m_rows;
    try {
        TWriteTransaction transaction(m_db);
        // The port goes into the text column of the same row that holds the on/off flag.
        WriteBoth(OC::Printer, OC::PrinterOn, print ? 1 : 0, port);
        WriteNumeric(OC::Printer, OC::PrinterPerPage, perPage ? 1 : 0);
        transaction.commit();
    } catch (...) {
        m_rows = rows;
        throw;
    }
}

void TOptiesSettings::WriteDailyCheck(const QTime &time)
{
    WriteAlpha(OC::DailyCheck, OC::DailyCheckTime, TimeText(time));
}

void TOptiesSettings::WriteUps(bool ups) { WriteNumeric(OC::Speech, OC::SpeechUps, ups ? 1 : 0); }

void TOptiesSettings::WriteSpeechModule(int module) { WriteNumeric(OC::Speech, OC::SpeechEngine, module); }

int TOptiesSettings::Colour(int option, int field)
{
    // Reads the stored value directly rather than from m_rows; WriteColour is still checked
    // against the row that Read kept.
    TTableOf<Tbl::Optie> optie(&m_db);
    optie.open();
    return OC::ReadNumeric(optie, option, field, OC::Console);
}

void TOptiesSettings::WriteColour(int option, int field, int bgr) { WriteNumeric(option, field, bgr); }

QString TOptiesSettings::SystemMessage(int n, const QString &defaultText)
{
    TTableOf<Tbl::Optie> optie(&m_db);
    optie.open();
    const auto stored = OC::FindAlpha(optie, OC::Speech, OC::SpeechPromptFirst + n);
    // A stored empty text counts as none, so the default text is shown.
    return stored && !stored->isEmpty() ? *stored : defaultText;
}

bool TOptiesSettings::WriteSystemMessage(int n, const QString &text, const QString &shown)
{
    // An out-of-range message number or an unchanged text writes nothing and returns false.
    if (n < 0 || n >= kSystemMessages || text == shown)
        return false;
    // The numeric column holds the number of the message's default text, and the text column holds
    // the text.
    WriteBoth(OC::Speech, OC::SpeechPromptFirst + n, OC::SpeechPromptTextBase + n, text);
    return true;
}

int TOptiesSettings::WriteSystemMessages(const TMessages &messages)
{
    int written = 0;
    for (int n = 0; n < kSystemMessages; ++n)
        if (WriteSystemMessage(n, messages.text.at(size_t(n)), messages.shown.at(size_t(n))))
            ++written;
    return written;
}

std::vector<std::pair<int, QString>> TOptiesSettings::Profiles(TDatabase &db)
{
    std::vector<std::pair<int, QString>> profiles;
    TTableOf<Tbl::mail> mail(&db);
    mail.open();
    // Rows come in the order the cursor walks the table.
    for (mail.first(); !mail.eof(); mail.next())
        profiles.emplace_back(mail.fieldByName(Tbl::mail::ID).asInteger(),
                              mail.fieldByName(Tbl::mail::Naam).asString());
    return profiles;
}

const QList<int> &TOptiesSettings::PreferenceReporters()
{
    // Reporter 8 is not on the form.
    static const QList<int> reporters{1, 2, 3, 4, 5, 6, 7, 9, 10};
    return reporters;
}

QMap<int, TOptiesSettings::TPreference> TOptiesSettings::ReadPreferences()
{
    using R = Tbl::REPORTER;
    QMap<int, TPreference> result;
    m_reporters.clear();
    for (const int id : PreferenceReporters()) {
        const auto row = TKeyedRow<R>::Find(m_db, {id});
        // A missing reporter gets no entry either in the result or in m_reporters, so
        // WritePreferences never makes a row for it.
        if (!row)
            continue;
        TPreference p;
        // Any stored value other than kGsm is read as kPstn.
        p.preferred = row->Int(R::Prefered) == kGsm ? kGsm : kPstn;
        p.backup = row->Int(R::Backup) == kGsm ? kGsm : kPstn;
        result.insert(id, p);
        // insert_or_assign replaces a row kept from an earlier read.
        m_reporters.insert_or_assign(id, *row);
    }
    m_readPreferences = result;
    return result;
}

void TOptiesSettings::WritePreferences(const QMap<int, TPreference> &preferences)
{
    using R = Tbl::REPORTER;
    TWriteTransaction transaction(m_db);
    for (auto it = preferences.begin(); it != preferences.end(); ++it) {
        // Reporter numbers outside the form's list are ignored.
        if (!PreferenceReporters().contains(it.key()))
            continue;
        const auto read = m_reporters.find(it.key());
        if (read == m_reporters.end())
            continue; // no row was read for it: none is made
        const TPreference was = m_readPreferences.value(it.key());
        // A reporter whose networks are as read is not written, so another program's change to it
        // stays.
        if (was.preferred == it->preferred && was.backup == it->backup)
            continue;
        // The row returned by Write replaces the kept one, so a second write in the same session
        // is checked against what was written.
        read->second = read->second.Write(
            m_db,
            {{R::Prefered, it->preferred == kGsm ? kGsm : kPstn}, {R::Backup, it->backup == kGsm ? kGsm : kPstn}});
        m_readPreferences.insert(it.key(), *it);
    }
    transaction.commit();
}

QString TOptiesSettings::NetworkText(int value)
{
    return value == kGsm ? QStringLiteral("GSM") : QStringLiteral("PSTN");
}

int TOptiesSettings::NetworkValue(const QString &text) { return text == QLatin1String("GSM") ? kGsm : kPstn; }

void TOptiesSettings::WriteNumeric(int option, int field, int value)
{
    m_rows.Write(m_db, {option, field}, {value, {}});
}

void TOptiesSettings::WriteAlpha(int option, int field, const QString &text)
{
    m_rows.Write(m_db, {option, field}, {{}, text});
}

void TOptiesSettings::WriteBoth(int option, int field, int value, const QString &text)
{
    m_rows.Write(m_db, {option, field}, {value, text});
}

QString TOptiesSettings::TimeText(const QTime &time)
{
    // An invalid time is stored as 00:00:00.
    return (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
}

int TOptiesSettings::MailIntervalValue(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // For example, " 15 " gives 15, while "abc", "0" and "-3" each give 0.
    return ok && value >= 1 ? value : 0;
}

bool TOptiesSettings::NoteLanguageChange(const QString &dataFolder)
{
    const QString path = QDir(dataFolder).filePath(kChangeFile);
    // Appends when the file can be opened that way; otherwise it creates the file, or truncates an
    // existing one.
    int fd = KuvFiles::Open(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        fd = KuvFiles::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    // One Latin-1 line ending in CR LF.
    const QByteArray line = kChangeLine.toLatin1() + "\r\n";
    // Counts as written only when the whole line goes out in one call; the file is closed either
    // way.
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return written;
}
