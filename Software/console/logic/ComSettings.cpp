/*
 * Reads and writes the Optie rows of one channel, each row found by its key of channel and field.
 * Read decodes field 1 and field 3 as sums of bits, clamps the ring count and fills defaults for
 * missing rows. WriteRows writes the values back in the same encoding and adds missing rows
 * through EditRow. TComChannel keeps the rows it read through TOptieRows and verifies each one
 * inside a transaction before writing. It reads them again after the commit, so the next write
 * compares against what was stored.
 */
#include "ComSettings.h"

#include "OptieRow.h"
#include "OptionCatalogue.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>
#include <optional>

namespace {

using OC = OptionCatalogue;

// Field 1 sums the call bits, so a channel that calls both out and in stores 3. Field 3 sums the
// device bits, so acceptance with TDK stores 1 + 8 = 9.
constexpr int kCallOut = 1;
constexpr int kCallIn = 2;
constexpr int kDeviceAcceptance = 1;
constexpr int kDeviceAlarm = 2;
constexpr int kDeviceModem = 4;
constexpr int kDeviceTdk = 8;
constexpr int kDeviceHorn = 16;
constexpr std::array<int, 4> kServicemanFields{OC::ChannelSlot0, OC::ChannelSlot1, OC::ChannelSlot2, OC::ChannelSlot3};

bool FindRow(TTableOf<Tbl::Optie> &optie, int channel, int field)
{
    if (!optie.active())
        optie.open();
    return optie.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {channel, field});
}

// A missing row gives nullopt, and a row with an empty numeric value gives 0.
std::optional<int> Number(TTableOf<Tbl::Optie> &optie, int channel, int field)
{
    if (!FindRow(optie, channel, field))
        return std::nullopt;
    return TOptieRow::Read(optie).dataVeldNummeriek.value_or(0);
}

// Puts the cursor on the row, added (with nothing in it but its key) when missing, in edit mode.
void EditRow(TTableOf<Tbl::Optie> &optie, int channel, int field)
{
    if (FindRow(optie, channel, field)) {
        optie.edit();
        return;
    }
    // The new row holds only its key; the caller sets its value and posts it.
    optie.insert();
    optie.setValue(Tbl::Optie::OptieNummer, channel);
    optie.setValue(Tbl::Optie::VeldNummer, field);
}

void WriteNumber(TTableOf<Tbl::Optie> &optie, int channel, int field, int value)
{
    EditRow(optie, channel, field);
    optie.setValue(Tbl::Optie::DataVeldNummeriek, value);
    optie.post();
}

} // namespace

const QString TComSettings::kDialCharacters = QStringLiteral("0123456789*#,");

// For "12a3a-" the result is "a-", because a refused character that repeats is listed once.
QString TComSettings::UndialableCharacters(const QString &text)
{
    QString refused;
    for (const QChar c : text)
        if (!kDialCharacters.contains(c) && !refused.contains(c))
            refused += c;
    return refused;
}

int TComSettings::ModeValue() const
{
    // Not connected wins over the call flags; connected with neither flag set gives 0.
    if (!connected)
        return OC::ChannelNotConnected;
    return (callOut ? kCallOut : 0) + (callIn ? kCallIn : 0);
}

int TComSettings::DeviceValue() const
{
    return (acceptance ? kDeviceAcceptance : 0) + (alarm ? kDeviceAlarm : 0) + (modem ? kDeviceModem : 0) +
        (tdk ? kDeviceTdk : 0) + (horn ? kDeviceHorn : 0);
}

TComSettings TComSettings::Read(TTableOf<Tbl::Optie> &optie, int channel)
{
    TComSettings s;
    const std::optional<int> mode = Number(optie, channel, OC::ChannelMode);
    // The early return keeps every default, including tdk set to true.
    if (!mode || *mode == OC::ChannelNotConnected)
        return s;
    s.connected = true;
    s.callOut = (*mode & kCallOut) != 0;
    s.callIn = (*mode & kCallIn) != 0;
    // A missing row reads as the catalogue has it, as in the engine; the dialog shows what its range
    // allows of it.
    const std::optional<int> rings = Number(optie, channel, OC::ChannelRings);
    // A stored 25 reads as 18, and a stored 0 reads as 1.
    s.rings = rings ? std::clamp(*rings, kRingsMin, kRingsMax)
                    : OC::ReadNumeric(optie, channel, OC::ChannelRings, OC::Console);
    if (const std::optional<int> device = Number(optie, channel, OC::ChannelDevice)) {
        s.acceptance = (*device & kDeviceAcceptance) != 0;
        s.alarm = (*device & kDeviceAlarm) != 0;
        s.modem = (*device & kDeviceModem) != 0;
        s.tdk = (*device & kDeviceTdk) != 0;
        s.horn = (*device & kDeviceHorn) != 0;
    }
    for (size_t i = 0; i < kServicemanFields.size(); ++i)
        s.servicemen[i] = Number(optie, channel, kServicemanFields[i]).value_or(kNoServiceman);
    if (FindRow(optie, channel, OC::ChannelText))
        s.prefix = TOptieRow::Read(optie).dataVeldAlpha;
    // A missing row compares unequal to LineGsm, so a missing row and any value other than LineGsm
    // both read as PSTN.
    s.lineType = Number(optie, channel, OC::ChannelLineType) == OC::LineGsm ? OC::LineGsm : OC::LinePstn;
    return s;
}

void TComSettings::Write(TTableOf<Tbl::Optie> &optie, int channel, const TComSettings &s)
{
    // The channel's rows are one setting to the engine: stored whole or not at all.
    TWriteTransaction transaction(*optie.database());
    // commit is reached only when every row has posted; a throw from WriteRows leaves it uncalled.
    WriteRows(optie, channel, s);
    transaction.commit();
}

void TComSettings::WriteRows(TTableOf<Tbl::Optie> &optie, int channel, const TComSettings &s)
{
    WriteNumber(optie, channel, OC::ChannelMode, s.ModeValue());
    // Not connected writes field 1 alone, and the channel's other rows keep their values.
    if (!s.connected)
        return;
    WriteNumber(optie, channel, OC::ChannelRings, std::clamp(s.rings, kRingsMin, kRingsMax));
    WriteNumber(optie, channel, OC::ChannelDevice, s.DeviceValue());
    // Slot 0 keeps its stored value when no serviceman is chosen.
    if (s.servicemen[0] != kNoServiceman)
        WriteNumber(optie, channel, OC::ChannelSlot0, s.servicemen[0]);
    // The optional lists offer "--" (number 0) for none; no choice at all stores the same.
    for (size_t i = 1; i < kServicemanFields.size(); ++i)
        WriteNumber(optie, channel, kServicemanFields[i], std::max(s.servicemen[i], 0));
    EditRow(optie, channel, OC::ChannelText);
    optie.setValue(Tbl::Optie::DataVeldAlpha, s.prefix);
    optie.post();
    WriteNumber(optie, channel, OC::ChannelLineType, s.lineType == OC::LineGsm ? OC::LineGsm : OC::LinePstn);
}

std::vector<TOptieRows::TKey> TComChannel::Keys() const
{
    std::vector<TOptieRows::TKey> keys;
    // The keys cover every field that Write may touch, from the mode to the line type, skipping
    // ChannelUnused.
    for (int field = OC::ChannelMode; field <= OC::ChannelLineType; ++field)
        if (field != OC::ChannelUnused)
            keys.push_back({m_channel, field});
    return keys;
}

TComSettings TComChannel::Read(TDatabase &db)
{
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    const TComSettings settings = TComSettings::Read(optie, m_channel);
    m_rows.Read(db, Keys());
    return settings;
}

void TComChannel::Write(TDatabase &db, const TComSettings &settings)
{
    TWriteTransaction transaction(db);
    // Every row is checked against what Read kept before anything is written, so a changed or
    // deleted row stops the write before its first post.
    for (const TOptieRows::TKey &key : Keys())
        m_rows.Verify(db, key);
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    TComSettings::Write(optie, m_channel, settings);
    transaction.commit();
    // Reading after the commit makes the kept rows match what was just stored.
    m_rows.Read(db, Keys());
}

std::vector<std::pair<int, QString>> TComSettings::Servicemen(TDatabase &db)
{
    std::vector<std::pair<int, QString>> servicemen;
    TTableOf<Tbl::Servman> servman(&db);
    servman.open();
    for (servman.first(); !servman.eof(); servman.next())
        servicemen.emplace_back(servman.fieldByName(Tbl::Servman::ServicemanNummer).asInteger(),
                                servman.fieldByName(Tbl::Servman::Naam).asString());
    return servicemen;
}
