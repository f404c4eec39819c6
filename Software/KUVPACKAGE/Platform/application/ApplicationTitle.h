#pragma once
// The application's title: the program-wide name that single-instance checks, message boxes and the
// window search of a second instance go by. It is kept here rather than in Qt's display name, which
// the desktop would append to every window title.
//
// Until a program sets it, the title is its executable's name without extension with the first
// letter upper-case and every other letter lower-case ("kuvmeld" -> "Kuvmeld"), the name the other
// programs look for.

#include <QObject>
#include <QString>

QString DefaultApplicationTitle();
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// Emits titleChanged after every change of the title.
class TApplicationTitleNotifier : public QObject {
    Q_OBJECT
public:
    static TApplicationTitleNotifier *Instance();
signals:
    void titleChanged(const QString &title);
};
