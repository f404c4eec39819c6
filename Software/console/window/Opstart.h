#pragma once
// The splash shown while the console starts: borderless, centred, the program version. It closes
// itself 700 ms after the main window first comes forward.

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class TdmKuv;

class TfrmOpstart : public QWidget {
    Q_OBJECT
public:
    explicit TfrmOpstart(TdmKuv &dm, QWidget *parent = nullptr);

    // The folder the console was started in.
    QString StartFolder() const { return m_startFolder; }
    // Called when the main window activates.
    void SchermWeg();

    QLabel *lbVersie = nullptr;
    QTimer *tStop = nullptr;

private:
    QString m_startFolder;
};
