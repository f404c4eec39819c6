#pragma once
// The captions the toolkit itself gives a window (the buttons of standard dialogs and message
// boxes, the edit menu of a text field) in the program's language, so that a Dutch interface
// shows no English button.

#include <QTranslator>

class TStandardTexts : public QTranslator {
    Q_OBJECT
public:
    explicit TStandardTexts(QObject *parent = nullptr) : QTranslator(parent) { }

    void SetDutch(bool dutch) { m_dutch = dutch; }
    bool Dutch() const { return m_dutch; }

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    bool m_dutch = true;
};

// Puts the captions of the language in use on the application: Dutch (ours, and the rest of the
// toolkit's dialogs from its own translation "qtbase_nl.qm" where it is installed), or the toolkit's
// own English. Installed once; a later call changes the language.
void UseStandardTexts(bool dutch);

// True while the toolkit's own Dutch translation is in use.
bool ToolkitTranslationLoaded();
