#pragma once
// "Import locations / alarms" of KuvLocal: a definitions file as the console exports it (KuvXml.h)
// read into LOKATIE.DB and ALARM.DB by the shared import (KuvXmlImport.h), with KuvLocal's codes
// (locations 1 to 9999, alarms 1 to 99), its own English questions and the first service group in
// name order for new alarms. The whole file is read before anything is written, and its changes
// are written all at once or not at all.

#include "KuvXml.h"
#include "KuvXmlImport.h"

#include <QString>

#include <functional>

class TDatabase;

// What the import asks and tells; the texts are complete.
struct TLocalXmlUi {
    std::function<bool(const QString &text)> confirm; // a warning with Yes and No: true for Yes
    std::function<TKuvXmlAnswer(const QString &text)> ask; // a warning with Yes, No, No to all, Yes to all
    std::function<void(const QString &text)> tell; // a message
};

class TLocalXmlImport {
public:
    static inline const QString kTitle = QStringLiteral("open XML file");
    static inline const QString kFilter = QStringLiteral("XML files (*.xml);;All files (*.*)");
    static inline const QString kNotFound = QStringLiteral("File not found: ");
    static inline const QString kMayOverwrite =
        QStringLiteral("Warning! Location and Alarmnames may be overwritten!\rContinue?");
    static inline const QString kIllegalContent = QStringLiteral("File has illegal content!");

    // KuvLocal's codes: locations 1 to 9999, alarms 1 to 99.
    static TKuvXmlLimits Limits() { return {9999, 99}; }

    // The folder the open dialog starts in: "Xml" beside the path component "data" of the data
    // directory (matched without regard to case, the path kept in its own case), else "Xml" in the
    // program folder of the platform configuration, as the console picks it.
    static QString XmlFolder(const QString &dataDirectory);

    // The question about a name that would change.
    static QString Question(const TKuvXmlQuestion &question);

    // The service group new alarms get: the first of Servgrp.DB in name order, 0 when there is none.
    static int FirstServiceGroup(TDatabase &db);

    // The import of the chosen file: the missing file, the warning, the file read whole, the
    // questions, the changes written. True when the file's changes are in the tables (also when
    // there were none).
    static bool Import(TDatabase &db, const QString &fileName, const TLocalXmlUi &ui);
};
