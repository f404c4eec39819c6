#include "XmlLocations.h"

#include "AlarmReport.h"

#include <QFileInfo>

namespace {

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

TKuvXmlDefinitions TXmlLocations::Definitions(const std::vector<TAlarmReportLine> &lines)
{
    TKuvXmlDefinitions definitions;
    for (const TAlarmReportLine &l : lines) {
        if (definitions.locations.empty() || definitions.locations.back().code != l.lokCode)
            definitions.locations.push_back({l.lokCode, l.naam, {}, {}});
        definitions.locations.back().alarms.push_back({l.alarmcode, l.omschrijving, {}});
    }
    return definitions;
}

bool TXmlLocations::Export(TDatabase &db, const QString &fileName, QString *error)
{
    std::vector<TAlarmReportLine> lines;
    try {
        lines = TAlarmReport::Lines(db);
    } catch (const EDBEngineError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return TKuvXml::WriteFile(Definitions(lines), fileName, error);
}

QString TXmlLocations::Question(const TKuvXmlQuestion &q, const TTexts &texts)
{
    const QChar cr = QLatin1Char('\r');
    const QChar blank = QLatin1Char(' ');
    if (!q.alarm)
        return texts(kTextLocation) + blank + Quoted(q.stored) + blank + texts(kTextBecomes) + blank +
            Quoted(q.imported) + cr + texts(kTextContinue);
    return texts(kTextAlarm) + blank + Quoted(q.stored) + blank + texts(kTextBecomes) + blank + Quoted(q.imported) +
        cr + QLatin1Char('(') + texts(kTextAtLocation) + QStringLiteral(": ") + Quoted(q.locationName) +
        QLatin1Char(')') + cr + texts(kTextContinue);
}

bool TXmlLocations::Import(TDatabase &db, const QString &fileName, int serviceGroup, const TXmlImportUi &ui,
                           const TTexts &texts)
{
    if (!QFileInfo(fileName).isFile()) {
        ui.tell(texts(kTextNotFound) + QLatin1Char(' ') + fileName);
        return false;
    }
    if (!ui.confirm(texts(kTextMayOverwrite) + QLatin1Char('\r') + texts(kTextContinue)))
        return false;
    const TKuvXmlRead read = TKuvXml::ReadFile(fileName, Limits());
    if (read.error == TKuvXmlError::WrongRoot) {
        ui.tell(texts(kTextWrongRoot));
        return false;
    }
    if (!read.Ok()) {
        ui.tell(read.message);
        return false;
    }
    QString error;
    const bool imported = TKuvXmlImport::Run(
        db, read.definitions, [&](const TKuvXmlQuestion &q) { return ui.ask(Question(q, texts)); },
        [&] { return TKuvXmlAlarmDefaults{serviceGroup}; }, &error);
    if (!imported)
        ui.tell(error);
    return imported;
}
