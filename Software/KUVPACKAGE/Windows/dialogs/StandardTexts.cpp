#include "StandardTexts.h"

#include <QCoreApplication>

#include <cstring>

namespace {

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

void UseStandardTexts(bool dutch)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    auto *texts = app->findChild<TStandardTexts *>(QString(), Qt::FindDirectChildrenOnly);
    if (!texts) {
        texts = new TStandardTexts(app);
        texts->SetDutch(dutch);
        QCoreApplication::installTranslator(texts);
        return;
    }
    if (texts->Dutch() == dutch)
        return;
    texts->SetDutch(dutch);
    // Installing it again tells the open windows that the language changed.
    QCoreApplication::removeTranslator(texts);
    QCoreApplication::installTranslator(texts);
}
