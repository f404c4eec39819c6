/*
 * Sends every question the programs ask down one of three paths, checked in this order. An
 * installed TDialogScript records the request and supplies the answer. A program without a display
 * logs the request and takes the default or a refusing answer. Otherwise the real Qt box, dialog,
 * file chooser or desktop service is used. Each entry point first builds a TDlgRequest describing
 * the question, so the script and the log see the same fields whichever path is taken. The
 * singleton's only state is the script pointer and the log hook.
 */
#include "Dialogs.h"

#include "FormFit.h"

#include "application/ApplicationTitle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// None maps to NoButton; ButtonsOf never yields None and DefaultAnswer never returns it, so no box
// is given it.
QMessageBox::StandardButton ToStandard(TDlgButton b)
{
    switch (b) {
    case TDlgButton::OK: return QMessageBox::Ok;
    case TDlgButton::Cancel: return QMessageBox::Cancel;
    case TDlgButton::Abort: return QMessageBox::Abort;
    case TDlgButton::Retry: return QMessageBox::Retry;
    case TDlgButton::Ignore: return QMessageBox::Ignore;
    case TDlgButton::Yes: return QMessageBox::Yes;
    case TDlgButton::No: return QMessageBox::No;
    case TDlgButton::NoToAll: return QMessageBox::NoToAll;
    case TDlgButton::YesToAll: return QMessageBox::YesToAll;
    case TDlgButton::None: break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon ToIcon(TDlgIcon icon)
{
    switch (icon) {
    case TDlgIcon::Information: return QMessageBox::Information;
    case TDlgIcon::Warning: return QMessageBox::Warning;
    case TDlgIcon::Error: return QMessageBox::Critical;
    case TDlgIcon::Question: return QMessageBox::Question;
    case TDlgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The button of the set that the box's result stands for; any other result (the box closed some other
// way) counts as the set's cautious button: its last (Cancel, No), but No where "Yes to all" comes
// last.
TDlgButton FromStandard(int result, TDlgButtons buttons)
{
    const QList<TDlgButton> set = ButtonsOf(buttons);
    for (TDlgButton b : set)
        if (ToStandard(b) == result)
            return b;
    // With YesNo a result matching neither button gives No, with RetryCancel it gives Cancel.
    return buttons == TDlgButtons::YesNoNoToAllYesToAll ? TDlgButton::No : set.last();
}

} // namespace

Dialogs &Dialogs::Instance()
{
    static Dialogs service;
    return service;
}

// Any KUV_HEADLESS value other than empty or "0" forces headless. A core application without
// widgets, or the offscreen or minimal platform, also counts, since no box can be shown there.
bool Dialogs::Headless()
{
    const QByteArray flag = qgetenv("KUV_HEADLESS");
    if (!flag.isEmpty() && flag != "0")
        return true;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Title and text go into the line as given, quoted but not escaped; without a hook the line goes
// to qInfo without Qt's own quoting.
void Dialogs::Log(const TDlgRequest &request, const QString &answer) const
{
    const QString line =
        QStringLiteral("Dialog without display: \"%1\" \"%2\" answered %3").arg(request.title, request.text, answer);
    if (m_log)
        m_log(line);
    else
        qInfo().noquote() << line;
}

TDlgButton Dialogs::Ask(const TDlgRequest &request, QWidget *parent)
{
    // The kind is forced to Message on a copy, so a request of another kind is recorded as a
    // message box and the caller's object stays unchanged.
    TDlgRequest q = request;
    q.kind = TDlgKind::Message;
    if (m_script) {
        m_script->Record(q);
        // A script with no button queued answers with the request's default, as a headless run
        // would.
        return m_script->TakeButton().value_or(DefaultAnswer(q));
    }
    if (Headless()) {
        const TDlgButton answer = DefaultAnswer(q);
        Log(q, ButtonText(answer));
        return answer;
    }
    QMessageBox box(ToIcon(q.icon), q.title, q.text, QMessageBox::NoButton, parent);
    for (TDlgButton b : ButtonsOf(q.buttons))
        box.addButton(ToStandard(b));
    box.setDefaultButton(ToStandard(DefaultAnswer(q)));
    return FromStandard(box.exec(), q.buttons);
}

// The dialog's class name is put in the text field so that a script or the log can tell which
// dialog was opened.
int Dialogs::Exec(QDialog *dialog)
{
    TDlgRequest q;
    q.kind = TDlgKind::Modal;
    q.title = dialog->windowTitle();
    q.text = QString::fromLatin1(dialog->metaObject()->className());
    if (m_script) {
        m_script->Record(q);
        const auto handler = m_script->TakeDialog();
        // With no handler queued the dialog is rejected. The result is also set on the dialog, so
        // code reading dialog->result() afterwards sees the returned value.
        const int result = handler ? (*handler)(dialog) : int(QDialog::Rejected);
        dialog->setResult(result);
        return result;
    }
    if (Headless()) {
        Log(q, QStringLiteral("Cancel"));
        dialog->setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // Opened where nothing else places it, it must still be whole and on the screen.
    FitOnScreen(dialog);
    return dialog->exec();
}

QString Dialogs::ChooseFile(TDlgKind kind, QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter, QString *selectedFilter)
{
    TDlgRequest q;
    q.kind = kind;
    q.title = caption;
    q.text = dir;
    q.filter = filter;
    if (m_script) {
        m_script->Record(q);
        const std::optional<TDialogScript::FileAnswer> answer = m_script->TakeFileAnswer();
        if (!answer)
            return QString();
        // A scripted answer with an empty filter leaves *selectedFilter as the caller set it.
        if (selectedFilter && !answer->filter.isEmpty())
            *selectedFilter = answer->filter;
        return answer->fileName;
    }
    if (Headless()) {
        Log(q, QStringLiteral("Cancel"));
        return QString();
    }
    // Only OpenFile opens; any other kind, SaveFile included, gets the save chooser.
    return kind == TDlgKind::OpenFile ? QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter)
                                      : QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString Dialogs::OpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return ChooseFile(TDlgKind::OpenFile, parent, caption, dir, filter);
}

QString Dialogs::SaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return ChooseFile(TDlgKind::SaveFile, parent, caption, dir, filter);
}

QString Dialogs::SaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                              QString *selectedFilter)
{
    return ChooseFile(TDlgKind::SaveFile, parent, caption, dir, filter, selectedFilter);
}

bool Dialogs::OpenUrl(const QUrl &url)
{
    TDlgRequest q;
    q.kind = TDlgKind::OpenUrl;
    q.title = QStringLiteral("open");
    q.text = url.toString();
    if (m_script) {
        m_script->Record(q);
        // Under a script the address is recorded and reported as opened, though nothing is
        // launched.
        return true;
    }
    if (Headless()) {
        Log(q, QStringLiteral("not opened"));
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void ShowMessage(const QString &text)
{
    TDlgRequest q;
    q.title = ApplicationTitle();
    q.text = text;
    // Goes through Ask, so the script and headless paths apply here too; the buttons default to OK
    // alone.
    Dialogs::Instance().Ask(q);
}

TDlgButton MessageDlg(const QString &text, const QString &title, TDlgButtons buttons, TDlgButton defaultButton,
                      TDlgIcon icon)
{
    TDlgRequest q;
    q.title = title;
    q.text = text;
    q.buttons = buttons;
    q.defaultButton = defaultButton;
    q.icon = icon;
    return Dialogs::Instance().Ask(q);
}
