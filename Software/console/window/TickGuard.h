#pragma once
// The guard of a form's timer step. A timer tries its step again at every tick, so a failure that
// lasts (another program holding the database for seconds) would stack a message a tick: the
// operator is told the first failure as FormGuard tells it, the repeats go to the console's log only,
// and once a step runs through again the next failure is told anew.
//
//     void TfrmX::tmrTimer()
//     {
//         m_tick.Run(m_dm, this, [&] { ... });
//     }

#include "FormGuard.h"
#include "KUV_DM.h"

#include <QWidget>

class TTickGuard {
public:
    // Runs the step; true when it ran through.
    template <class Step>
    bool Run(TdmKuv &dm, QWidget *form, Step &&step)
    {
        try {
            step();
            m_failing = false;
            return true;
        } catch (const EAbort &) {
            // a step that ended itself on purpose: the operator saw why, nothing more is to be said
            return false;
        } catch (const std::exception &e) {
            const QString logged = QString::fromUtf8(e.what());
            // Marked before the message shows: a tick during the message's own wait only logs.
            const bool told = m_failing;
            m_failing = true;
            if (told)
                dm.WriteConsoleLog(QStringLiteral("%1: again: %2").arg(form ? form->objectName() : QString(), logged));
            else
                FormGuard::Tell(dm, form, FormGuard::Shown(dm, e), logged);
            return false;
        }
    }
    // Whether the last step failed.
    bool Failing() const { return m_failing; }

private:
    bool m_failing = false;
};
