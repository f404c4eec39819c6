#pragma once
// The settings of one line-interface channel as the console edits them: the channel's rows of
// Optie.DB (option number = channel number), which the engine reads when it starts its channel
// machines. Every row is found by its full key (channel, field), never by its place after another
// row, so a missing or extra row cannot shift a value into the wrong field; a row that is missing
// reads as its default and is added when written.

#include "KuvTables.h"
#include "OptieRows.h"
#include "TypedTables.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

struct TComSettings {
    static constexpr int kNoServiceman = -1; // no choice in a serviceman list
    static constexpr int kRingsMin = 1;
    static constexpr int kRingsMax = 18;

    bool connected = false;
    bool callOut = false; // field 1, value 1
    bool callIn = false; // field 1, value 2
    int rings = kRingsMin; // field 2
    bool acceptance = false; // field 3, value 1
    bool alarm = false; // field 3, value 2
    bool modem = false; // field 3, value 4
    bool tdk = true; // field 3, value 8 (else the IDK pickup)
    bool horn = false; // field 3, value 16
    // The serviceman numbers of fields 4, 6, 7 and 8; kNoServiceman for none.
    std::array<int, 4> servicemen{kNoServiceman, kNoServiceman, kNoServiceman, kNoServiceman};
    QString prefix; // field 9 (text)
    int lineType = 1; // field 10: 1 PSTN, 2 GSM

    // What the channel text may hold: it is dialled before every number, inside a quoted item of
    // the reporter line that the device takes apart, so only what the device dials: the digits,
    // '*', '#' and ',' (a pause while the line is taken).
    static const QString kDialCharacters;
    // The characters of the text that cannot be dialled, each once, in their order; empty when the
    // whole text can be.
    static QString UndialableCharacters(const QString &text);

    // The value of field 1 and field 3 for these settings.
    int ModeValue() const;
    int DeviceValue() const;

    // The channel's settings; a channel whose field 1 is missing or 4 reads as not connected.
    static TComSettings Read(TTableOf<Tbl::Optie> &optie, int channel);
    // Writes the settings: not connected writes field 1 = 4 only; connected writes fields 1 to 4
    // and 6 to 10, adding the rows that are missing. Field 4 keeps its value when no serviceman is
    // chosen; field 5 is never touched.
    static void Write(TTableOf<Tbl::Optie> &optie, int channel, const TComSettings &settings);
    // The servicemen a serviceman list offers: number and name, in the table's order.
    static std::vector<std::pair<int, QString>> Servicemen(TDatabase &db);

private:
    static void WriteRows(TTableOf<Tbl::Optie> &optie, int channel, const TComSettings &settings);
};

// One channel as the settings dialog read it: its settings, and its rows as they were, so that OK
// writes the channel only while none of its rows was deleted or changed by another program since
// (else ERowGone or ERowChanged, and nothing is written). The write is one transaction.
class TComChannel {
public:
    explicit TComChannel(int channel) : m_channel(channel) { }

    int Channel() const { return m_channel; }
    // Reads the settings and keeps the channel's rows as read.
    TComSettings Read(TDatabase &db);
    // Writes the settings, all or nothing; what is stored is then what was read.
    void Write(TDatabase &db, const TComSettings &settings);

private:
    std::vector<TOptieRows::TKey> Keys() const;

    int m_channel;
    TOptieRows m_rows;
};
