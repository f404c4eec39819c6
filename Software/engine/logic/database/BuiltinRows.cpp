#include "BuiltinRows.h"

#include "CodeerWachtwoord.h"
#include "OptionCatalogue.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <optional>

namespace {

using OC = OptionCatalogue;

// Opens a closed view for the duration and closes it again, so the view is left as it was found.
class KeepOpenState {
public:
    explicit KeepOpenState(TTable &t) : m_table(t), m_wasOpen(t.active())
    {
        if (!m_wasOpen)
            m_table.open();
    }
    ~KeepOpenState()
    {
        if (m_wasOpen)
            return;
        try {
            m_table.close();
        } catch (...) {
            // Closing after a failed write: the write's own error is the one that counts.
        }
    }
    KeepOpenState(const KeepOpenState &) = delete;
    KeepOpenState &operator=(const KeepOpenState &) = delete;

private:
    TTable &m_table;
    bool m_wasOpen;
};

// Gives a view the order a walk needs and puts its own order back afterwards.
template <class Table>
class KeepOrder {
public:
    KeepOrder(TTableOf<Table> &t, typename TTableOf<Table>::Fields fields) : m_table(t), m_kept(t.keptView())
    {
        m_table.setIndexFieldNames(fields);
    }
    ~KeepOrder()
    {
        try {
            m_table.restoreView(m_kept);
        } catch (...) {
            // A destructor must not throw; a table that fails here has already thrown to its caller.
        }
    }
    KeepOrder(const KeepOrder &) = delete;
    KeepOrder &operator=(const KeepOrder &) = delete;

private:
    TTableOf<Table> &m_table;
    TTable::KeptView m_kept;
};

// Changes fields of the current row, starting the edit only when a value really changes.
template <class Table>
class RowRepair {
public:
    explicit RowRepair(TTableOf<Table> &t) : m_table(t) { }

    bool isEmpty(const TTableField<Table> &field) { return m_table.fieldByName(field).isNull(); }
    bool isEmptyOrZero(const TTableField<Table> &field) { return isEmpty(field) || number(field) == 0; }
    int number(const TTableField<Table> &field) { return m_table.fieldByName(field).asInteger(); }

    void setNumber(const TTableField<Table> &field, int value)
    {
        if (!isEmpty(field) && number(field) == value)
            return;
        startEdit();
        m_table.fieldByName(field).setValue(value);
    }
    void clear(const TTableField<Table> &field)
    {
        if (isEmpty(field))
            return;
        startEdit();
        m_table.fieldByName(field).clear();
    }
    void post()
    {
        if (m_editing)
            m_table.post();
    }

private:
    void startEdit()
    {
        if (!m_editing)
            m_table.edit();
        m_editing = true;
    }
    TTableOf<Table> &m_table;
    bool m_editing = false;
};

// Values for fields of one table's row.
template <class Table>
using FieldValues = QList<std::pair<TTableField<Table>, QVariant>>;

template <class Table>
void setFields(TTableOf<Table> &t, const FieldValues<Table> &values)
{
    for (const auto &[field, value] : values)
        t.fieldByName(field).setValue(value);
}

// Inserts the row with these key values and fields unless a row with the key is there.
template <class Table>
void insertWhenMissing(TTableOf<Table> &t, typename TTableOf<Table>::Fields keyFields, const QVariantList &key,
                       const FieldValues<Table> &values)
{
    if (t.locate(keyFields, key))
        return;
    t.insert();
    int i = 0;
    for (const TTableField<Table> &f : keyFields)
        t.fieldByName(f).setValue(key[i++]);
    setFields(t, values);
    t.post();
}

QList<BuiltinRows::SystemAlarm> buildSystemAlarms()
{
    QList<BuiltinRows::SystemAlarm> a = {
        {1, QStringLiteral("Comkanaal fout"), 1, 1, 1},
        {2, QStringLiteral("Watchdog fout"), 1, 1, 1},
        {3, QStringLiteral("Printer fout"), 1, 1, 1},
        {4, QStringLiteral("Harddisk bijna vol"), 1, 1, 1},
        {5, QStringLiteral("Kuv Local niet actief"), 1, 1, 1},
        {6, QStringLiteral("Doormelden urgent alarm onmogelijk"), 1, 1, 1},
        {7, QStringLiteral("E-mail communicatie mislukt"), 1, 1, 1},
        {8, QStringLiteral("IP client systeemfout"), 1, 1, 1},
        {9, QStringLiteral("IP client instelfout"), 1, 1, 1},
        {10, QStringLiteral("Maximale oproeptijd overschreden"), 1, 1, 1},
    };
    for (int n = 1; n <= 9; ++n)
        a.append({10 + n, QStringLiteral("OI Watchdog %1 timeout").arg(n), 1, 1, 1});
    a.append({50, QStringLiteral("Kuv PO dummy alarm"), 1, 1, 1});
    // The channel states of channels 1 to 10: telephone line, mains, battery empty, battery defective.
    for (int n = 1; n <= 10; ++n)
        a.append({80 + n, QStringLiteral("Telefoonlijn storing COM %1").arg(n), 1, 1, 1});
    for (int n = 1; n <= 10; ++n)
        a.append({90 + n, QStringLiteral("Netstoring COM %1").arg(n), 2, 2, 1});
    for (int n = 1; n <= 10; ++n)
        a.append({100 + n, QStringLiteral("Accu leeg COM %1").arg(n), 2, 2, 1});
    for (int n = 1; n <= 10; ++n)
        a.append({110 + n, QStringLiteral("Accu defect COM %1").arg(n), 2, 2, 1});
    // Never raised: the console's operator event log writes its AlarmSysNr into its logbook rows.
    a.append({200, QStringLiteral("Operator activiteit"), 1, 1, 0});
    return a;
}

// The service group for the mains and battery alarms of channel n: that of the channel's
// serviceman (first membership by group and place), else that of the first membership, 0 when
// there is none. Without the channel's serviceman row the alarm is left without a group.
std::optional<int> channelGroup(TTableOf<Tbl::Optie> &optie, TTableOf<Tbl::Servkrs> &servKrs, int channel)
{
    const std::optional<int> serviceman = OC::FindNumeric(optie, channel, OC::ChannelSlot0, OC::Engine);
    if (!serviceman)
        return std::nullopt;
    KeepOpenState open(servKrs);
    KeepOrder<Tbl::Servkrs> order(servKrs, {Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep});
    constexpr TTableField<Tbl::Servkrs> group = Tbl::Servkrs::ServicegroepNummer;
    if (*serviceman > 0 && servKrs.locate(Tbl::Servkrs::ServicermanNummer, {*serviceman}))
        return servKrs.fieldByName(group).asInteger();
    servKrs.first();
    return servKrs.eof() ? 0 : servKrs.fieldByName(group).asInteger();
}

// The device's kind of call of the speech and test reporters, and the REPORTER.DB type that marks
// a speech reporter (and the test interface) for the console's acceptance rules.
constexpr int kSpeechDeviceKind = 6;
constexpr int kSpeechReporterType = 1;

struct ReporterField {
    int volgNummer;
    QString veldNaam; // a caption: the text number of an entry field
    int schermNummer;
    int veldType;
    QString fixed; // null: not set
};

// The fields of a reporter of this kind, in the order the device takes them: the slot, the kind
// of call, the number to dial, no acceptance by the device, the sender (the speech reporters'
// acceptance code), the wait after a failed call, and the message. Only the number and the
// sender are the serviceman's to fill (the console's entry fields, captions texts 298 and 372).
QList<ReporterField> reporterFields(BuiltinRows::ReporterKind kind, int deviceKind)
{
    using K = BuiltinRows::ReporterKind;
    // Kinds of field: on the message screen 1 gives the digits of a numeric message and 3 a text.
    enum { numeric = 1, quoted = 2, text = 3, fixed = 4 };
    return {
        {1, QStringLiteral("Instellen nummer A:"), 1, fixed, QStringLiteral("0")},
        {2, QStringLiteral("Melden naar:"), 3, fixed, QString::number(deviceKind)},
        {3, QStringLiteral("298"), 2, quoted, QString()},
        {4, QStringLiteral("Acceptatie:"), 6, fixed, QStringLiteral("0")},
        {5, QStringLiteral("372"), 9, quoted, QString()},
        {6, QStringLiteral("Wachten indien mislukt"), 10, fixed, QStringLiteral("\"02\"")},
        {7, QStringLiteral("Melding:"), 99, kind == K::NumericPager ? numeric : text, QString()},
    };
}

void insertReporterFields(TTableOf<Tbl::REPVELD> &repVeld, int reporterId, const QList<ReporterField> &fields)
{
    for (const ReporterField &f : fields) {
        FieldValues<Tbl::REPVELD> values = {{Tbl::REPVELD::VeldNaam, f.veldNaam},
                                            {Tbl::REPVELD::SchermNummer, f.schermNummer},
                                            {Tbl::REPVELD::VeldType, f.veldType}};
        if (!f.fixed.isNull())
            values.append({Tbl::REPVELD::Fixed, f.fixed});
        insertWhenMissing(repVeld, {Tbl::REPVELD::ReporterID, Tbl::REPVELD::VolgNummer}, {reporterId, f.volgNummer},
                          values);
    }
}

} // namespace

const QList<BuiltinRows::SystemAlarm> &BuiltinRows::SystemAlarms()
{
    static const QList<SystemAlarm> alarms = buildSystemAlarms();
    return alarms;
}

void BuiltinRows::Write(const Views &views)
{
    WriteReporters(views.reporter);
    WriteDefaultOptions(views.optie);
    WriteReporterFields(views.repVeld);
    WriteSystemLocation(views.lokatie);
    WriteSystemAlarms(views.alarm);
    RepairAlarms(views.alarm);
    RepairLocations(views.lokatie);
    RepairSystemAlarms(views.alarm, views.optie, views.servKrs);
}

bool BuiltinRows::WriteAnonymousOperator(TTableOf<Tbl::Operator> &operators)
{
    const KeepOpenState open(operators);
    if (!operators.isEmpty())
        return false;
    operators.insert();
    setFields(operators,
              {{Tbl::Operator::OperatorNummer, 1},
               {Tbl::Operator::Naam, QString::fromLatin1(AnonymousOperator)},
               {Tbl::Operator::Bevoegdheden, 0},
               {Tbl::Operator::Wachtwoord, CodeerWachtwoord(QString())}});
    operators.post();
    return true;
}

bool BuiltinRows::WriteOpenInterfaceSettings(TTableOf<Tbl::dde> &dde)
{
    const KeepOpenState open(dde);
    if (!dde.isEmpty())
        return false;
    dde.insert();
    setFields(dde,
              {{Tbl::dde::Application, QString()},
               {Tbl::dde::Topic, QString()},
               {Tbl::dde::Item, QString()},
               {Tbl::dde::SendToYours, false},
               {Tbl::dde::ProcesAlarm, true},
               {Tbl::dde::LB_Callback, false},
               {Tbl::dde::LB_Fields, QString()},
               {Tbl::dde::sendVNR, false}});
    dde.post();
    return true;
}

void BuiltinRows::WriteReporters(TTableOf<Tbl::REPORTER> &reporter)
{
    KeepOpenState open(reporter);
    // Reporter 8 is no longer supported; 9 became the PSTN half of the speech reporter.
    const auto &byId = Tbl::REPORTER::ReporterID;
    if (reporter.locate(byId, {8}))
        reporter.deleteRecord();
    if (reporter.locate(byId, {9}) &&
        reporter.fieldByName(Tbl::REPORTER::ReporterNaam).asString() == QLatin1String("Spraak")) {
        reporter.edit();
        reporter.fieldByName(Tbl::REPORTER::ReporterNaam).setValue(QStringLiteral("Spraak (PSTN)"));
        reporter.post();
    }
    insertWhenMissing(reporter, {Tbl::REPORTER::ReporterID}, {10},
                      {{Tbl::REPORTER::ReporterNaam, QStringLiteral("Spraak (GSM)")},
                       {Tbl::REPORTER::ReporterType, kSpeechReporterType},
                       {Tbl::REPORTER::Prefered, OC::LineGsm},
                       {Tbl::REPORTER::Backup, OC::LinePstn}});
    insertWhenMissing(reporter, {Tbl::REPORTER::ReporterID}, {11},
                      {{Tbl::REPORTER::ReporterNaam, QStringLiteral("Test interface")},
                       {Tbl::REPORTER::ReporterType, kSpeechReporterType},
                       {Tbl::REPORTER::Prefered, OC::LinePstn},
                       {Tbl::REPORTER::Backup, OC::LineGsm}});
    for (int id = 1; id <= 16; ++id) {
        if (!reporter.locate(byId, {id}))
            continue;
        RowRepair row(reporter);
        if (row.isEmpty(Tbl::REPORTER::Prefered))
            row.setNumber(Tbl::REPORTER::Prefered, OC::LinePstn);
        if (row.isEmpty(Tbl::REPORTER::Backup))
            row.setNumber(Tbl::REPORTER::Backup, OC::LinePstn);
        row.post();
    }
}

void BuiltinRows::WriteDefaultOptions(TTableOf<Tbl::Optie> &optie)
{
    struct DefaultOption {
        int option;
        int field;
        int numeric;
    };
    QList<DefaultOption> defaults = {
        {OC::Speech, OC::SpeechVoice, 0}, // the voice's name (A) is the empty text
        {OC::Speech, OC::SpeechEngine, 0},
        {OC::Speech, OC::SpeechRate, 0},
        {OC::Speech, OC::SpeechVolume, 100},
    };
    for (int f = OC::SpeechPromptFirst; f <= OC::SpeechPromptLast; ++f)
        defaults.append({OC::Speech, f, OC::SpeechPromptTextBase + f - OC::SpeechPromptFirst});
    defaults.append({OC::Speech, OC::SpeechUps, 1});
    defaults.append({OC::IdleLogout, OC::IdleOn, 0});
    defaults.append({OC::IdleLogout, OC::IdleMinutes, 5});
    defaults.append({OC::IdleLogout, OC::IdleResetPanels, 1});

    KeepOpenState open(optie);
    for (const DefaultOption &d : defaults)
        insertWhenMissing(optie, {Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {d.option, d.field},
                          {{Tbl::Optie::DataVeldNummeriek, d.numeric}});
}

void BuiltinRows::WriteReporterFields(TTableOf<Tbl::REPVELD> &repVeld)
{
    KeepOpenState open(repVeld);
    for (int reporterId : {10, 11})
        insertReporterFields(repVeld, reporterId, reporterFields(ReporterKind::Speech, kSpeechDeviceKind));
}

const QList<BuiltinRows::ShippedReporter> &BuiltinRows::ShippedReporters()
{
    using K = ReporterKind;
    constexpr int pstn = OC::LinePstn;
    static const QList<ShippedReporter> reporters = {
        // Only the number pager shows digits alone: its message item is the call-back digits and
        // the location and alarm code (or the leading digits of an alarm's own text).
        {1, QStringLiteral("SemaDigit"), K::NumericPager, 1, pstn, pstn},
        {2, QStringLiteral("Textbuzzer"), K::TextPager, 2, pstn, pstn},
        {3, QStringLiteral("Maxer"), K::TextPager, 3, pstn, pstn},
        {4, QStringLiteral("SemaScript"), K::TextPager, 4, pstn, pstn},
        {5, QStringLiteral("Catch"), K::TextPager, 5, pstn, pstn},
        // Reached over PSTN only (the options form offers nothing else).
        {6, QStringLiteral("TravelText"), K::TextPager, 7, pstn, pstn},
        {7, QStringLiteral("SMS (KPN)"), K::TextPager, 8, pstn, pstn},
        // The PSTN half of the speech reporter, falling back on GSM as reporter 10 falls back on PSTN.
        {9, QStringLiteral("Spraak (PSTN)"), K::Speech, kSpeechDeviceKind, pstn, OC::LineGsm},
    };
    return reporters;
}

bool BuiltinRows::WriteShippedReporters(TTableOf<Tbl::REPORTER> &reporter, TTableOf<Tbl::REPVELD> &repVeld)
{
    const KeepOpenState openReporter(reporter);
    if (!reporter.isEmpty())
        return false;
    const KeepOpenState openFields(repVeld);
    for (const ShippedReporter &r : ShippedReporters()) {
        reporter.insert();
        setFields(reporter,
                  {{Tbl::REPORTER::ReporterID, r.id},
                   {Tbl::REPORTER::ReporterNaam, r.name},
                   {Tbl::REPORTER::ReporterType, r.kind == ReporterKind::Speech ? kSpeechReporterType : 0},
                   {Tbl::REPORTER::Prefered, r.prefered},
                   {Tbl::REPORTER::Backup, r.backup}});
        reporter.post();
        // Fields left behind by a reporter of this number are someone's own layout: kept whole.
        if (!repVeld.locate(Tbl::REPVELD::ReporterID, {r.id}))
            insertReporterFields(repVeld, r.id, reporterFields(r.kind, r.deviceKind));
    }
    return true;
}

void BuiltinRows::WriteSystemLocation(TTableOf<Tbl::Lokatie> &lokatie)
{
    KeepOpenState open(lokatie);
    insertWhenMissing(lokatie, {Tbl::Lokatie::Lokatiecode}, {SystemLocation},
                      {{Tbl::Lokatie::Naam, QString::fromLatin1(SystemLocationName)}, {Tbl::Lokatie::InOnderhoud, 0}});
}

void BuiltinRows::WriteSystemAlarms(TTableOf<Tbl::Alarm> &alarm)
{
    KeepOpenState open(alarm);
    for (const SystemAlarm &a : SystemAlarms())
        insertWhenMissing(alarm, {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {SystemLocation, a.code},
                          {{Tbl::Alarm::Omschrijving, a.description},
                           {Tbl::Alarm::AlarmType, SystemAlarmType},
                           {Tbl::Alarm::Operatormelding, a.operatorMessage},
                           {Tbl::Alarm::LokaalAlarm, 1},
                           {Tbl::Alarm::Oproep, a.callOut},
                           {Tbl::Alarm::AantalMensen, 1},
                           {Tbl::Alarm::status_tonen, a.showStatus},
                           {Tbl::Alarm::status_rust, 0},
                           {Tbl::Alarm::status_verwijder, 0},
                           {Tbl::Alarm::rustmelding, 0}});
}

void BuiltinRows::RepairAlarms(TTableOf<Tbl::Alarm> &alarm)
{
    KeepOpenState open(alarm);
    for (alarm.first(); !alarm.eof(); alarm.next()) {
        RowRepair row(alarm);
        // A system alarm never cancels its call-out on restore.
        if (row.isEmpty(Tbl::Alarm::AnnuleerBijRust) || row.number(Tbl::Alarm::Lokatiecode) == SystemLocation)
            row.setNumber(Tbl::Alarm::AnnuleerBijRust, 0);
        if (row.isEmpty(Tbl::Alarm::UseLocalAlarm))
            row.setNumber(Tbl::Alarm::UseLocalAlarm, 0);
        // A call delay is kept only while the alarm switches a local output.
        const int useLocal = row.number(Tbl::Alarm::UseLocalAlarm);
        if (useLocal == 0 || (useLocal == 1 && row.isEmptyOrZero(Tbl::Alarm::UseCallDelay))) {
            row.setNumber(Tbl::Alarm::UseCallDelay, 0);
            row.setNumber(Tbl::Alarm::CallDelay, 5);
        }
        if (row.isEmptyOrZero(Tbl::Alarm::DisableDuration))
            row.setNumber(Tbl::Alarm::DisableDuration, 5);
        if (row.isEmptyOrZero(Tbl::Alarm::DisableActive)) {
            row.setNumber(Tbl::Alarm::DisableActive, 0);
            row.clear(Tbl::Alarm::DisableUntil);
        }
        row.post();
    }
}

void BuiltinRows::RepairLocations(TTableOf<Tbl::Lokatie> &lokatie)
{
    KeepOpenState open(lokatie);
    for (lokatie.first(); !lokatie.eof(); lokatie.next()) {
        RowRepair row(lokatie);
        if (row.isEmpty(Tbl::Lokatie::InOnderhoud))
            row.setNumber(Tbl::Lokatie::InOnderhoud, 0);
        row.post();
    }
}

void BuiltinRows::RepairSystemAlarms(TTableOf<Tbl::Alarm> &alarm, TTableOf<Tbl::Optie> &optie,
                                     TTableOf<Tbl::Servkrs> &servKrs)
{
    KeepOpenState openAlarm(alarm);
    KeepOpenState openOptie(optie);
    // In location order the system alarms stand together at the end; a view in another order is
    // walked whole.
    const QStringList keys = alarm.activeKeyFields();
    const bool byLocation =
        !keys.isEmpty() && keys.first().compare(Tbl::Alarm::Lokatiecode.Name(), Qt::CaseInsensitive) == 0;
    if (byLocation) {
        if (!alarm.findKey({SystemLocation}))
            return;
    } else {
        alarm.first();
    }
    for (; !alarm.eof(); alarm.next()) {
        RowRepair row(alarm);
        if (row.number(Tbl::Alarm::Lokatiecode) != SystemLocation) {
            if (byLocation)
                break;
            continue;
        }
        const int code = row.number(Tbl::Alarm::Alarmcode);
        if (code >= 1 && code <= 19 && row.isEmptyOrZero(Tbl::Alarm::AantalMensen))
            row.setNumber(Tbl::Alarm::AantalMensen, 1);
        // Mains fault 91-100, battery empty 101-110, battery defective 111-120 of channels 1-10.
        if (code >= 91 && code <= 120 && row.isEmpty(Tbl::Alarm::ServicegroepNummer)) {
            const int channel = (code - 91) % 10 + 1;
            if (const std::optional<int> group = channelGroup(optie, servKrs, channel))
                row.setNumber(Tbl::Alarm::ServicegroepNummer, *group);
        }
        row.post();
    }
}
