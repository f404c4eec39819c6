#pragma once
// A new location made from the one the locations form shows: a new code and name, the source's
// address, telephone numbers, reporting device and memo, and a copy of each of its alarm
// definitions under the new code (TLocationCopy does the copy). The source is the row the caller
// shows, kept by its key. The caller reads Result() after the modal show.

#include "LocationCopy.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TdmKuv;

class TKopieLok : public QDialog {
    Q_OBJECT
public:
    TKopieLok(TdmKuv &dm, const TKeyedRow<Tbl::Lokatie> &source, QWidget *parent = nullptr);
    ~TKopieLok() override;

    // The code of the location made; 0 when nothing was made.
    int Result() const { return m_result; }

    void FormShow();
    void edLokcodeExit();
    void btnKopieerClick();

    // The locations form proposes a code as this form does (TLocationCopy owns the rule).
    static int ProposeCode(TDatabase &db, int start) { return TLocationCopy::ProposeCode(db, start); }

    QLabel *lblBron = nullptr;
    QLineEdit *edLokcode = nullptr;
    QLineEdit *edNieuweLok = nullptr;
    QPushButton *btnKopieer = nullptr;
    QPushButton *btnAnnuleer = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Build();
    void Say(int text);
    void Say(const QString &text);

    TdmKuv &m_dm;
    TKeyedRow<Tbl::Lokatie> m_source;
    int m_result = 0;
};
