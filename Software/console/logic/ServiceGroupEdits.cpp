#include "ServiceGroupEdits.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "Log.h"
#include "ServiceEdits.h"
#include "ServkrsRow.h"
#include "ServmanRow.h"
#include "tablestore/TWriteTransaction.h"

#include <QScopeGuard>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

using Grp = Tbl::Servgrp;
using Krs = Tbl::Servkrs;
using Man = Tbl::Servman;
using Opr = Tbl::Servopr;
using Veld = Tbl::REPVELD;
using Rep = Tbl::REPORTER;

constexpr int kEventNewGroup = 716, kMemoNewGroup = 718;
constexpr int kEventDeleteGroup = 717, kMemoDeleteGroup = 719;
constexpr int kEventNewMan = 720, kMemoNewMan = 721;
constexpr int kEventDeleteMan = 722, kMemoDeleteMan = 723;
constexpr int kEventAddMember = 724, kMemoServiceman = 725, kMemoGroup = 726, kMemoPlace = 727;
constexpr int kMemoMember = 728, kMemoFromGroup = 729, kEventRemoveMember = 730;
constexpr int kEventMoveMember = 731, kMemoFromPlace = 732, kMemoToPlace = 733;
constexpr int kEventReporter = 734, kMemoForServiceman = 735;

constexpr int kNoEntryType = 4;
constexpr int kNoEntryScreen = 99;
constexpr int kSpeechRetryOption = 21;
constexpr int kChannelOptions = 11; // options 1..10: the line-interface channels
const int kChannelServicemanFields[] = {4, 6, 7, 8};

// Gives every row of the field's table that names the serviceman `from` the number `to`.
template <class Table>
void Renumber(TDatabase &db, TTableField<Table> field, int from, int to)
{
    TTableOf<Table> t(&db);
    t.open();
    t.setFilter(Tbl::Eq(field, from));
    t.setFiltered(true);
    for (t.first(); !t.eof(); t.first()) {
        t.edit();
        t.setValue(field, to);
        t.post();
    }
}

} // namespace

TServiceGroupEdits::TServiceGroupEdits(TdmKuv &dm)
    : m_dm(dm), m_grp(*dm.tblServgrp), m_krs(*dm.tblServkrs), m_man(*dm.tblServman)
{
    for (TTable *t : std::initializer_list<TTable *>{&m_grp, &m_krs, &m_man, dm.tblReporter})
        t->open();
}

QString TServiceGroupEdits::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

void TServiceGroupEdits::Log(int event, const QString &memo) { m_dm.Log().SchrijfLogboek(Text(event), memo); }

// --- Groups --------------------------------------------------------------------------------------

int TServiceGroupEdits::NextGroupNumber()
{
    TTableOf<Grp> groups(&m_dm.Database());
    groups.open();
    groups.last();
    return groups.eof() && groups.bof() ? 1 : std::max(0, groups.fieldByName(Grp::ServiceGroepNummer).asInteger()) + 1;
}

std::optional<int> TServiceGroupEdits::NewGroup()
{
    const int number = NextGroupNumber();
    {
        // The view may be closed to other new rows (while the form is open); this one it takes.
        const bool allowed = std::exchange(m_dm.GroupInsertAllowed, true);
        const auto restore = qScopeGuard([&] { m_dm.GroupInsertAllowed = allowed; });
        try {
            m_grp.insert();
            m_grp.setValue(Grp::ServiceGroepNummer, number);
            m_grp.setValue(Grp::Naam, QString());
            m_grp.setValue(Grp::OproepVolgorde, 0);
            m_grp.post();
        } catch (const EDBEngineError &e) {
            m_grp.cancel();
            m_dm.WriteConsoleLog(QStringLiteral("New service group %1: %2").arg(number).arg(e.message()));
            return std::nullopt;
        }
    }
    Log(kEventNewGroup, Text(kMemoNewGroup) + QString::number(number));
    return number;
}

bool TServiceGroupEdits::GroupInUse(int group)
{
    TTableOf<Tbl::Alarm> alarms(&m_dm.Database());
    alarms.open();
    alarms.setFilter(Tbl::Eq(Tbl::Alarm::ServicegroepNummer, group));
    alarms.setFiltered(true);
    return !alarms.isEmpty();
}

TServiceGroupEdits::TGroupDelete TServiceGroupEdits::DeleteGroup(int group)
{
    if (group != 0 && GroupInUse(group))
        return TGroupDelete::InUse;
    if (group == 0 || !m_grp.locate(Grp::ServiceGroepNummer, {group}))
        return TGroupDelete::Gone;
    const QString name = m_grp.fieldByName(Grp::Naam).asString();
    TDatabase &db = m_dm.Database();
    {
        TWriteTransaction transaction(db);
        // The event is part of the change: no logbook row for a group that stays.
        Log(kEventDeleteGroup, Text(kMemoDeleteGroup) + name);
        TTableOf<Krs> members(&db);
        members.open();
        members.setFilter(Tbl::Eq(Krs::ServicegroepNummer, group));
        members.setFiltered(true);
        for (members.first(); !members.eof();)
            members.deleteRecord();
        TTableOf<Grp> groups(&db);
        groups.open();
        if (groups.findKey({group}))
            groups.deleteRecord();
        transaction.commit();
    }
    m_grp.refresh();
    m_krs.refresh();
    return TGroupDelete::Deleted;
}

TServiceGroupEdits::TGroupName TServiceGroupEdits::RenameGroup(int group, const QString &name)
{
    if (group == 0 || !m_grp.locate(Grp::ServiceGroepNummer, {group}))
        return TGroupName::Gone;
    if (!NameGiven(name))
        return TGroupName::Empty;
    m_grp.edit();
    m_grp.setValue(Grp::Naam, name);
    m_grp.post();
    TTableOf<Grp> groups(&m_dm.Database());
    groups.open();
    bool twice = false;
    for (groups.first(); !twice && !groups.eof(); groups.next())
        twice = groups.fieldByName(Grp::ServiceGroepNummer).asInteger() != group &&
            groups.fieldByName(Grp::Naam).asString() == m_grp.fieldByName(Grp::Naam).asString();
    return twice ? TGroupName::Twice : TGroupName::Stored;
}

void TServiceGroupEdits::SetCallOrder(int group, int order)
{
    if (group == 0 || !m_grp.locate(Grp::ServiceGroepNummer, {group}))
        return;
    m_grp.edit();
    m_grp.setValue(Grp::OproepVolgorde, order);
    m_grp.post();
}

// --- Members -------------------------------------------------------------------------------------

QList<TGroupMember> TServiceGroupEdits::Members(int group)
{
    QList<TGroupMember> members;
    TTableOf<Krs> krs(&m_dm.Database());
    krs.open();
    krs.setIndexName(Tbl::Servkrs::Indexes::GroepPlaats);
    krs.setFilter(Tbl::Eq(Krs::ServicegroepNummer, group));
    krs.setFiltered(true);
    for (krs.first(); !krs.eof(); krs.next()) {
        const TServkrsRow member = TServkrsRow::Read(krs);
        members.append({member.servicemanNummer, member.plaatsInGroep});
    }
    return members;
}

std::optional<int> TServiceGroupEdits::AddMember(int group, int serviceman)
{
    int place = 0;
    for (const TGroupMember &m : Members(group)) {
        if (m.serviceman == serviceman)
            return std::nullopt;
        place = std::max(place, m.place);
    }
    ++place;
    m_krs.insert();
    m_krs.setValue(Krs::ServicegroepNummer, group);
    m_krs.setValue(Krs::ServicermanNummer, serviceman);
    m_krs.setValue(Krs::PlaatsInGroep, place);
    m_krs.post();
    Log(kEventAddMember,
        QStringList{Text(kMemoServiceman), QString::number(serviceman), Text(kMemoGroup), QString::number(group),
                    Text(kMemoPlace), QString::number(place)}
            .join(u' '));
    return place;
}

std::optional<int> TServiceGroupEdits::MoveMember(int group, int serviceman, int step)
{
    const QList<TGroupMember> members = Members(group);
    int row = -1;
    for (int i = 0; i < members.size(); ++i)
        if (members.at(i).serviceman == serviceman)
            row = i;
    const int neighbour = row + step;
    if (row < 0 || (step != -1 && step != 1) || neighbour < 0 || neighbour >= members.size())
        return std::nullopt;
    const TGroupMember moved = members.at(row), other = members.at(neighbour);
    const int place = moved.place + step;
    TDatabase &db = m_dm.Database();
    TTableOf<Krs> krs(&db);
    krs.open();
    {
        TWriteTransaction transaction(db);
        const std::pair<int, int> places[] = {{other.serviceman, moved.place}, {moved.serviceman, place}};
        for (const auto &[man, value] : places) {
            if (!krs.findKey({group, man}))
                continue;
            krs.edit();
            krs.setValue(Krs::PlaatsInGroep, value);
            krs.post();
        }
        transaction.commit();
    }
    TTableOf<Man> names(&db);
    names.open();
    const QString name = names.findKey({moved.serviceman}) ? TServmanRow::Read(names).naam : QString();
    Log(kEventMoveMember,
        Text(kMemoMember) + u' ' + name + QStringLiteral(". ") + Text(kMemoFromPlace) + u' ' +
            QString::number(moved.place) + u' ' + Text(kMemoToPlace) + u' ' + QString::number(place));
    m_krs.refresh();
    return place;
}

bool TServiceGroupEdits::RemoveMember(int group, int serviceman)
{
    const QList<TGroupMember> members = Members(group);
    const auto gone = std::find_if(members.cbegin(), members.cend(),
                                   [serviceman](const TGroupMember &m) { return m.serviceman == serviceman; });
    if (gone == members.cend())
        return false;
    TDatabase &db = m_dm.Database();
    {
        TWriteTransaction transaction(db);
        Log(kEventRemoveMember,
            QStringList{Text(kMemoMember), QString::number(serviceman), Text(kMemoFromGroup), QString::number(group)}
                .join(u' '));
        TTableOf<Krs> krs(&db);
        krs.open();
        if (krs.findKey({group, serviceman}))
            krs.deleteRecord();
        // The places stay 1..n: everyone behind moves up one.
        for (auto behind = gone + 1; behind != members.cend(); ++behind) {
            if (!krs.findKey({group, behind->serviceman}))
                continue;
            krs.edit();
            krs.setValue(Krs::PlaatsInGroep, behind->place - 1);
            krs.post();
        }
        transaction.commit();
    }
    m_krs.refresh();
    return true;
}

// --- Servicemen ----------------------------------------------------------------------------------

std::optional<int> TServiceGroupEdits::NewServiceman(int reporter)
{
    int number = 0;
    {
        // The view may be closed to other new rows (while the form is open); this one it takes, and
        // numbers itself.
        const bool allowed = std::exchange(m_dm.ServmanInsertAllowed, true);
        const auto restore = qScopeGuard([&] { m_dm.ServmanInsertAllowed = allowed; });
        try {
            m_man.insert();
            number = m_man.fieldByName(Man::ServicemanNummer).asInteger();
            m_man.post();
        } catch (const EDBEngineError &e) {
            m_man.cancel();
            m_dm.WriteConsoleLog(QStringLiteral("New serviceman: %1").arg(e.message()));
            return std::nullopt;
        }
    }
    Log(kEventNewMan, Text(kMemoNewMan) + QString::number(number));
    if (reporter != 0 && m_man.findKey({number})) {
        m_man.edit();
        m_man.setValue(Man::ReporterID, reporter);
        m_man.post();
    }
    return number;
}

bool TServiceGroupEdits::OnChannel(int serviceman)
{
    TTableOf<Tbl::Optie> options(&m_dm.Database());
    options.open();
    options.setFilter(Tbl::Lt(Tbl::Optie::OptieNummer, kChannelOptions));
    options.setFiltered(true);
    for (options.first(); !options.eof(); options.next()) {
        const int field = options.fieldByName(Tbl::Optie::VeldNummer).asInteger();
        const TField value = options.fieldByName(Tbl::Optie::DataVeldNummeriek);
        if (std::find(std::begin(kChannelServicemanFields), std::end(kChannelServicemanFields), field) !=
                std::end(kChannelServicemanFields) &&
            !value.isNull() && value.asInteger() == serviceman)
            return true;
    }
    return false;
}

bool TServiceGroupEdits::DeleteServiceman(int serviceman)
{
    if (serviceman == 0 || OnChannel(serviceman) || !m_man.findKey({serviceman}))
        return false;
    {
        // The event goes with the serviceman and every row of him, or nothing goes.
        TWriteTransaction transaction(m_dm.Database());
        Log(kEventDeleteMan, Text(kMemoDeleteMan) + u' ' + m_man.fieldByName(Man::Naam).asString());
        TServiceEdits::DeleteServiceman(m_dm.Database(), serviceman);
        transaction.commit();
    }
    for (TTable *t : std::initializer_list<TTable *>{&m_man, &m_krs})
        t->refresh();
    return true;
}

bool TServiceGroupEdits::Renumber(int from, int to)
{
    if (to < 1 || to > kMaxServiceman)
        return false;
    if (to == from)
        return true;
    TDatabase &db = m_dm.Database();
    TTableOf<Man> men(&db);
    men.open();
    if (men.hasKey({to}))
        return false;
    try {
        // Everything that names him follows, so that nothing is left under the old number.
        TWriteTransaction transaction(db);
        ::Renumber(db, Opr::ServicemanNummer, from, to);
        ::Renumber(db, Krs::ServicermanNummer, from, to);
        ::Renumber(db, Tbl::DNSTKAL::ServicemanNummer, from, to);
        ::Renumber(db, Man::ServicemanNummer, from, to);
        transaction.commit();
    } catch (const EDBEngineError &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Serviceman number %1: %2").arg(to).arg(e.message()));
        return false;
    }
    for (TTable *t : std::initializer_list<TTable *>{&m_man, &m_krs})
        t->refresh();
    return true;
}

std::optional<bool> TServiceGroupEdits::StoreField(int serviceman, TTableField<Tbl::Servman> field,
                                                   const QVariant &value)
{
    if (serviceman != 0 && m_man.findKey({serviceman})) {
        m_man.edit();
        m_man.setValue(field, value);
    }
    return PostPending();
}

bool TServiceGroupEdits::NameGiven(const QString &name) { return !name.trimmed().isEmpty(); }

bool TServiceGroupEdits::CallBackTimeValid(int minutes) { return minutes >= 1 && minutes <= kMaxCallBackMinutes; }

std::optional<bool> TServiceGroupEdits::PostPending()
{
    // A new row still being made is not stored half way; an empty view has nothing to store.
    if (m_man.state() == DataSetState::Insert || (m_man.state() == DataSetState::Browse && m_man.isEmpty()))
        return std::nullopt;
    try {
        for (TTable *t : std::initializer_list<TTable *>{&m_grp, &m_man})
            if (t->state() == DataSetState::Edit)
                t->post();
        return true;
    } catch (const EDBEngineError &e) {
        for (TTable *t : std::initializer_list<TTable *>{&m_grp, &m_man})
            t->cancel();
        m_dm.WriteConsoleLog(QStringLiteral("Service groups: %1").arg(e.message()));
        return false;
    }
}

// --- The reporter and its values -----------------------------------------------------------------

int TServiceGroupEdits::ReporterType(int reporter)
{
    auto &reporters = *m_dm.tblReporter;
    return reporters.locate(Rep::ReporterID, {reporter}) ? reporters.fieldByName(Rep::ReporterType).asInteger() : -1;
}

QString TServiceGroupEdits::ReporterName(int reporter)
{
    auto &reporters = *m_dm.tblReporter;
    return reporters.locate(Rep::ReporterID, {reporter}) ? reporters.fieldByName(Rep::ReporterNaam).asString()
                                                         : QString();
}

QList<TReporterField> TServiceGroupEdits::EntryFields(int reporter)
{
    QList<TReporterField> fields;
    TTableOf<Veld> veld(&m_dm.Database());
    veld.open();
    veld.setFilter(Tbl::Eq(Veld::ReporterID, reporter));
    veld.setFiltered(true);
    for (veld.first(); !veld.eof() && fields.size() < kReporterFields; veld.next()) {
        const int screen = veld.fieldByName(Veld::SchermNummer).asInteger();
        if (veld.fieldByName(Veld::VeldType).asInteger() == kNoEntryType || screen == kNoEntryScreen)
            continue;
        // The caption is a text number; a site that wrote the caption itself keeps it.
        const QString name = veld.fieldByName(Veld::VeldNaam).asString().trimmed();
        bool isNumber = false;
        const int text = name.toInt(&isNumber);
        fields.append({screen, isNumber ? Text(text) : name});
    }
    return fields;
}

QStringList TServiceGroupEdits::ScreenData(int serviceman)
{
    QStringList data;
    TTableOf<Opr> screens(&m_dm.Database());
    screens.open();
    screens.setFilter(Tbl::Eq(Opr::ServicemanNummer, serviceman));
    screens.setFiltered(true);
    for (screens.first(); !screens.eof(); screens.next())
        data << screens.fieldByName(Opr::Schermdata).asString();
    return data;
}

QStringList TServiceGroupEdits::ScreenChoices(int screen)
{
    QStringList values;
    TTableOf<Opr> screens(&m_dm.Database());
    screens.open();
    screens.setFilter(Tbl::Eq(Opr::Schermnummer, screen));
    screens.setFiltered(true);
    for (screens.first(); !screens.eof(); screens.next()) {
        const QString value = screens.fieldByName(Opr::Schermdata).asString().trimmed();
        if (!value.isEmpty())
            values << value;
    }
    values.sort();
    values.removeDuplicates();
    return values;
}

bool TServiceGroupEdits::SpeechAcceptOffered()
{
    TTableOf<Tbl::Optie> options(&m_dm.Database());
    options.open();
    return options.findKey({kSpeechRetryOption, 1}) &&
        options.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger() > 0;
}

bool TServiceGroupEdits::SetReporter(int serviceman, int reporter)
{
    if (serviceman == 0 || !m_man.findKey({serviceman}) || TServmanRow::Read(m_man).reporterId == reporter)
        return false;
    m_man.edit();
    m_man.setValue(Man::ReporterID, reporter);
    m_man.post();
    Log(kEventReporter,
        Text(kEventReporter) + u' ' + QString::number(reporter) + u'-' + ReporterName(reporter) + u' ' +
            Text(kMemoForServiceman) + u' ' + QString::number(serviceman) + u'-' +
            m_man.fieldByName(Man::Naam).asString());
    return true;
}

void TServiceGroupEdits::StoreScreenData(int serviceman, int reporter, const QStringList &values)
{
    const QList<TReporterField> fields = EntryFields(reporter);
    TDatabase &db = m_dm.Database();
    TWriteTransaction transaction(db);
    TTableOf<Opr> screens(&db);
    screens.open();
    screens.setFilter(Tbl::Eq(Opr::ServicemanNummer, serviceman));
    screens.setFiltered(true);
    for (screens.first(); !screens.eof();)
        screens.deleteRecord();
    for (int i = 0; i < fields.size(); ++i) {
        screens.insert();
        screens.setValue(Opr::ServicemanNummer, serviceman);
        screens.setValue(Opr::Schermnummer, fields.at(i).screen);
        screens.setValue(Opr::Schermdata, values.value(i));
        screens.post();
    }
    transaction.commit();
}
