#pragma once
// The small progress window shown while many rows are deleted (old roster entries, the logbook's
// maintenance): a caption and a gauge, no window buttons, so the deletion cannot be broken off
// halfway by closing it.

#include <QDialog>

class QProgressBar;
class TdmKuv;

class TfrmVerwijder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVerwijder(TdmKuv &dm, QWidget *parent = nullptr);

    // One step of the gauge (0..100); the window is drawn at once, the caller is busy.
    void Advance();
    int Position() const;

    QProgressBar *ProgressBalk = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
