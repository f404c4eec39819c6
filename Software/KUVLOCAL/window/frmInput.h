#pragma once
// The window "Inputs" (TInputForm): the inputs of one module, shown by "Details..." of the module
// grid. Each line has the input's number and name (the location's alarm with that number), the
// normally-closed box, the raw state as a square (navy on, light yellow off), the last change, the
// delayed state as a square (red in alarm, green at rest), the delay and repeat, and for an analog
// module the raw, output and alarm ranges, a bar gauge of the value in the raw range, the scaled
// value and its unit. It is read again every second while it is seen and "Edit settings" is off;
// in hold mode its settings may be changed, each change posted when its edit is left.

#include "InputView.h"
#include "ViewModel.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>

class QCheckBox;
class QLabel;
class QTableView;
class QTimer;
class TKuvLocal;

class TInputModel : public TViewModel<TInputModel, TInputView> {
    Q_OBJECT
public:
    enum TColumn {
        colInput,
        colName,
        colNC,
        colInputState,
        colLastChange,
        colOutputState,
        colDelay,
        colRep,
        colLowIn,
        colUpIn,
        colLowOut,
        colUpOut,
        colAlLow,
        colAlHigh,
        colGauge,
        colValue,
        colUnit,
        kColumns
    };
    // The gauge's red part for a width (the delegate paints it).
    static constexpr int kGaugeRole = Qt::UserRole + 1;

    explicit TInputModel(TInputView &view, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void SetEditable(bool on);
    void SetRangeCaption(const QString &caption);
    // A value an operator typed that is not a number: the message for him.
    std::function<void(const QString &text)> OnBadValue;
    // A write that failed.
    std::function<void(const std::exception &e)> OnError;

    static constexpr QRgb kNavy = 0x000080;
    static constexpr QRgb kLightYellow = 0xFFFFE0;
    static constexpr QRgb kRed = 0xFF0000;
    static constexpr QRgb kGreen = 0x008000;
    static constexpr QRgb kMoneyGreen = 0xC0DCC0;

private:
    QString m_rangeCaption = QStringLiteral("Input range");
};

// The bar gauge: money green with its red part.
class TInputDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TInputForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;
    static constexpr int kVisibleRows = 8;
    static constexpr int kRowHeight = 23;
    static constexpr int kAnalogWidth = 1024;
    static constexpr int kDigitalWidth = 534;
    static constexpr int kRangeCaptionWidth = 600;
    static constexpr int kGaugeWidth = 100;

    explicit TInputForm(TKuvLocal &program, QWidget *parent = nullptr);
    ~TInputForm() override;

    // "Details...": the module's inputs shown, the window as wide as its model wants, centred on
    // the screen's work area.
    void ShowModule(int address, int location, int model);
    // What the caption, the filter and the range caption are made of when it is shown.
    void FormShow();
    // The second's refresh: read again when seen and not on hold.
    void tmrRefreshTimer();
    // Hold mode: the settings editable and the notice shown.
    void SetHold(bool hold);

    TInputView &View() { return m_view; }
    TInputModel *Model() const { return m_model; }

    QTableView *dbcgInputs = nullptr;
    QCheckBox *chkHold = nullptr;
    QLabel *pnlHold = nullptr;
    QTimer *tmrRefresh = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ArrangeColumns();

    TKuvLocal &m_program;
    TInputView m_view;
    TInputModel *m_model = nullptr;
};
