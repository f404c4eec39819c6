#include "StandardTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>

namespace {

// The object name of the toolkit's own translation on the application.
constexpr char kToolkitTranslation[] = "qtbaseTranslation";
// The property that says whether it is installed (it stays loaded while the language is English).
constexpr char kInUse[] = "inUse";

// The toolkit's contexts whose captions a person sees in our windows.
const char *const kContexts[] = {"QPlatformTheme", "QGnomeTheme",      "QDialogButtonBox",
                                 "QMessageBox",    "QLineEdit",        "QWidgetTextControl",
                                 "QFileDialog",    "QFileSystemModel", "QFileDialogPrivate"};

struct TCaption {
    const char *english;
    const char *dutch;
};

// The toolkit's English captions (with their accelerator marks) and ours.
const TCaption kCaptions[] = {
    {"OK", "OK"},
    {"&OK", "&OK"},
    {"Cancel", "Annuleren"},
    {"&Cancel", "&Annuleren"},
    {"&Yes", "&Ja"},
    {"Yes", "Ja"},
    {"Yes to &All", "Ja voor &alles"},
    {"&No", "&Nee"},
    {"No", "Nee"},
    {"N&o to All", "N&ee voor alles"},
    {"Abort", "Afbreken"},
    {"Retry", "Opnieuw"},
    {"Ignore", "Negeren"},
    {"Close", "Sluiten"},
    {"&Close", "&Sluiten"},
    {"Close without Saving", "Sluiten zonder opslaan"},
    {"Save", "Opslaan"},
    {"&Save", "&Opslaan"},
    {"Save All", "Alles opslaan"},
    {"Open", "Openen"},
    {"Apply", "Toepassen"},
    {"Reset", "Herstellen"},
    {"Restore Defaults", "Standaardwaarden"},
    {"Discard", "Verwerpen"},
    {"Help", "Help"},
    {"Show Details...", "Details tonen..."},
    {"Hide Details...", "Details verbergen..."},
    {"&Undo", "&Ongedaan maken"},
    {"&Redo", "Opnie&uw"},
    {"Cu&t", "K&nippen"},
    {"&Copy", "&Kopiëren"},
    {"Copy &Link Location", "&Koppeling kopiëren"},
    {"&Paste", "&Plakken"},
    {"Delete", "Verwijderen"},
    {"Select All", "Alles selecteren"},
    // The file dialog where the toolkit draws it (no desktop's own dialog): the choice of an export
    // or import file.
    {"&Open", "&Openen"},
    {"Look in:", "Zoeken in:"},
    {"File name:", "Bestandsnaam:"},
    {"File &name:", "Bestands&naam:"},
    {"Files of type:", "Bestandstype:"},
    {"Back", "Terug"},
    {"Forward", "Vooruit"},
    {"Parent Directory", "Bovenliggende map"},
    {"Create New Folder", "Nieuwe map maken"},
    {"List View", "Lijstweergave"},
    {"Detail View", "Detailweergave"},
    {"Files", "Bestanden"},
    {"Sidebar", "Zijbalk"},
    {"New Folder", "Nieuwe map"},
    {"&New Folder", "&Nieuwe map"},
    {"&Rename", "&Naam wijzigen"},
    {"&Delete", "&Verwijderen"},
    {"Show &hidden files", "&Verborgen bestanden tonen"},
    {"All Files (*)", "Alle bestanden (*)"},
    {"Directory:", "Map:"},
    {"Name", "Naam"},
    {"Size", "Grootte"},
    {"Type", "Type"},
    {"Date Modified", "Gewijzigd"},
    {"Computer", "Computer"},
};

bool Known(const char *context)
{
    if (!context)
        return false;
    for (const char *c : kContexts)
        if (std::strcmp(c, context) == 0)
            return true;
    return false;
}

} // namespace

QString TStandardTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!m_dutch || !sourceText || !Known(context))
        return QString();
    for (const TCaption &c : kCaptions)
        if (std::strcmp(c.english, sourceText) == 0)
            return QString::fromUtf8(c.dutch);
    return QString();
}

namespace {

QTranslator *ToolkitTranslation(QCoreApplication *app)
{
    return app->findChild<QTranslator *>(QString::fromLatin1(kToolkitTranslation), Qt::FindDirectChildrenOnly);
}

// The toolkit's Dutch ("qtbase_nl.qm" where the system's Qt keeps its translations).
bool LoadDutchToolkitTranslation(QTranslator &translator)
{
    return translator.load(QLocale(QLocale::Dutch), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace

void UseStandardTexts(bool dutch)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    auto *texts = app->findChild<TStandardTexts *>(QString(), Qt::FindDirectChildrenOnly);
    QTranslator *toolkit = ToolkitTranslation(app);
    if (texts && toolkit && texts->Dutch() == dutch)
        return;
    if (!toolkit) {
        toolkit = new QTranslator(app);
        toolkit->setObjectName(QString::fromLatin1(kToolkitTranslation));
    }
    if (!texts)
        texts = new TStandardTexts(app);
    texts->SetDutch(dutch);
    // The toolkit's own translation holds every other text of its dialogs (the print dialog, the
    // file dialog's question before it overwrites); ours, installed after it, is asked first.
    // Installing them again tells the open windows that the language changed.
    QCoreApplication::removeTranslator(texts);
    QCoreApplication::removeTranslator(toolkit);
    const bool toolkitDutch = dutch && LoadDutchToolkitTranslation(*toolkit);
    if (toolkitDutch)
        QCoreApplication::installTranslator(toolkit);
    toolkit->setProperty(kInUse, toolkitDutch);
    QCoreApplication::installTranslator(texts);
}

bool ToolkitTranslationLoaded()
{
    QCoreApplication *app = QCoreApplication::instance();
    const QTranslator *toolkit = app ? ToolkitTranslation(app) : nullptr;
    return toolkit && toolkit->property(kInUse).toBool() && !toolkit->isEmpty() &&
        toolkit->language().startsWith(QLatin1String("nl"));
}
