#pragma once
// A new location made from the one the locations form shows: a new code and name, the source's
// address, telephone numbers, reporting device and memo, and a copy of each of its alarm
// definitions under the new code (TLocationCopy does the copy). The caller reads Result() after
// the modal show.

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
    explicit TKopieLok(TdmKuv &dm, QWidget *parent = nullptr);
    ~TKopieLok() override;

    // The code of the location made; 0 when nothing was made.
    int Result() const { return m_result; }

    void FormShow();
    void edLokcodeExit();
    void btnKopieerClick();

    // The locations form proposes a code as this form does (TLocationCopy owns the rule).
    static int ProposeCode(TTableOf<Tbl::Lokatie> &locations, int start)
    {
        return TLocationCopy::ProposeCode(locations, start);
    }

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
    int m_result = 0;
};
