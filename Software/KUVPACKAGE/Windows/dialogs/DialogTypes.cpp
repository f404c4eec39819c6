/*
 * Lists each button set's buttons in the order shown, picks a request's default answer from that
 * list, and names each button in English. DefaultAnswer rests on ButtonsOf, so a set added to the
 * enum needs a case there.
 */
#include "DialogTypes.h"

#include <QList>

QList<TDlgButton> ButtonsOf(TDlgButtons buttons)
{
    switch (buttons) {
    case TDlgButtons::OK: return {TDlgButton::OK};
    case TDlgButtons::OKCancel: return {TDlgButton::OK, TDlgButton::Cancel};
    case TDlgButtons::YesNo: return {TDlgButton::Yes, TDlgButton::No};
    case TDlgButtons::YesNoCancel: return {TDlgButton::Yes, TDlgButton::No, TDlgButton::Cancel};
    case TDlgButtons::RetryCancel: return {TDlgButton::Retry, TDlgButton::Cancel};
    case TDlgButtons::AbortRetryIgnore: return {TDlgButton::Abort, TDlgButton::Retry, TDlgButton::Ignore};
    case TDlgButtons::YesNoNoToAllYesToAll:
        return {TDlgButton::Yes, TDlgButton::No, TDlgButton::NoToAll, TDlgButton::YesToAll};
    }
    // Reached only by a value outside the enum's named sets; such a set behaves as OK alone.
    return {TDlgButton::OK};
}

TDlgButton DefaultAnswer(const TDlgRequest &request)
{
    const QList<TDlgButton> set = ButtonsOf(request.buttons);
    // A default of None, or one outside the set, gives the first button: YesNo with default Cancel
    // answers Yes. The result is never None, since no set holds it.
    return set.contains(request.defaultButton) ? request.defaultButton : set.first();
}

QString ButtonText(TDlgButton button)
{
    switch (button) {
    case TDlgButton::None: return QStringLiteral("None");
    case TDlgButton::OK: return QStringLiteral("OK");
    case TDlgButton::Cancel: return QStringLiteral("Cancel");
    case TDlgButton::Abort: return QStringLiteral("Abort");
    case TDlgButton::Retry: return QStringLiteral("Retry");
    case TDlgButton::Ignore: return QStringLiteral("Ignore");
    case TDlgButton::Yes: return QStringLiteral("Yes");
    case TDlgButton::No: return QStringLiteral("No");
    case TDlgButton::NoToAll: return QStringLiteral("No to all");
    case TDlgButton::YesToAll: return QStringLiteral("Yes to all");
    }
    // A value outside the enum gets an empty name.
    return QString();
}
