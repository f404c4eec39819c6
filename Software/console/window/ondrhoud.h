#pragma once
// The logbook's maintenance: every entry up to a chosen date archived into a ';'-separated file,
// then deleted from the logbook, but only the entries the file holds and only once it is whole on
// the disk.

#include "IdleClosable.h"

#include <QDialog>

class QDate;
class QDateEdit;
class QLabel;
class QPushButton;
class TdmKuv;

class TfrmOnderhoud : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmOnderhoud(TdmKuv &dm, QWidget *parent = nullptr);

    void FormActivate();
    // Asks, archives and closes (also when the operator says no or cancels the file); a failure is
    // told and the window stays open.
    void btnVerwijderClick();
    bool CloseForIdleLogout() override;

    QDateEdit *dtmpLogBoek = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton *btnVerwijder = nullptr;

private:
    // false when the archive failed (and was told).
    bool Archive();
    // How many logbook entries the archive up to this day takes.
    int RowsUpTo(const QDate &upTo);

    TdmKuv &m_dm;
};
