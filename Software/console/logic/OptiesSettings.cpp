#include "OptiesSettings.h"

#include "OptionCatalogue.h"
#include "RowEdits.h"
#include "settings/KuvFiles.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

const QString TOptiesSettings::kChangeFile = QStringLiteral("OptieCha.nge");
const QString TOptiesSettings::kChangeLine = QStringLiteral("Language Change");

namespace {

using OC = OptionCatalogue;

QTime TimeOr(const std::optional<QTime> &time) { return time.value_or(QTime(0, 0)); }

} // namespace

TOptiesSettings::TValues TOptiesSettings::Read(bool speechDefault)
{
    TValues v;
    auto &o = m_optie;
    v.dailyCheck = TimeOr(OC::ReadTime(o, OC::DailyCheck, OC::DailyCheckTime, OC::Console));
    v.print = OC::ReadNumeric(o, OC::Printer, OC::PrinterOn, OC::Console) == 1;
    v.printPort = OC::ReadAlpha(o, OC::Printer, OC::PrinterOn, OC::Console).trimmed();
    v.perPage = OC::ReadNumeric(o, OC::Printer, OC::PrinterPerPage, OC::Console) == 1;
    v.ups = OC::ReadNumeric(o, OC::Speech, OC::SpeechUps, OC::Console) == 1;
    v.language = OC::ReadNumeric(o, OC::Speech, OC::SpeechLanguage, OC::Console) == 1 ? 1 : 0;
    v.speechModule = OC::ReadNumeric(o, OC::Speech, OC::SpeechEngine, OC::Console);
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
    const auto speech = OC::FindNumeric(o, OC::SpeechOn, OC::SpeechOnFlag, OC::Console);
    v.speechOn = speech ? *speech == 1 : speechDefault;
    return v;
}

void TOptiesSettings::WriteAtClose(const TValues &v)
{
    WriteNumeric(OC::Fluency, OC::FluencyVoice, v.voice);
    WriteNumeric(OC::Fluency, OC::FluencyTempo, v.tempo);
    WriteNumeric(OC::Fluency, OC::FluencyPitch, v.pitch);
    WriteNumeric(OC::Fluency, OC::FluencyVolume, v.volume);
    WriteNumeric(OC::SpeechRetry, OC::SpeechRetryOn, v.retry ? 1 : 0);
    WriteAlpha(OC::Mail, OC::MailReportTime, TimeText(v.mailTime));
    WriteNumeric(OC::Mail, OC::MailInterval, MailIntervalValue(v.mailInterval));
    WriteAlpha(OC::Mail, OC::MailFolder, v.mailFolder);
    WriteNumeric(OC::Mail, OC::MailReportOn, v.mailReport ? 1 : 0);
    WriteNumeric(OC::Mail, OC::MailProfile, v.mailProfile);
    WriteNumeric(OC::SpeechOn, OC::SpeechOnFlag, v.speechOn ? 1 : 0);
    WriteNumeric(OC::Speech, OC::SpeechLanguage, v.language);
}

void TOptiesSettings::WritePrinting(bool print, const QString &port, bool perPage)
{
    WriteBoth(OC::Printer, OC::PrinterOn, print ? 1 : 0, port);
    WriteNumeric(OC::Printer, OC::PrinterPerPage, perPage ? 1 : 0);
}

void TOptiesSettings::WriteDailyCheck(const QTime &time)
{
    WriteAlpha(OC::DailyCheck, OC::DailyCheckTime, TimeText(time));
}

void TOptiesSettings::WriteUps(bool ups) { WriteNumeric(OC::Speech, OC::SpeechUps, ups ? 1 : 0); }

void TOptiesSettings::WriteSpeechModule(int module) { WriteNumeric(OC::Speech, OC::SpeechEngine, module); }

int TOptiesSettings::Colour(int option, int field) { return OC::ReadNumeric(m_optie, option, field, OC::Console); }

void TOptiesSettings::WriteColour(int option, int field, int bgr) { WriteNumeric(option, field, bgr); }

QString TOptiesSettings::SystemMessage(int n, const QString &defaultText)
{
    const auto stored = OC::FindAlpha(m_optie, OC::Speech, OC::SpeechPromptFirst + n);
    return stored && !stored->isEmpty() ? *stored : defaultText;
}

bool TOptiesSettings::WriteSystemMessage(int n, const QString &text, const QString &shown)
{
    if (n < 0 || n >= kSystemMessages || text == shown)
        return false;
    WriteBoth(OC::Speech, OC::SpeechPromptFirst + n, OC::SpeechPromptTextBase + n, text);
    return true;
}

const QList<int> &TOptiesSettings::PreferenceReporters()
{
    static const QList<int> reporters{1, 2, 3, 4, 5, 6, 7, 9, 10};
    return reporters;
}

QMap<int, TOptiesSettings::TPreference> TOptiesSettings::ReadPreferences()
{
    QMap<int, TPreference> result;
    if (!m_reporter.active())
        m_reporter.open();
    for (const int id : PreferenceReporters()) {
        if (!m_reporter.locate(Tbl::REPORTER::ReporterID, {id}))
            continue;
        TPreference p;
        p.preferred = m_reporter.fieldByName(Tbl::REPORTER::Prefered).asInteger() == kGsm ? kGsm : kPstn;
        p.backup = m_reporter.fieldByName(Tbl::REPORTER::Backup).asInteger() == kGsm ? kGsm : kPstn;
        result.insert(id, p);
    }
    return result;
}

void TOptiesSettings::WritePreferences(const QMap<int, TPreference> &preferences)
{
    if (!m_reporter.active())
        m_reporter.open();
    for (auto it = preferences.begin(); it != preferences.end(); ++it) {
        if (!PreferenceReporters().contains(it.key()) || !m_reporter.locate(Tbl::REPORTER::ReporterID, {it.key()}))
            continue;
        m_reporter.edit();
        m_reporter.setValue(Tbl::REPORTER::Prefered, it->preferred == kGsm ? kGsm : kPstn);
        m_reporter.setValue(Tbl::REPORTER::Backup, it->backup == kGsm ? kGsm : kPstn);
        m_reporter.post();
    }
}

QString TOptiesSettings::NetworkText(int value)
{
    return value == kGsm ? QStringLiteral("GSM") : QStringLiteral("PSTN");
}

int TOptiesSettings::NetworkValue(const QString &text) { return text == QLatin1String("GSM") ? kGsm : kPstn; }

void TOptiesSettings::WriteNumeric(int option, int field, int value)
{
    const QVariant n(value);
    Write(option, field, &n, nullptr);
}

void TOptiesSettings::WriteAlpha(int option, int field, const QString &text) { Write(option, field, nullptr, &text); }

void TOptiesSettings::WriteBoth(int option, int field, int value, const QString &text)
{
    const QVariant n(value);
    Write(option, field, &n, &text);
}

void TOptiesSettings::Write(int option, int field, const QVariant *numeric, const QString *alpha)
{
    if (!m_optie.active())
        m_optie.open();
    if (m_optie.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {option, field})) {
        m_optie.edit();
    } else {
        m_optie.insert();
        m_optie.setValue(Tbl::Optie::OptieNummer, option);
        m_optie.setValue(Tbl::Optie::VeldNummer, field);
    }
    if (numeric)
        m_optie.setValue(Tbl::Optie::DataVeldNummeriek, *numeric);
    if (alpha)
        m_optie.setValue(Tbl::Optie::DataVeldAlpha, *alpha);
    RowEdits::PostOrCancel(m_optie, [] {});
}

QString TOptiesSettings::TimeText(const QTime &time)
{
    return (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
}

int TOptiesSettings::MailIntervalValue(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 1 ? value : 0;
}

bool TOptiesSettings::NoteLanguageChange(const QString &dataFolder)
{
    const QString path = QDir(dataFolder).filePath(kChangeFile);
    int fd = KuvFiles::Open(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        fd = KuvFiles::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    const QByteArray line = kChangeLine.toLatin1() + "\r\n";
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return written;
}
