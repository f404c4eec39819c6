// The module grid of "Local status", the window "Inputs" and the import button, in process with
// scripted dialog answers.
#include "../logic/FakeNetworkMachine.h"
#include "KuvLocal.h"
#include "LocalLog.h"
#include "ModuleGrid.h"
#include "NetworkTask.h"
#include "SchemaTables.h"
#include "ScriptedDialogs.h"
#include "TempKuvEnvironment.h"
#include "frmInput.h"
#include "mainfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using Mod = Tbl::ND_Mod;
using In = Tbl::ND_Input;

// Each test gets a fresh data directory with the schema tables, a started program and, once it
// calls Form(), a main window. Rows are written through the program's own database. Tests that
// need the grid to show rows at once insert them before Form(); the others rely on a refresh to
// read them.
class ModuleViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The database object lives only in this block, so it is gone before Start opens the
            // same data directory.
            TDatabase db(env.DataDir());
            db.open();
            CreateSchemaTables(db);
        }
        ASSERT_TRUE(program.Start({"kuvlocal"}));
        // The factory below sets machine only when it is asked for a NuDam machine, so this checks
        // that Start made one.
        ASSERT_NE(machine, nullptr);
    }
    void Form() { form = std::make_unique<TMainForm>(program); }
    // An empty matrix is stored as a null field, not as an empty string. Values and Data are
    // fixed, and they come back in the input update that Details sends.
    void Module(int location, int address, const QString &matrix = {}, int model = 6052)
    {
        InsertRow<Mod>(*program.Database(),
                       {{Mod::Locationcode, location},
                        {Mod::Address, address},
                        {Mod::Matrix, matrix.isEmpty() ? QVariant() : QVariant(matrix)},
                        {Mod::Model, model},
                        {Mod::Values, ">+05.000+10.000"},
                        {Mod::Data, 3}});
    }
    void Location(int code, const QString &name)
    {
        InsertRow<Tbl::Lokatie>(*program.Database(), {{Tbl::Lokatie::Lokatiecode, code}, {Tbl::Lokatie::Naam, name}});
    }
    // Reads the display text of one column for every row, in the grid's row order.
    QStringList Shown(int column)
    {
        QStringList out;
        const QAbstractItemModel *m = form->ModuleGrid->dbcgModules->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, column).data().toString();
        return out;
    }
    // Ticking the box alone is not checked; one step of the network task on the main timer must be
    // enough for the task to take on the box's state.
    void Hold(bool on)
    {
        form->cbxHold->setChecked(on);
        program.Task().Step(program.MainTimer());
        ASSERT_EQ(program.Task().Hold(), on);
    }
    // Gives an empty string when the log file cannot be opened.
    QString Log()
    {
        QFile f(program.LogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    TempKuvEnvironment env;
    // Not owned: the program owns the machine the factory returns.
    TFakeNetworkMachine *machine = nullptr;
    // The NuDam machine is the fake; the views need no Dupline machine of their own.
    TKuvLocal program{
        [this](INetworkHost &, const TKuvLocalSettings &, int netType) -> std::unique_ptr<INetworkMachine> {
            // Any other network type gets no machine.
            if (netType != TKuvLocalSettings::kNuDam)
                return nullptr;
            auto m = std::make_unique<TFakeNetworkMachine>();
            // The raw pointer is taken before the unique_ptr is handed to the program.
            machine = m.get();
            return m;
        }};
    std::unique_ptr<TMainForm> form;
};

TEST_F(ModuleViews, TheGridShowsTheCalculatedAddressAndTheLocation)
{
    Location(7, QStringLiteral("Gemaal Noord"));
    Module(7, 7);
    Module(1205, 1205, QStringLiteral("E"), 3420);
    Module(301, 301, QStringLiteral("A"), 3420);
    Form();
    // The rows come in address order. A module with no matrix shows its plain address; otherwise
    // the matrix letter and the address's hundreds are shown, so 301 with A gives A-03 and 1205
    // with E gives E-12.
    EXPECT_EQ(Shown(TModuleModel::colAdress), (QStringList{"7", "A-03", "E-12"}));
    // Only location 7 has a name, so the other two rows show empty text.
    EXPECT_EQ(Shown(TModuleModel::colLocatie), (QStringList{"Gemaal Noord", "", ""}));
    EXPECT_EQ(Shown(TModuleModel::colDetails), (QStringList{"Details...", "Details...", "Details..."}));
    const QAbstractItemModel *m = form->ModuleGrid->dbcgModules->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    // The last column is the Details button column, so its header is empty.
    EXPECT_EQ(headers, (QStringList{"Address", "Location name", "Model", "Error", "Nudam Data", "Steady", "Data", ""}));
}

// The grid follows the machines' writes while it is seen and data collection runs, and holds still
// while the settings are edited.
TEST_F(ModuleViews, TheGridIsReadAgainOnlyOutsideHoldMode)
{
    Form();
    form->show();
    // The grid was read when the window was made, before any module existed.
    EXPECT_TRUE(Shown(TModuleModel::colAdress).isEmpty());
    Module(7, 7);
    // A refresh outside hold mode reads the new row.
    form->ModuleGrid->RefreshTimer();
    EXPECT_EQ(Shown(TModuleModel::colAdress), QStringList{"7"});
    Hold(true);
    Module(8, 8);
    // In hold mode the refresh leaves the grid as it was, even though module 8 is already in the
    // table.
    form->ModuleGrid->RefreshTimer();
    EXPECT_EQ(Shown(TModuleModel::colAdress), QStringList{"7"});
    Hold(false);
    form->ModuleGrid->RefreshTimer();
    EXPECT_EQ(Shown(TModuleModel::colAdress), (QStringList{"7", "8"}));
}

TEST_F(ModuleViews, ViewMasterThreeShowsOnlyItsGroupsInDuplineMode)
{
    // Every address above 99 gets matrix C, so the filter test below turns on the address alone.
    for (int address : {7, 300, 301, 350, 399, 400, 1205})
        Module(address, address, address > 99 ? QStringLiteral("C") : QString(), 3420);
    Form();
    EXPECT_EQ(Shown(TModuleModel::colAdress).size(), 7) << "NuDam: no filter";
    // The network type can be changed only in hold mode.
    Hold(true);
    form->cmbNetworkType->setCurrentIndex(1);
    // Of 300, 301, 350, 399 and 400, only 301 to 399 stay, and 7 and 1205 drop out. All three kept
    // rows show C-03.
    form->cmbFilter->setCurrentIndex(2); // "3"
    QStringList addresses;
    for (const TModuleRow &r : form->ModuleGrid->View().Rows())
        addresses << QString::number(r.address);
    EXPECT_EQ(addresses, (QStringList{"301", "350", "399"}));
    EXPECT_EQ(Shown(TModuleModel::colAdress), (QStringList{"C-03", "C-03", "C-03"}));
    // The chosen filter index is stored in the program's settings.
    EXPECT_EQ(program.Settings().Filter, 2);
}

TEST_F(ModuleViews, TheArrangementFollowsTheNetworkTypeAndHoldMode)
{
    Form();
    form->show();
    const auto widths = [this] {
        std::array<int, TModuleModel::kColumns> w{};
        for (int c = 0; c < TModuleModel::kColumns; ++c)
            w[size_t(c)] = form->ModuleGrid->ColumnWidth(c);
        return w;
    };
    // NuDam: every column at least its width, no master choice, search settings shown.
    auto w = widths();
    // The NuDam widths are minimums, since a column may grow to fit its content.
    for (int c = 0; c < TModuleModel::kColumns; ++c)
        EXPECT_GE(w[size_t(c)], TModuleGrid::kNuDamWidths[size_t(c)]) << c;
    EXPECT_TRUE(form->cmbFilter->isHidden());
    EXPECT_FALSE(form->edtMax->isHidden());
    EXPECT_FALSE(form->eSteadyCtr->isHidden());
    // Outside hold mode the network type and the port are locked, and the grid cannot be edited.
    EXPECT_FALSE(form->cmbNetworkType->isEnabled()) << "the type is changed only in hold mode";
    EXPECT_FALSE(form->cbxPort->isEnabled());
    EXPECT_FALSE(form->ModuleGrid->Model()->Editable());

    Hold(true);
    EXPECT_TRUE(form->cmbNetworkType->isEnabled());
    EXPECT_TRUE(form->cbxPort->isEnabled());
    EXPECT_TRUE(form->edtMax->isEnabled());
    EXPECT_TRUE(form->ModuleGrid->Model()->Editable());
    // Index 1 hides the model, NuDam data and steady columns, shows the master filter, and hides
    // the search settings.
    form->cmbNetworkType->setCurrentIndex(1);
    w = widths();
    for (int c : {TModuleModel::colModel, TModuleModel::colNudamData, TModuleModel::colSteady})
        EXPECT_TRUE(form->ModuleGrid->ColumnHidden(c)) << c;
    EXPECT_GE(w[TModuleModel::colData], 100);
    EXPECT_FALSE(form->cmbFilter->isHidden());
    EXPECT_TRUE(form->edtMax->isHidden());
    EXPECT_TRUE(form->eSteadyCtr->isHidden());

    // Leaving hold mode locks the type again and makes the grid read-only.
    Hold(false);
    EXPECT_FALSE(form->cmbNetworkType->isEnabled());
    EXPECT_FALSE(form->ModuleGrid->Model()->Editable());
}

TEST_F(ModuleViews, ALocationOfAnotherModuleIsRefusedAndSaid)
{
    Location(7, QStringLiteral("Zeven"));
    Location(8, QStringLiteral("Acht"));
    Location(12, QStringLiteral("Twaalf"));
    Module(7, 7);
    Module(8, 8);
    Form();
    QAbstractItemModel *m = form->ModuleGrid->dbcgModules->model();
    // Outside hold mode the write is refused and setData returns false.
    EXPECT_FALSE(m->setData(m->index(0, TModuleModel::colLocatie), 12)) << "not outside hold mode";
    Hold(true);
    // setData returns true, yet location 8 already belongs to module 8. The refusal shows only in
    // the status bar, the log and the unchanged grid.
    EXPECT_TRUE(m->setData(m->index(0, TModuleModel::colLocatie), 8));
    EXPECT_EQ(form->sBarPanels[1]->text(), "You can only assign a location to one address");
    EXPECT_TRUE(Log().contains("Error writing to database"));
    EXPECT_EQ(Shown(TModuleModel::colLocatie), (QStringList{"Zeven", "Acht"}));

    // The drop-down lists the locations by name and writes the one chosen.
    QTableView *view = form->ModuleGrid->dbcgModules;
    QStyleOptionViewItem option;
    QWidget *editor =
        view->itemDelegate()->createEditor(view->viewport(), option, m->index(0, TModuleModel::colLocatie));
    auto *box = qobject_cast<QComboBox *>(editor);
    ASSERT_NE(box, nullptr);
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    // The drop-down lists locations sorted by name, not by code.
    EXPECT_EQ(names, (QStringList{"Acht", "Twaalf", "Zeven"}));
    view->itemDelegate()->setEditorData(box, m->index(0, TModuleModel::colLocatie));
    // The editor opens on the row's current location.
    EXPECT_EQ(box->currentText(), "Zeven");
    box->setCurrentIndex(box->findText("Twaalf"));
    // Location 12 belongs to no other module, so this write goes through.
    view->itemDelegate()->setModelData(box, m, m->index(0, TModuleModel::colLocatie));
    delete editor;
    // Module 7 stays in the first row because rows keep their address order after the write.
    EXPECT_EQ(Shown(TModuleModel::colLocatie), (QStringList{"Twaalf", "Acht"})) << "in the order of the addresses";
    EXPECT_EQ(form->ModuleGrid->View().Rows().front().locationcode, 12);
}

TEST_F(ModuleViews, DetailsMakesTheInputsAndShowsTheAnalogModuleWide)
{
    // Address 5 is at location 12 with model 6017; address 6 is at location 13 with model 6053.
    Module(12, 5, {}, 6017);
    Module(13, 6, {}, 6053);
    // Alarm 2 at location 12 gives input 2 of module 5 its name. Input 1 has no alarm and shows
    // its number.
    InsertRow<Tbl::Alarm>(
        *program.Database(),
        {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 2}, {Tbl::Alarm::Omschrijving, "Niveau"}});
    // Both inputs range from 0 to 20 and hold 5 and 10, so the gauges read 25 and 50 percent.
    // Their LastState values are 0 and 1.
    for (int n = 1; n <= 2; ++n)
        InsertRow<In>(*program.Database(),
                      {{In::Address, 5},
                       {In::Input, n},
                       {In::Lower_in, 0.0},
                       {In::Upper_in, 20.0},
                       {In::CurrentValue, 5.0 * n},
                       {In::TranslatedValue, 5.0 * n},
                       {In::CurrentState, 1},
                       {In::LastState, n - 1}});
    Form();
    // Row 0 is address 5. Details first hands the module's address, model, values and data to the
    // machine once, then shows the input window.
    form->ModuleGrid->Details(0);
    ASSERT_EQ(machine->inputUpdates.size(), 1);
    EXPECT_EQ(machine->inputUpdates.front(), (TFakeNetworkMachine::InputUpdate{5, 6017, ">+05.000+10.000", 3}));
    TInputForm *inputs = form->InputForm;
    ASSERT_TRUE(inputs->isVisible());
    EXPECT_EQ(inputs->windowTitle(), "Inputs of module: 5");
    EXPECT_GE(inputs->width(), TInputForm::kAnalogWidth);
    const QAbstractItemModel *m = inputs->dbcgInputs->model();
    EXPECT_EQ(m->headerData(TInputModel::colLowIn, Qt::Horizontal).toString(), "Input Range");
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, TInputModel::colName).data().toString(), "1");
    EXPECT_EQ(m->index(1, TInputModel::colName).data().toString(), "Niveau");
    EXPECT_EQ(m->index(0, TInputModel::colGauge).data(TInputModel::kGaugeRole).toInt(), 25);
    EXPECT_EQ(m->index(1, TInputModel::colGauge).data(TInputModel::kGaugeRole).toInt(), 50);
    EXPECT_EQ(m->index(1, TInputModel::colValue).data().toString(), "10.00");
    // Both rows have CurrentState 1, and both show the same input colour. The output colour
    // differs with LastState: green for row 0, red for row 1.
    EXPECT_EQ(m->index(0, TInputModel::colInputState).data(Qt::DecorationRole).value<QColor>(), QColor(0x000080));
    EXPECT_EQ(m->index(0, TInputModel::colOutputState).data(Qt::DecorationRole).value<QColor>(), QColor(0x008000));
    EXPECT_EQ(m->index(1, TInputModel::colOutputState).data(Qt::DecorationRole).value<QColor>(), QColor(0xFF0000));
    EXPECT_FALSE(inputs->dbcgInputs->horizontalHeader()->isSectionHidden(TInputModel::colUpIn));

    // The same input window is reused for the next module; its title and width change.
    form->ModuleGrid->Details(1);
    EXPECT_EQ(inputs->windowTitle(), "Inputs of module: 6");
    EXPECT_GE(inputs->width(), TInputForm::kDigitalWidth);
    EXPECT_LT(inputs->width(), TInputForm::kAnalogWidth) << "as wide as its own columns need";
    // The caption of the raw range stands only in a window wide enough for it.
    EXPECT_EQ(m->headerData(TInputModel::colLowIn, Qt::Horizontal).toString(),
              inputs->width() >= TInputForm::kRangeCaptionWidth ? "Input Range" : "");
    EXPECT_TRUE(inputs->dbcgInputs->horizontalHeader()->isSectionHidden(TInputModel::colUpIn))
        << "a digital module has no ranges";
}

TEST_F(ModuleViews, InputsAreEditedInHoldModeOnlyAndRefreshedOutsideIt)
{
    Module(12, 5, {}, 6017);
    // DelaySecs 2 is the value later compared against another program's change.
    InsertRow<In>(*program.Database(), {{In::Address, 5}, {In::Input, 1}, {In::Upper_in, 20.0}, {In::DelaySecs, 2}});
    Form();
    form->ModuleGrid->Details(0);
    TInputForm *inputs = form->InputForm;
    QAbstractItemModel *m = inputs->dbcgInputs->model();
    const QModelIndex upper = m->index(0, TInputModel::colUpIn);
    // Outside hold mode no cell can be edited, and setData is refused.
    EXPECT_FALSE(m->flags(upper) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(upper, "40"));
    EXPECT_TRUE(inputs->pnlHold->isHidden());

    // The input window's box and the main window's box move together.
    inputs->chkHold->setChecked(true); // the same box as the main window's
    EXPECT_TRUE(form->cbxHold->isChecked());
    // The hold panel and editability follow the task's hold state, which changes on the next step.
    program.Task().Step(program.MainTimer());
    ASSERT_TRUE(program.Task().Hold());
    EXPECT_FALSE(inputs->pnlHold->isHidden());
    EXPECT_EQ(inputs->pnlHold->text(), "Datacollection on hold ...");
    EXPECT_TRUE(m->flags(upper) & Qt::ItemIsEditable);
    // The name column stays read-only even in hold mode.
    EXPECT_FALSE(m->flags(m->index(0, TInputModel::colName)) & Qt::ItemIsEditable);

    // The scripted dialogs record the message that an unparsable value brings up.
    ScriptedDialogs dialogs;
    EXPECT_FALSE(m->setData(upper, "veertig"));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().front().text, "'veertig' is not a valid floating point value");
    // A comma is taken as the decimal separator, so "40,5" is stored as 40.5.
    EXPECT_TRUE(m->setData(upper, "40,5"));
    {
        TTableOf<In> t(program.Database());
        t.open();
        ASSERT_TRUE(t.locate(In::Address, {5}));
        EXPECT_DOUBLE_EQ(t.fieldByName(In::Upper_in).asFloat(), 40.5) << "posted at once";
        // Another program's change is not read while on hold.
        t.edit();
        t.setValue(In::DelaySecs, 9);
        t.post();
    }
    inputs->tmrRefreshTimer();
    EXPECT_EQ(m->index(0, TInputModel::colDelay).data().toString(), "2");
    // Unticking the main box unticks the input window's box. After a step, the refresh reads the
    // 9.
    form->cbxHold->setChecked(false);
    EXPECT_FALSE(inputs->chkHold->isChecked());
    program.Task().Step(program.MainTimer());
    inputs->tmrRefreshTimer();
    EXPECT_EQ(m->index(0, TInputModel::colDelay).data().toString(), "9");
    EXPECT_TRUE(inputs->pnlHold->isHidden());
}

TEST_F(ModuleViews, TheImportButtonAsksAndWritesTheFile)
{
    Location(1, QStringLiteral("Gemaal"));
    Form();
    // The open dialog starts in the Xml folder next to the data directory.
    const QString folder = QDir(env.DataDir()).filePath("../Xml");
    const QString file = QDir(env.Root()).filePath("defs.xml");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file renames location 1 from "Gemaal" to "Gemaal Oost".
    f.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><KuvDefinitions>"
            "<Location Code=\"1\" Name=\"Gemaal Oost\"><Alarm Code=\"3\" Name=\"Pomp\"/></Location>"
            "</KuvDefinitions>");
    f.close();
    // Answers are used in order: the file, Yes to the overwrite warning, then YesToAll to the
    // question that follows.
    ScriptedDialogs dialogs;
    dialogs.AnswerFile(file);
    dialogs.AnswerButton(TDlgButton::Yes);
    dialogs.AnswerButton(TDlgButton::YesToAll);
    form->btnImport->click();
    ASSERT_EQ(dialogs.Asked().size(), 3);
    EXPECT_EQ(dialogs.Asked()[0].kind, TDlgKind::OpenFile);
    EXPECT_EQ(dialogs.Asked()[0].title, "open XML file");
    // The open dialog's text is its start folder, which the import creates when it is missing.
    EXPECT_EQ(QDir(dialogs.Asked()[0].text).canonicalPath(), QDir(folder).canonicalPath()) << "made when missing";
    EXPECT_EQ(dialogs.Asked()[1].text, "Warning! Location and Alarmnames may be overwritten!\rContinue?");
    EXPECT_EQ(dialogs.Asked()[1].buttons, TDlgButtons::YesNo);
    // The third question offers four buttons; the YesToAll answer covers all further items.
    EXPECT_EQ(dialogs.Asked()[2].buttons, TDlgButtons::YesNoNoToAllYesToAll);
    TTableOf<Tbl::Lokatie> l(program.Database());
    l.open();
    ASSERT_TRUE(l.findKey({1}));
    EXPECT_EQ(l.fieldByName(Tbl::Lokatie::Naam).asString(), "Gemaal Oost");

    dialogs.ClearAsked();
    // An empty file answer cancels the import before the warning is asked.
    dialogs.AnswerFile(QString());
    form->btnImport->click();
    EXPECT_EQ(dialogs.Asked().size(), 1) << "cancelled at the file";
}

} // namespace
