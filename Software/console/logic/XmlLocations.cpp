/*
 * Exports the alarm report's locations and alarms as a definitions file, and drives the import of
 * one. The import first checks that the file exists, asks for confirmation, reads the whole file,
 * and only then passes the definitions to TKuvXmlImport. TKuvXmlImport runs the questions and the
 * writes through the callbacks given here. Every dialog goes through TXmlImportUi and every text
 * through TTexts, so no widget is involved.
 */
#include "XmlLocations.h"
#include "ConsoleTexts.h"

#include "AlarmReport.h"
#include "ExportFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

TKuvXmlDefinitions TXmlLocations::Definitions(const std::vector<TAlarmReportLine> &lines)
{
    TKuvXmlDefinitions definitions;
    for (const TAlarmReportLine &l : lines) {
        // A new location starts whenever the code differs from the previous line's code. The lines
        // must therefore come grouped by location code, or a code that comes back later gets a
        // second entry.
        if (definitions.locations.empty() || definitions.locations.back().code != l.lokCode)
            definitions.locations.push_back({l.lokCode, l.naam, {}, {}});
        definitions.locations.back().alarms.push_back({l.alarmcode, l.omschrijving, {}});
    }
    return definitions;
}

bool TXmlLocations::Export(TDatabase &db, const QString &fileName, QString *error)
{
    // The whole document is built before the file is opened. If the tables cannot be read, the
    // call stops before TExportFile is created.
    const QByteArray bytes = TKuvXml::Write(Definitions(TAlarmReport::Lines(db)));
    TExportFile file(fileName);
    if (file.Open()) {
        file.Write(bytes);
        if (file.Commit())
            return true;
    }
    // The caller gets the reason only when it passes a string to receive it.
    if (error)
        *error = file.Error();
    return false;
}

QString TXmlLocations::Question(const TKuvXmlQuestion &q, const TTexts &texts)
{
    const QChar cr = QLatin1Char('\r');
    const QChar blank = QLatin1Char(' ');
    // A location question has two lines, separated by '\r'. An alarm question adds a middle line
    // naming its location.
    if (!q.alarm)
        return texts(kTextLocation) + blank + Quoted(q.stored) + blank + texts(kTextBecomes) + blank +
            Quoted(q.imported) + cr + texts(kTextContinue);
    return texts(kTextAlarm) + blank + Quoted(q.stored) + blank + texts(kTextBecomes) + blank + Quoted(q.imported) +
        cr + QLatin1Char('(') + texts(TextNr::kAtLocation) + QStringLiteral(": ") + Quoted(q.locationName) +
        QLatin1Char(')') + cr + texts(kTextContinue);
}

QString TXmlLocations::Refusal(const TKuvXmlRead &read, const QString &fileName, const TTexts &texts)
{
    const qint64 line = read.at.line;
    const qint64 column = read.at.column;
    switch (read.error) {
    case TKuvXmlError::None: return QString();
    case TKuvXmlError::NotFound: return texts(kTextFileMissing).arg(QDir::toNativeSeparators(fileName));
    case TKuvXmlError::Unreadable: return texts(kTextUnreadable).arg(QDir::toNativeSeparators(fileName));
    // The limit is shown in whole mebibytes, rounded down.
    case TKuvXmlError::TooLarge: return texts(kTextTooLarge).arg(TKuvXml::kMaxBytes / (1024 * 1024));
    case TKuvXmlError::NotWellFormed: return texts(kTextNotWellFormed).arg(line).arg(column);
    case TKuvXmlError::WrongRoot: return texts(kTextWrongRoot);
    case TKuvXmlError::DocumentType: return texts(kTextDocumentType).arg(line).arg(column);
    case TKuvXmlError::TooDeep: return texts(kTextTooDeep).arg(TKuvXml::kMaxDepth).arg(line).arg(column);
    case TKuvXmlError::BadCode: return texts(kTextBadCode).arg(line).arg(column);
    }
    // This is reached only for an error value outside the listed cases.
    return texts(kTextImportStopped);
}

bool TXmlLocations::Import(TDatabase &db, const QString &fileName, int serviceGroup, const TXmlImportUi &ui,
                           const TTexts &texts)
{
    // A missing file is reported before the overwrite warning, so the operator is never asked to
    // confirm an import that cannot start.
    if (!QFileInfo(fileName).isFile()) {
        ui.tell(texts(TextNr::kMenuXml) + QLatin1Char(' ') + fileName);
        return false;
    }
    if (!ui.confirm(texts(kTextMayOverwrite) + QLatin1Char('\r') + texts(kTextContinue)))
        return false;
    const TKuvXmlRead read = TKuvXml::ReadFile(fileName, Limits());
    // A file with the wrong root is told directly, and nothing is logged, unlike the other
    // refusals.
    if (read.error == TKuvXmlError::WrongRoot) {
        ui.tell(texts(kTextWrongRoot));
        return false;
    }
    if (!read.Ok()) {
        if (ui.log)
            ui.log(read.message);
        ui.tell(Refusal(read, fileName, texts));
        return false;
    }
    QString error;
    TKuvXmlPlace at;
    // Each conflict is put to the operator as a composed question. Every alarm created gets the
    // given service group.
    const bool imported = TKuvXmlImport::Run(
        db, read.definitions, [&](const TKuvXmlQuestion &q) { return ui.ask(Question(q, texts)); },
        [&] { return TKuvXmlAlarmDefaults{serviceGroup}; }, &error, &at);
    if (!imported) {
        // The store's own words are English and technical: the log has them (with the rest of
        // error), the operator reads that nothing changed and where in the file it stopped.
        QString told = texts(kTextImportStopped);
        // The place in the file is added only when the import reported a line.
        if (at.line > 0)
            told += QLatin1Char('\r') + texts(kTextFailedAt).arg(at.line).arg(at.column);
        if (ui.log)
            ui.log(error);
        ui.tell(told);
    }
    return imported;
}
