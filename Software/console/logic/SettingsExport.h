#pragma once
// The installation's settings in one ';'-separated text file for printing or checking: locations
// and alarms, service groups and servicemen, and the line-interface channels with the time of the
// 24-hour check. It holds servicemen's phone numbers and addresses, so it is offered only to an
// operator who may see them.

#include <QString>
#include <QStringList>

class TDatabase;
class TTaal;

namespace SettingsExport {

struct TSections {
    bool alarms = true; // locations and alarms
    bool servicemen = true; // service groups and servicemen
    bool channels = true; // the line-interface channels
};

// Whether an operator with these rights may make the export (service groups or options).
bool Allowed(quint32 rights);

// The lines of the file, in order (without line ends).
QStringList Lines(TTaal &taal, TDatabase &db, const TSections &sections);
QStringList AlarmLines(TTaal &taal, TDatabase &db);
QStringList ServicemanLines(TTaal &taal, TDatabase &db);
QStringList ChannelLines(TTaal &taal, TDatabase &db);

// Writes the lines to the file; false with *error set when it could not be written whole (no file
// is left under the name then).
bool Write(TTaal &taal, TDatabase &db, const TSections &sections, const QString &fileName, QString *error);

} // namespace SettingsExport
