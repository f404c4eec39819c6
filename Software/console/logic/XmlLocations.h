#pragma once
// The console's export and import of locations and alarms as a definitions file (KuvXml.h): what
// the main menu's two entries decide and write, apart from their dialogs, which reach this class
// as the three questions of TXmlImportUi.

#include "KuvXml.h"
#include "KuvXmlImport.h"
#include "tablestore/TableStore.h"

#include <QString>

#include <functional>
#include <vector>

struct TAlarmReportLine;

// What the import asks and tells; the texts are complete.
struct TXmlImportUi {
    std::function<bool(const QString &text)> confirm; // Yes and No: true for Yes
    std::function<TKuvXmlAnswer(const QString &text)> ask; // Yes, No, No to all, Yes to all
    std::function<void(const QString &text)> tell; // a message with OK
    std::function<void(const QString &text)> log; // a detail for the console's log only (may be empty)
};

class TXmlLocations {
public:
    using TTexts = std::function<QString(int number)>;

    static constexpr int kTextExportTitle = 627;
    static constexpr int kTextFilter = 628;
    static constexpr int kTextAllFiles = 629;
    static constexpr int kTextImportTitle = 630;
    static constexpr int kTextMayOverwrite = 633;
    static constexpr int kTextContinue = 634;
    static constexpr int kTextLocation = 635;
    static constexpr int kTextBecomes = 636;
    static constexpr int kTextAlarm = 637;
    static constexpr int kTextWrongRoot = 639;
    static constexpr int kTextFileMissing = 1129;
    static constexpr int kTextUnreadable = 1130;
    static constexpr int kTextTooLarge = 1131;
    static constexpr int kTextNotWellFormed = 1132;
    static constexpr int kTextDocumentType = 1133;
    static constexpr int kTextTooDeep = 1134;
    static constexpr int kTextBadCode = 1135;
    static constexpr int kTextImportStopped = 1136;
    static constexpr int kTextFailedAt = 1137;
    static inline const QString kDefaultFileName = QStringLiteral("Kuv Export Alarms.xml");

    // One location per location code of the lines with its alarms, in the lines' order.
    static TKuvXmlDefinitions Definitions(const std::vector<TAlarmReportLine> &lines);
    // Writes every alarm with its location to the file, whole or not at all (an older file of the
    // name stays as it was when the write fails, a full disk too); false with the file's reason
    // when it cannot write it. Raises the store's error when the tables cannot be read.
    static bool Export(TDatabase &db, const QString &fileName, QString *error = nullptr);

    // The import of a chosen file: the missing file, the warning, the file read whole, the
    // questions, and the changes written all at once. serviceGroup: what new alarms get. True when
    // the file's changes are in the tables (also when there were none).
    static bool Import(TDatabase &db, const QString &fileName, int serviceGroup, const TXmlImportUi &ui,
                       const TTexts &texts);

    static QString Question(const TKuvXmlQuestion &question, const TTexts &texts);
    // Why a file was refused, in the console's language, with the place in the file.
    static QString Refusal(const TKuvXmlRead &read, const QString &fileName, const TTexts &texts);

    // The console's codes: locations 1 to 9999, alarms 1 to 999.
    static TKuvXmlLimits Limits() { return {9999, 999}; }
};
