#pragma once
// The recorded messages: the WAV files the console records and plays and the engine plays into
// the line-interface device, all in the data's "Wav" folder. Numbers in decimal without leading
// zeros; a file is found in its folder without regard to case, whoever recorded it.

#include <QString>

namespace WavMessages {

QString LocationFile(int locationCode); // "LOK12.WAV"
QString AlarmFile(int alarmSysNr); // "AL345.WAV"
QString SystemPromptFile(int prompt); // prompt 1 to 8: "SYS_1.WAV" to "SYS_8.WAV"

// The path of the file in the folder: the existing entry whose name matches without regard to
// case, else the name as given.
QString Path(const QString &folder, const QString &name);

} // namespace WavMessages
