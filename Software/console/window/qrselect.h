#pragma once
// The printer dialog that the preview's print button opens: which printer, how many copies (1 to
// 99) and which pages. Run through the Dialogs service, so tests fill it in and answer it.

#include <QDialog>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TQRPrinter;
class TdmKuv;

// What OK returns: the printer's index in the system's list, the copies and the page range (both 0
// for all pages).
struct TPrinterChoice {
    int printerIndex = -1;
    int copies = 1;
    int from = 0;
    int to = 0;
};

class TfrmSelectPrinter : public QDialog {
    Q_OBJECT
public:
    // printer: the report's printer object, whose printers are listed and whose present printer is chosen.
    TfrmSelectPrinter(TdmKuv &dm, TQRPrinter &printer, QWidget *parent = nullptr);

    // Shows the dialog modally; nothing when it is cancelled.
    std::optional<TPrinterChoice> Execute();
    // What the fields say now (what OK returns).
    TPrinterChoice Choice() const;

    void FormShow();
    void cbPrinterChange(int index);

    QLabel *lblPrinter = nullptr;
    QComboBox *cbPrinter = nullptr;
    QGroupBox *gbRange = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbPages = nullptr;
    QLabel *lblFrom = nullptr;
    QLineEdit *edFrom = nullptr;
    QLabel *lblTo = nullptr;
    QLineEdit *edTo = nullptr;
    QGroupBox *gbCopies = nullptr;
    QLabel *lblCopies = nullptr;
    QSpinBox *seCopies = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void Build();
    void RangeChanged();
    static void DigitsOnly(QLineEdit *edit);

    TdmKuv &m_dm;
    TQRPrinter &m_printer;
};
