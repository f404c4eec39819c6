/*
 * Builds the parts of KuvLocal's definitions import: the open dialog's start folder, the text of
 * each overwrite question, the service group for new alarms, and the import run. Import checks
 * that the file exists, asks the general warning, reads the whole file with KuvLocal's limits,
 * then gives the definitions to TKuvXmlImport::Run with two callbacks: one turns each question
 * into text for ui.ask, the other supplies the alarm defaults. Each failure is told through
 * ui.tell and returns false; a No to the warning returns false silently.
 */
#include "LocalXmlImport.h"

#include "TypedTables.h"
#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString WithSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

} // namespace

QString TLocalXmlImport::XmlFolder(const QString &dataDirectory)
{
    // Separators become '/' and a slash is added, so the component search and the concatenation
    // below see one form; a negative index means no data component was found.
    const QString dir = WithSlash(QDir::fromNativeSeparators(dataDirectory));
    const int at = KuvFiles::DataComponent(dir);
    const QString base = at >= 0
        ? dir.left(at + 1)
        : WithSlash(PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles)));
    return base + QStringLiteral("Xml");
}

QString TLocalXmlImport::Question(const TKuvXmlQuestion &q)
{
    // The question's lines are split by a bare CR, the same as in kMayOverwrite.
    const QChar cr = QLatin1Char('\r');
    if (!q.alarm)
        return QStringLiteral("Warning! Location: ") + Quoted(q.stored) + QStringLiteral(" will be overwritten by: ") +
            Quoted(q.imported) + cr + QStringLiteral("Continue?");
    return QStringLiteral("Warning! Alarm: ") + Quoted(q.stored) + QStringLiteral(" will be overwritten by ") +
        Quoted(q.imported) + cr + QStringLiteral("(Location: ") + Quoted(q.locationName) + QLatin1Char(')') + cr +
        QStringLiteral("Continue?");
}

int TLocalXmlImport::FirstServiceGroup(TDatabase &db)
{
    TTableOf<Tbl::Servgrp> groups(&db);
    groups.setIndexName(Tbl::Servgrp::Indexes::NaamIndx);
    groups.open();
    // On an empty table first() leaves the cursor at eof, so the result is 0.
    groups.first();
    return groups.eof() ? 0 : groups.fieldByName(Tbl::Servgrp::ServiceGroepNummer).asInteger();
}

bool TLocalXmlImport::Import(TDatabase &db, const QString &fileName, const TLocalXmlUi &ui)
{
    if (!QFileInfo(fileName).isFile()) {
        ui.tell(kNotFound + fileName);
        return false;
    }
    if (!ui.confirm(kMayOverwrite))
        return false;
    const TKuvXmlRead read = TKuvXml::ReadFile(fileName, Limits());
    // A wrong root is checked before Ok() so that it gets KuvLocal's own text instead of the
    // reader's message.
    if (read.error == TKuvXmlError::WrongRoot) {
        ui.tell(kIllegalContent);
        return false;
    }
    if (!read.Ok()) {
        ui.tell(read.message);
        return false;
    }
    QString error;
    // Both callbacks capture ui and db by reference; they are valid only for the length of this
    // call.
    const bool imported = TKuvXmlImport::Run(
        db, read.definitions, [&](const TKuvXmlQuestion &q) { return ui.ask(Question(q)); },
        [&] { return TKuvXmlAlarmDefaults{FirstServiceGroup(db)}; }, &error);
    if (!imported)
        ui.tell(error);
    return imported;
}
