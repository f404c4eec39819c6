#pragma once
// The logbook viewer: the logbook, newest entry current, filtered by date, logbook number, location
// and alarm, with the interface texts of alarms shown or hidden, the memo of the current entry
// (editable for the engine's entries) and the export for an operator with its right. While the view
// is unfiltered it follows new entries each second when the operator stands on the last one; a
// filtered view keeps to the entries there were when its filter was set. The entry shown is kept by
// its number: when another program deletes entries the view is read anew and the same entry stays
// current, or none when it is gone; a memo is written only to the entry it was typed for, and only
// while that holds the memo shown.
//
// The grid shows only the rows in its window: a model of those rows over the paged logbook, and a
// scroll bar over the whole count, so a logbook of a million rows opens and scrolls as fast as a
// small one and costs no more memory.

#include "IdleClosable.h"
#include "LogbookPages.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTableView;
class QTimer;
class TdmKuv;

// The small notice shown while the viewer is built.
class TfrmLogboekProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogboekProgress(TdmKuv &dm, QWidget *parent = nullptr);
    QLabel *Label1 = nullptr;
};

// The rows of the grid's window, over the paged logbook.
class TLogbookWindowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;
    TLogbookWindowModel(TdmKuv &dm, TLogbookPages &pages, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The window: the first row shown and how many fit.
    void SetWindow(int top, int rows);
    int Top() const { return m_top; }
    // Read again (the count or the filter changed).
    void Reset();
    void SetTitles(const std::array<QString, kColumns> &titles) { m_titles = titles; }

private:
    TdmKuv &m_dm;
    TLogbookPages &m_pages;
    int m_top = 0;
    int m_rows = 1;
    std::array<QString, kColumns> m_titles;
};

class TfrmLogboek : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    // notice: the progress notice the opener shows; closed at the end of FormShow.
    explicit TfrmLogboek(TdmKuv &dm, QWidget *parent = nullptr, QDialog *notice = nullptr);
    ~TfrmLogboek() override;

    static constexpr int kWarnAbove = 20000;

    void FormShow();
    void FormClose();
    bool CloseForIdleLogout() override;

    // The filter handlers.
    void cbFiltered1Click();
    void cbFiltered2Click();
    void cbFiltered3Click();
    void dblcLokCodeCloseUp();
    void cbFiltered4Click();
    void edAlarmCloseUp();
    void cbVerbergTekstenClick();
    void tmrRefreshTimer();
    void btnExportClick();
    // Writes the memo of the current entry when it was changed.
    void PostMemo();

    // The current row among the filtered rows (0-based; -1 when there is none) and the row count.
    int CurrentRow() const { return m_current; }
    void SetCurrentRow(int row);
    int RowCount() const { return m_pages.RowCount(); }
    const TLogbookRow *CurrentEntry();
    // The texts a column shows in the grid's window (for tests and the accessibility view).
    QString CellText(int row, int column);
    bool Filtered() const;
    TLogbookPages &Pages() { return m_pages; }

    QTableView *DBGrid1 = nullptr;
    QScrollBar *sbGrid = nullptr;
    QPlainTextEdit *dbmMemo = nullptr;
    QCheckBox *cbFiltered1 = nullptr, *cbFiltered2 = nullptr, *cbFiltered3 = nullptr, *cbFiltered4 = nullptr;
    QCheckBox *cbVerbergTeksten = nullptr;
    QDateEdit *dtmpVan = nullptr, *dtmpTot = nullptr;
    QSpinBox *meVan = nullptr, *meTot = nullptr;
    QComboBox *DBLookupComboBox1 = nullptr, *edAlarm = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label7 = nullptr;
    QPushButton *btnExport = nullptr, *sbExit = nullptr;
    QTimer *tmrRefresh = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Build();
    void SetCaptions();
    void FillLocations();
    void FillAlarms();
    void ApplyFilter(bool toLast = true);
    void FitWindow();
    int VisibleRows() const;
    void ShowCurrent();
    void LoadMemo();
    void dbmMemoChange();
    // Reads the logbook anew when another program wrote to it, and keeps the entry shown current
    // by its number: following the new entries from the last row, nothing when it is gone.
    void Sync();
    // The entry `rows` from the one shown, after the logbook is read anew.
    void MoveBy(int rows);

    TdmKuv &m_dm;
    TLogbookPages m_pages;
    TLogbookWindowModel *m_model = nullptr;
    QPointer<QDialog> m_notice;
    int m_current = -1;
    qint64 m_currentRecord = 0; // the record number of the current entry (0: none)
    int m_lastCount = 0;
    qint64 m_memoRecord = 0;
    QString m_memoShown; // the memo as it was read, which a write must still find
    bool m_memoDirty = false;
    bool m_loadingMemo = false;
    bool m_shown = false;
    bool m_closed = false;
    TLogbookFilter m_filter;
};
