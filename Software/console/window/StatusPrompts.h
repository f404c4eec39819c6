#pragma once
// What the two live status views (the status list and the floor plans) ask and tell the operator
// before they reset a row or disable an alarm: the operator's right, with a login offered when it is
// missing, a message, and a question answered with OK or Cancel.

#include <QtGlobal>

class TdmKuv;
class TMenuServices;

class TStatusPrompts {
public:
    TStatusPrompts(TdmKuv &dm, TMenuServices &menu) : m_dm(dm), m_menu(menu) { }

    // True when the operator has the right, or a login (any operator may log in here) gives it.
    bool HasRight(quint32 right);
    void Say(int text);
    bool Ask(int text);
    // Whether a finished alarm's row may be reset now: a running call-out is said and refused, then
    // the reset right (a login offered) and the operator's OK.
    bool MayReset(bool finished);

private:
    TdmKuv &m_dm;
    TMenuServices &m_menu;
};
