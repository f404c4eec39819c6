#pragma once
// The one guard around every handler and timer of a console form. A store failure (a database held
// by another program past the wait, a full disk, a key another row has) or a row that another program
// deleted or changed since the form read it is told to the operator in the console's language, its
// technical reason goes to the console's log, and the handler's step ends there: no exception leaves
// a slot, so the console never dies of it. The form then shows what is there now.
//
//     connect(btnDelete, &QPushButton::clicked, this, [this] {
//         if (!FormGuard::Run(m_dm, this, [&] { ... }))
//             Reload();
//     });

#include "KeyedRow.h"
#include "tablestore/TableStore.h"

#include <QString>

#include <exception>

class QWidget;
class TdmKuv;

namespace FormGuard {

// Tells the operator what stopped a step, over the form (its title as the message's caption).
void Tell(TdmKuv &dm, QWidget *form, const QString &shown, const QString &logged);
// What a person reads of a failure of a form's step.
QString Shown(TdmKuv &dm, const std::exception &e);

// Runs the step; true when it ran through. Any failure is told and false returned.
template <class Step>
bool Run(TdmKuv &dm, QWidget *form, Step &&step)
{
    try {
        step();
        return true;
    } catch (const EAbort &) {
        // a step that ended itself on purpose: the operator saw why, nothing more is to be said
        return false;
    } catch (const std::exception &e) {
        Tell(dm, form, Shown(dm, e), QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace FormGuard
