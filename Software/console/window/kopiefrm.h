#pragma once
// A new location made from the one the locations form shows: a new code and name, the source's
// address, telephone numbers, reporting device and memo, and a copy of each of its alarm
// definitions under the new code. The caller reads Result() after the modal show.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QDialog>
#include <QString>
#include <QVariantList>

#include <vector>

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

    // The first free code after `start`, going on at 1 after 9998; `start` itself when the search
    // gives up after its second wrap (every code taken).
    static int ProposeCode(TTableOf<Tbl::Lokatie> &locations, int start);
    static constexpr int kMaxCode = 9998;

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
    bool CodeTaken(int code);
    // The source's alarm rows, found by its code (never through a view's filter, which the
    // locations form may have set to another location or cleared).
    // Each row holds the values of the copied fields, in their order.
    std::vector<QVariantList> SourceAlarms(int source);
    void Copy(int source, int code, const QString &name);

    TdmKuv &m_dm;
    int m_result = 0;
};
