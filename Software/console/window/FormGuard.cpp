/*
 * Turns a caught failure into the text the operator reads and shows it, after logging the
 * technical reason under the form's object name.
 */
#include "FormGuard.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "dialogs/Dialogs.h"

#include <QWidget>

namespace FormGuard {

QString Shown(TdmKuv &dm, const std::exception &e)
{
    TTaal &taal = dm.Taal();
    if (dynamic_cast<const ERowGone *>(&e))
        return taal.TaalTekst(TextNr::kRowGone);
    if (dynamic_cast<const ERowChanged *>(&e))
        return taal.TaalTekst(TextNr::kRowChanged);
    if (const auto *store = dynamic_cast<const EDBEngineError *>(&e))
        return taal.StoreError(*store);
    // Any other failure shows the general step text, with the exception's message filled in.
    return taal.TaalTekst(TextNr::kStepFailed).arg(QString::fromUtf8(e.what()));
}

void Tell(TdmKuv &dm, QWidget *form, const QString &shown, const QString &logged)
{
    // Without a form, the log line starts with "console" and the message has no caption.
    dm.WriteConsoleLog(QStringLiteral("%1: %2").arg(form ? form->objectName() : QStringLiteral("console"), logged));
    MessageDlg(shown, form ? form->window()->windowTitle() : QString(), TDlgButtons::OK, TDlgButton::OK,
               TDlgIcon::Error);
}

} // namespace FormGuard
