/*
 * Builds the settings dialog of one channel in code. On every show it refills the four serviceman
 * lists, reads the channel's stored settings and shows them. OK checks the prefix, writes the
 * settings the controls show and closes. The m_loading flag is shared by the load path and the
 * toggle connections: while it is set, a box toggle runs no rule, and Show applies the enable
 * rules itself in a fixed order. Connected gates every control, call-out gates the pickup pair and
 * prefix, call-in gates the three call-in boxes, and TDK and IDK act as a pair with one of them
 * ticked.
 */
#include "ComOptie.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "OptionCatalogue.h"
#include "TypedTables.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Numbers of texts in the language table, passed to TaalTekst; kPrefixLength is the prefix field's
// maximum length.
constexpr int kComOptieTextCaption = 304;
constexpr int kComOptieTextConnected = 305;
constexpr int kComOptieTextPrefix = 642;
constexpr int kComOptieTextDeviceType = 641;
constexpr int kPrefixLength = 255;

// The device type list's two items, at index 0 and 1; Shown maps the chosen item back by comparing
// its text with kGsm.
const char *const kPstn = "PSTN";
const char *const kGsm = "GSM";

} // namespace

// Builds every control at once; nothing is read from the database until the dialog is shown.
TfrmComInstel::TfrmComInstel(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmComInstel"));
    Build();
}

TfrmComInstel::~TfrmComInstel() = default;

// Creates the controls with their object names, wires the rules and lays them out; every control
// is a child of the dialog, which deletes them.
void TfrmComInstel::Build()
{
    TTaal &taal = m_dm.Taal();
    // The helpers give each control an object name by which findChild can reach it.
    auto check = [this](const char *name, const QString &caption) {
        auto *box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    auto label = [this](const char *name, const QString &caption) {
        auto *l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto lookup = [this](const char *name) {
        auto *list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(name));
        return list;
    };
    cbVerbonden = check("cbVerbonden", QString());
    cbUitbellen = check("cbUitbellen", taal.TaalTekst(TextNr::kChannelCallOut));
    cbInbellen = check("cbInbellen", taal.TaalTekst(TextNr::kChannelCallIn));
    spedRings = new QSpinBox(this);
    spedRings->setObjectName(QStringLiteral("spedRings"));
    // Only the allowed range of rings can be chosen; QSpinBox clamps a stored value outside it
    // when it is set.
    spedRings->setRange(TComSettings::kRingsMin, TComSettings::kRingsMax);
    // Chosen with the arrows only, so no half-typed number reaches the table.
    if (auto *text = spedRings->findChild<QLineEdit *>())
        text->setReadOnly(true);
    Label1 = label("Label1", taal.TaalTekst(TextNr::kChannelRings));
    Label1->setBuddy(spedRings);
    cbAcceptatie = check("cbAcceptatie", taal.TaalTekst(TextNr::kChannelAcceptances));
    cbAlarm = check("cbAlarm", taal.TaalTekst(TextNr::kChannelAlarms));
    cbModem = check("cbModem", taal.TaalTekst(TextNr::kChannelModem));
    cbTDK = check("cbTDK", taal.TaalTekst(TextNr::kChannelPickupTdk));
    cbIDK = check("cbIDK", taal.TaalTekst(TextNr::kChannelPickupIdk));
    chkToeter = check("chkToeter", taal.TaalTekst(TextNr::kLocalAlarm));
    Label2 = label("Label2", taal.TaalTekst(TextNr::kChannelServicemen));
    lucbServman = lookup("lucbServman");
    lucbServman2 = lookup("lucbServman2");
    lucbServman3 = lookup("lucbServman3");
    lucbServman4 = lookup("lucbServman4");
    Label2->setBuddy(lucbServman);
    // The optional places can be emptied from the keyboard (the first one cannot).
    for (QComboBox *list : {lucbServman2, lucbServman3, lucbServman4})
        list->installEventFilter(this);
    // The counter in the init-statement names the four lists "… 1" to "… 4" for screen readers,
    // since they share one visible label.
    for (int i = 0; QComboBox * list : {lucbServman, lucbServman2, lucbServman3, lucbServman4})
        list->setAccessibleName(taal.TaalTekst(TextNr::kChannelServicemen) + QStringLiteral(" %1").arg(++i));
    Label4 = label("Label4", taal.TaalTekst(kComOptieTextPrefix));
    ePrefix = new QLineEdit(this);
    ePrefix->setObjectName(QStringLiteral("ePrefix"));
    ePrefix->setMaxLength(kPrefixLength);
    Label4->setBuddy(ePrefix);
    Label3 = label("Label3", taal.TaalTekst(kComOptieTextDeviceType));
    cbDeviceType = new QComboBox(this);
    cbDeviceType->setObjectName(QStringLiteral("cbDeviceType"));
    cbDeviceType->addItems({QString::fromLatin1(kPstn), QString::fromLatin1(kGsm)});
    Label3->setBuddy(cbDeviceType);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAnnuleer = new QPushButton(taal.TaalTekst(TextNr::kCancelButton), this);
    btnAnnuleer->setObjectName(QStringLiteral("btnAnnuleer"));

    // The rules follow a box's state however it changes: a click, the space bar or a screen
    // reader's toggle (which emits no click). Showing the stored settings applies them itself.
    const auto onToggle = [this](QCheckBox *box, void (TfrmComInstel::*rule)()) {
        // A rule runs only outside loading, so a stored combination is not changed by a rule
        // firing while Show sets the boxes one by one.
        connect(box, &QCheckBox::toggled, this, [this, rule] {
            if (!m_loading)
                (this->*rule)();
        });
    };
    onToggle(cbVerbonden, &TfrmComInstel::cbVerbondenClick);
    onToggle(chkToeter, &TfrmComInstel::cbVerbondenClick);
    onToggle(cbUitbellen, &TfrmComInstel::cbUitbellenClick);
    onToggle(cbInbellen, &TfrmComInstel::cbInbellenClick);
    onToggle(cbTDK, &TfrmComInstel::cbTDKClick);
    onToggle(cbIDK, &TfrmComInstel::cbIDKClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmComInstel::btnOKClick);
    connect(btnAnnuleer, &QPushButton::clicked, this, &TfrmComInstel::btnAnnuleerClick);

    // Two controls per row: the row counter advances only after the second column, and cbVerbonden
    // and Label2 span both columns.
    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(cbVerbonden, row++, 0, 1, 2);
    grid->addWidget(cbUitbellen, row, 0);
    grid->addWidget(cbInbellen, row++, 1);
    grid->addWidget(Label1, row, 0);
    grid->addWidget(spedRings, row++, 1);
    grid->addWidget(cbAcceptatie, row, 0);
    grid->addWidget(cbAlarm, row++, 1);
    grid->addWidget(cbModem, row, 0);
    grid->addWidget(chkToeter, row++, 1);
    grid->addWidget(cbTDK, row, 0);
    grid->addWidget(cbIDK, row++, 1);
    grid->addWidget(Label2, row++, 0, 1, 2);
    grid->addWidget(lucbServman, row, 0);
    grid->addWidget(lucbServman2, row++, 1);
    grid->addWidget(lucbServman3, row, 0);
    grid->addWidget(lucbServman4, row++, 1);
    grid->addWidget(Label4, row, 0);
    grid->addWidget(ePrefix, row++, 1);
    grid->addWidget(Label3, row, 0);
    grid->addWidget(cbDeviceType, row++, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAnnuleer);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    // The dialog always takes its layout's size and cannot be resized.
    top->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *order[] = {cbVerbonden,  cbUitbellen,  cbInbellen, spedRings,    cbAcceptatie, cbAlarm,
                        cbModem,      chkToeter,    cbTDK,      cbIDK,        lucbServman,  lucbServman2,
                        lucbServman3, lucbServman4, ePrefix,    cbDeviceType, btnOK,        btnAnnuleer};
    // Chains the 18 controls pairwise in 17 calls, so Tab walks them in reading order down to the
    // buttons.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Reads the stored settings on every show, so reopening the dialog after SetChannel shows the rows
// of the new channel.
void TfrmComInstel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Refills all four lists. The first list gets no "--" item. If the read fails, the guard tells it
// and only the optional lists hold anything, their "--".
void TfrmComInstel::FillServicemen()
{
    for (QComboBox *list : {lucbServman, lucbServman2, lucbServman3, lucbServman4})
        list->clear();
    // The optional lists start with "--", number 0: nobody in that place.
    for (QComboBox *list : {lucbServman2, lucbServman3, lucbServman4})
        list->addItem(QStringLiteral("--"), 0);
    FormGuard::Run(m_dm, this, [&] {
        // Every serviceman goes to all four lists, with his number as the item data, in the order
        // Servicemen returns them.
        for (const auto &[number, name] : TComSettings::Servicemen(m_dm.Database()))
            for (QComboBox *list : {lucbServman, lucbServman2, lucbServman3, lucbServman4})
                list->addItem(name, number);
    });
}

// kNoServiceman shows no choice (index -1). findData also gives -1 for a number that is not in the
// list, so an unknown serviceman shows blank.
void TfrmComInstel::Choose(QComboBox *list, int serviceman)
{
    list->setCurrentIndex(serviceman == TComSettings::kNoServiceman ? -1 : list->findData(serviceman));
}

// A blank list gives kNoServiceman; the "--" item gives its data, 0.
int TfrmComInstel::Chosen(const QComboBox *list)
{
    return list->currentIndex() < 0 ? TComSettings::kNoServiceman : list->currentData().toInt();
}

// m_loading stays set through filling and loading, so list changes and box toggles fire no rule.
// For channel 3, the title is the caption text followed by 3, and the box reads "Com 3 " plus the
// connected text.
void TfrmComInstel::FormShow()
{
    m_loading = true;
    TTaal &taal = m_dm.Taal();
    FillServicemen();
    setWindowTitle(taal.TaalTekst(kComOptieTextCaption) + QString::number(Channel()));
    cbVerbonden->setText(QStringLiteral("Com %1 ").arg(Channel()) + taal.TaalTekst(kComOptieTextConnected));
    Load();
    m_loading = false;
}

void TfrmComInstel::Load()
{
    // Keeps the caller's flag. Called from FormShow, it stays true. Called after a refused write,
    // it goes back to false, so the operator's clicks run the rules again.
    const bool wasLoading = m_loading;
    m_loading = true;
    TComSettings settings;
    // If the read fails, the guard tells it and the default-constructed settings are shown.
    FormGuard::Run(m_dm, this, [&] {
        m_dm.Database().checkForChanges();
        settings = m_channel.Read(m_dm.Database());
    });
    Show(settings);
    m_loading = wasLoading;
}

void TfrmComInstel::Show(const TComSettings &s)
{
    // Resets every control to blank and disabled first, so nothing of an earlier show remains;
    // only the connected box and the two buttons stay usable.
    for (QWidget *w : findChildren<QWidget *>())
        if (w != cbVerbonden && w != btnOK && w != btnAnnuleer)
            w->setEnabled(false);
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->setChecked(false);
    spedRings->setValue(TComSettings::kRingsMin);
    ePrefix->clear();
    cbDeviceType->setCurrentIndex(0);
    for (QComboBox *list : {lucbServman, lucbServman2, lucbServman3, lucbServman4})
        list->setCurrentIndex(-1);
    // A channel that is not connected shows nothing more: every other control stays empty and
    // disabled.
    if (!s.connected)
        return;
    // Each rule runs right after its box is set, so a later rule corrects what an earlier one
    // enabled. cbVerbondenClick enables the pickup pair, and cbUitbellenClick disables it again
    // when call-out is off.
    cbVerbonden->setChecked(true);
    cbVerbondenClick();
    cbUitbellen->setChecked(s.callOut);
    cbUitbellenClick();
    cbInbellen->setChecked(s.callIn);
    cbInbellenClick();
    spedRings->setValue(s.rings);
    // These are set after cbInbellenClick, which ticks nothing under m_loading, so a stored
    // call-in with none of the three ticked stays that way.
    cbAcceptatie->setChecked(s.acceptance);
    cbAlarm->setChecked(s.alarm);
    cbModem->setChecked(s.modem);
    // Both boxes come from one stored flag: tdk true ticks TDK, false ticks IDK.
    cbTDK->setChecked(s.tdk);
    cbIDK->setChecked(!s.tdk);
    chkToeter->setChecked(s.horn);
    Choose(lucbServman, s.servicemen[0]);
    Choose(lucbServman2, s.servicemen[1]);
    Choose(lucbServman3, s.servicemen[2]);
    Choose(lucbServman4, s.servicemen[3]);
    ePrefix->setText(s.prefix);
    // Any line type other than GSM shows as PSTN (index 0).
    cbDeviceType->setCurrentIndex(s.lineType == OptionCatalogue::LineGsm ? 1 : 0);
}

// Reads every control, whether it is enabled or not.
TComSettings TfrmComInstel::Shown() const
{
    TComSettings s;
    s.connected = cbVerbonden->isChecked();
    s.callOut = cbUitbellen->isChecked();
    s.callIn = cbInbellen->isChecked();
    s.rings = spedRings->value();
    s.acceptance = cbAcceptatie->isChecked();
    s.alarm = cbAlarm->isChecked();
    s.modem = cbModem->isChecked();
    s.tdk = cbTDK->isChecked();
    s.horn = chkToeter->isChecked();
    // The four lists give servicemen[0] to servicemen[3] in order.
    s.servicemen = {Chosen(lucbServman), Chosen(lucbServman2), Chosen(lucbServman3), Chosen(lucbServman4)};
    s.prefix = ePrefix->text();
    // Compared by text: only the "GSM" item gives LineGsm.
    s.lineType =
        cbDeviceType->currentText() == QLatin1String(kGsm) ? OptionCatalogue::LineGsm : OptionCatalogue::LinePstn;
    return s;
}

// Unticking connected disables every control except itself and the two buttons.
void TfrmComInstel::cbVerbondenClick()
{
    const bool on = cbVerbonden->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{cbUitbellen, cbInbellen, spedRings, Label1, cbTDK, cbIDK,
                                                       chkToeter, cbDeviceType, Label3, lucbServman, lucbServman2,
                                                       lucbServman3, lucbServman4, Label2})
        w->setEnabled(on);
    if (!on) {
        for (QWidget *w : std::initializer_list<QWidget *>{ePrefix, Label4, cbAlarm, cbAcceptatie, cbModem})
            w->setEnabled(false);
        return;
    }
    const bool out = cbUitbellen->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{cbTDK, cbIDK, ePrefix, Label4})
        if (out)
            w->setEnabled(true);
    // The three call-in boxes follow the call-in box directly.
    const bool in = cbInbellen->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{cbAlarm, cbAcceptatie, cbModem})
        w->setEnabled(in);
    // One of the two pickup variants is always chosen; TDK unless IDK already is.
    if (!cbIDK->isChecked())
        cbTDK->setChecked(true);
}

// Call-out gates the pickup pair and the prefix. Turning it on with neither pickup ticked ticks
// TDK.
void TfrmComInstel::cbUitbellenClick()
{
    const bool on = cbUitbellen->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{cbTDK, cbIDK, ePrefix, Label4})
        w->setEnabled(on);
    if (on && !cbTDK->isChecked() && !cbIDK->isChecked())
        cbTDK->setChecked(true);
}

// Call-in gates alarm, acceptance and modem. Turning it on by hand with all three unticked ticks
// all three; under m_loading, the stored ticks are kept.
void TfrmComInstel::cbInbellenClick()
{
    const bool on = cbInbellen->isChecked();
    for (QCheckBox *box : {cbAlarm, cbAcceptatie, cbModem})
        box->setEnabled(on);
    if (on && !m_loading && !cbAlarm->isChecked() && !cbAcceptatie->isChecked() && !cbModem->isChecked()) {
        for (QCheckBox *box : {cbAlarm, cbAcceptatie, cbModem})
            box->setChecked(true);
    }
}

// The pair cannot be emptied. Ticking TDK unticks IDK, whose own rule then finds TDK ticked and
// does nothing. Unticking TDK while IDK is off ticks TDK again.
void TfrmComInstel::cbTDKClick()
{
    if (cbTDK->isChecked())
        cbIDK->setChecked(false);
    else if (!cbIDK->isChecked())
        cbTDK->setChecked(true);
}

// Mirror of cbTDKClick, with the two boxes swapped.
void TfrmComInstel::cbIDKClick()
{
    if (cbIDK->isChecked())
        cbTDK->setChecked(false);
    else if (!cbTDK->isChecked())
        cbIDK->setChecked(true);
}

// Installed only on the three optional lists, so the first place cannot be cleared this way.
bool TfrmComInstel::eventFilter(QObject *watched, QEvent *event)
{
    // Backspace or Delete in a serviceman list takes its choice away.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *list = qobject_cast<QComboBox *>(watched);
        if (list && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
            // Index -1 makes Chosen give kNoServiceman; returning true keeps the key from the
            // combo box.
            list->setCurrentIndex(-1);
            return true;
        }
    }
    // Every other event goes on unchanged.
    return QDialog::eventFilter(watched, event);
}

void TfrmComInstel::btnOKClick()
{
    // The channel text goes before every number the device dials: it holds only what can be dialled.
    const TComSettings shown = Shown();
    // Only a connected channel's prefix is checked. UndialableCharacters gives the characters that
    // cannot be dialled, and is empty when all of them can.
    const QString refused = shown.connected ? TComSettings::UndialableCharacters(shown.prefix) : QString();
    if (!refused.isEmpty()) {
        MessageDlg(m_dm.Taal().TaalTekst(TextNr::kChannelTextRefused).arg(refused), windowTitle(), TDlgButtons::OK,
                   TDlgButton::OK, TDlgIcon::Warning);
        // Focus returns to the prefix so the operator can correct it; nothing is written.
        ePrefix->setFocus();
        return;
    }
    bool changedElsewhere = false;
    // The guard returns false on any failure; ERowNotAsShown is only noted here and then left for
    // the guard to tell.
    const bool stored = FormGuard::Run(m_dm, this, [&] {
        try {
            m_channel.Write(m_dm.Database(), shown);
        } catch (const ERowNotAsShown &) {
            // Noted for the reload below; the guard tells it.
            changedElsewhere = true;
            throw;
        }
    });
    if (stored) {
        // Closes as accepted only after the write succeeded.
        accept();
        return;
    }
    // Another program changed the channel: the dialog shows what is there now. A store failure
    // (the database held too long) keeps the operator's choices, to try again.
    if (changedElsewhere)
        Load();
}

void TfrmComInstel::btnAnnuleerClick() { reject(); }
