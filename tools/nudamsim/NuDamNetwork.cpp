/*
 * Simulates NuDam modules on a line. Bytes fed in are cut at each CR into commands. Command checks
 * the prefix and the address, and drops anything that an absent or silent module gets. Answer
 * builds the reply from the module's entry in Modules, and Reply traces it and passes it on: to
 * Send at once, or to SendLater with the module's delay. Control edits the same Modules map from
 * text lines, so a change shows in the next answer; the % command moves a module to another key of
 * that map.
 */
#include "NuDamNetwork.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace {

constexpr int kAnalogModel = 6017;
// Longest unended input kept after Feed has taken every complete command; only the tail without a
// CR counts against it.
constexpr int kLineLimit = 100;

// The type code a module reports in its configuration.
QByteArray TypeCode(int model) { return model == kAnalogModel ? "08" : "40"; }

} // namespace

QByteArray TNuDamNetwork::Hex(int value, int digits)
{
    // Upper-case hex, padded with zeros on the left and then cut to the last digits characters:
    // Hex(5, 2) is "05" and Hex(0x1AB, 2) is "AB".
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0').right(digits);
}

void TNuDamNetwork::Feed(const QByteArray &bytes)
{
    // A command split over two chunks waits here until its CR arrives; several commands in one
    // chunk are each handled in turn.
    m_buffer += bytes;
    int cr;
    while ((cr = m_buffer.indexOf('\r')) >= 0) {
        const QByteArray text = m_buffer.left(cr);
        m_buffer.remove(0, cr + 1);
        Command(text);
    }
    if (m_buffer.size() > kLineLimit)
        m_buffer.clear(); // noise without an end: a module forgets it too
}

void TNuDamNetwork::Reply(const QByteArray &text, int lateMs)
{
    // A late answer goes only through SendLater, so the owner must set that hook for late modules;
    // with no hook the answer is only traced. Both paths add the CR.
    if (lateMs > 0) {
        if (Trace)
            Trace(QStringLiteral("> ") + QString::fromLatin1(text) + QStringLiteral(" (in %1 ms)").arg(lateMs));
        if (SendLater)
            SendLater(text + '\r', lateMs);
        return;
    }
    if (Trace)
        Trace(QStringLiteral("> ") + QString::fromLatin1(text));
    if (Send)
        Send(text + '\r');
}

void TNuDamNetwork::Command(const QByteArray &text)
{
    if (Trace)
        Trace(QStringLiteral("< ") + QString::fromLatin1(text));
    // A command needs one of the three prefixes and at least four characters (prefix, two address
    // digits, a body); anything else is traced but gets no answer.
    if (text.size() < 4 || !QByteArray("$#%").contains(text.at(0)))
        return;
    bool ok = false;
    const int address = text.mid(1, 2).toInt(&ok, 16);
    if (!ok)
        return;
    auto it = Modules.find(address);
    // An unknown address or a silent module sends nothing at all, not even "?AA".
    if (it == Modules.end() || it->second.silent)
        return;
    const int lateMs = it->second.lateMs;
    if (it->second.garbage) {
        // Garbage keeps the module's delay and echoes the address digits exactly as they were
        // sent.
        Reply("?*&%GARBAGE" + text.mid(1, 2), lateMs);
        return;
    }
    const QByteArray answer = Answer(address, it->second, text);
    if (!answer.isEmpty())
        Reply(answer, lateMs);
}

QByteArray TNuDamNetwork::Answer(int address, Module &module, const QByteArray &text)
{
    // The reply carries the address as upper-case hex, so "$0a2" is answered with "!0A…".
    const QByteArray aa = Hex(address, 2);
    const QByteArray rest = text.mid(3);
    if (text.at(0) == '$' && rest == "2")
        return '!' + aa + TypeCode(module.model) + "0600";
    if (text.at(0) == '$' && rest == "M")
        return '!' + aa + QByteArray::number(module.model);
    // The analog model falls through to "?AA" here. A 6052 with inputs 0x05 gives "!0500"; a 6053
    // with only input 1 closed (0x0001) gives "!FFFE00".
    if (text.at(0) == '$' && rest == "6" && module.model != kAnalogModel) {
        if (module.model == 6052)
            return '!' + Hex(module.inputs & 0xFF, 2) + "00";
        // The 16-input module reports an input that is closed as 0.
        return '!' + Hex(~module.inputs & 0xFFFF, 4) + "00";
    }
    if (text.at(0) == '#' && rest == "A" && module.model == kAnalogModel) {
        // The reply has no address: ">" and eight fields, each clamped to ±99.999 and printed with
        // a sign and three decimals in seven characters, so 1.5 becomes "+01.500" and -120 becomes
        // "-99.999".
        QByteArray values = ">";
        for (double v : module.analog)
            values += QString::asprintf("%+07.3f", qBound(-99.999, v, 99.999)).toLatin1();
        return values;
    }
    // rest is "NNTT0600"; only NN is read. For example, "%0105400600" moves module 01 to 05 and
    // answers "!05".
    if (text.at(0) == '%' && rest.size() == 8 && rest.endsWith("0600")) {
        bool ok = false;
        const int newAddress = rest.left(2).toInt(&ok, 16);
        // A target held by another module is refused; the module's own address is allowed.
        if (!ok || (newAddress != address && Modules.count(newAddress)))
            return '?' + aa;
        // The copy is taken before the erase because module refers to the map element that the
        // erase destroys.
        Module moved = module;
        Modules.erase(address);
        Modules[newAddress] = moved;
        return '!' + Hex(newAddress, 2);
    }
    return '?' + aa;
}

// Hex text only, 00 to FF; "1FF" is refused.
bool TNuDamNetwork::Address(const QString &text, int &address)
{
    bool ok = false;
    address = text.toInt(&ok, 16);
    return ok && address >= 0 && address <= 255;
}

bool TNuDamNetwork::OnOff(const QString &text, bool &on)
{
    // The match is exact and case-sensitive: "ON" gives false.
    on = text == QLatin1String("on") || text == QLatin1String("1");
    return on || text == QLatin1String("off") || text == QLatin1String("0");
}

bool TNuDamNetwork::AddModule(int address, int model)
{
    // Any address is accepted here, and an existing module there is replaced with fresh state.
    if (model != kAnalogModel && model != 6052 && model != 6053)
        return false;
    Module m;
    m.model = model;
    Modules[address] = m;
    return true;
}

bool TNuDamNetwork::Control(const QString &line)
{
    // simplified() first, so repeated blanks still split into single words. The address must parse
    // even before the verb is known.
    const QStringList w = line.simplified().split(QLatin1Char(' '));
    int address = 0;
    if (w.size() < 2 || !Address(w.at(1), address))
        return false;
    const QString &verb = w.at(0);
    if (verb == QLatin1String("add") && w.size() == 3)
        return AddModule(address, w.at(2).toInt());
    auto it = Modules.find(address);
    if (it == Modules.end())
        return false;
    Module &m = it->second;
    bool on = false;
    if (verb == QLatin1String("remove") && w.size() == 2) {
        Modules.erase(it);
        return true;
    }
    if ((verb == QLatin1String("silent") || verb == QLatin1String("garbage")) && w.size() == 3 && OnOff(w.at(2), on)) {
        (verb == QLatin1String("silent") ? m.silent : m.garbage) = on;
        return true;
    }
    if (verb == QLatin1String("late") && w.size() == 3) {
        bool ms = false;
        // A number is tried before on/off, so "late 01 1" sets 1 ms rather than kDefaultLateMs.
        // "late 01 -5" fails both.
        const int delay = w.at(2).toInt(&ms);
        if (ms && delay >= 0) {
            m.lateMs = delay;
            return true;
        }
        if (!OnOff(w.at(2), on))
            return false;
        m.lateMs = on ? kDefaultLateMs : 0;
        return true;
    }
    // An absent or non-numeric third word gives 0, which every range check below refuses.
    const int input = w.size() >= 3 ? w.at(2).toInt() : 0;
    // No model check: a digital module also stores the value.
    if (verb == QLatin1String("analog") && w.size() == 4 && input >= 1 && input <= 8) {
        bool ok = false;
        const double value = w.at(3).toDouble(&ok);
        if (ok)
            m.analog[input - 1] = value;
        return ok;
    }
    // The analog model has no digital inputs, so input and flip always fail on it.
    const int digitalInputs = m.model == 6053 ? 16 : m.model == 6052 ? 8 : 0;
    if (input < 1 || input > digitalInputs)
        return false;
    // Input 3 is bit 0x0004.
    const quint16 bit = quint16(1u << (input - 1));
    if (verb == QLatin1String("flip") && w.size() == 3) {
        m.inputs ^= bit;
        return true;
    }
    if (verb == QLatin1String("input") && w.size() == 4 && OnOff(w.at(3), on)) {
        m.inputs = on ? (m.inputs | bit) : (m.inputs & ~bit);
        return true;
    }
    return false;
}
