#!/usr/bin/env python3
"""The gates that read the tree: scripts/check-map, scripts/check-form-tables, scripts/check-catches,
scripts/check-texts, the build's cmake/layer_includes.py, scripts/check-statics and scripts/tidy.

Each case makes a small checkout of its own in a temporary folder and plants a fault in it: a header
the map does not name, a map row whose file is gone, table work in a console form, a new changeable static in a source or in a
header it includes. The statics cases build their checkout with ninja, as the real tree is built, so
that the build's dependency record is what the cache reads. The tidy cases plant a finding in one source
of a batch, so that it is reported as clang-tidy reports it of that source alone.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.realpath(os.path.join(os.path.dirname(__file__), '..', '..', 'scripts'))

MAP = textwrap.dedent('''\
    # Contributing

    ## A map of the house

    ### The part

    | Unit (class) | Role | Folder | Tests |
    |---|---|---|---|
    | `Alpha` (`TAlpha`) | the first unit | `part` | test_part |
    | `Beta` (`TBeta`; also `BetaMore.cpp`) | the second unit, in two sources | `part` | test_part |
    | `part` (`main.cpp`) | the program block | `part` | (test_e2e) |
    | `Window` (`TWindow`; `main.cpp` in `part/program`) | the window and its program's start | `part/window` | test_part |
    | `sim` (`main.cpp`) | a tool | `tools/sim` | test_tools_sim |

    ## Gates

    | `NotAMapRow` | after the map | `nowhere` | none |
    ''')


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


class CheckMapTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='kuv-map-')
        self.addCleanup(shutil.rmtree, self.root)
        write(self.root, 'CONTRIBUTING.md', MAP)
        for rel in ('Software/part/Alpha.cpp', 'Software/part/Beta.cpp', 'Software/part/main.cpp',
                    'tools/sim/main.cpp', 'Software/part/program/main.cpp', 'tests/part/AlphaTest.cpp',
                    'tests/tools/sim/SimTest.cpp', 'tests/e2e/RoadTest.cpp'):
            write(self.root, rel, '// unit\n')
        write(self.root, 'Software/part/Alpha.h', 'class TBeta;\nclass TAlpha : public QObject {\n};\n')
        write(self.root, 'Software/part/Beta.h', '#pragma once\nclass TAlpha;\n')
        write(self.root, 'Software/part/Beta.cpp', 'struct TBeta final {\n};\nnamespace Beta {\n}\n')
        write(self.root, 'Software/part/BetaMore.cpp', '// more of the unit\n')
        write(self.root, 'Software/part/window/Window.h', 'class TWindow {};\nint WindowMain(int argc);\n')

    def add_row(self, row):
        write(self.root, 'CONTRIBUTING.md', MAP.replace('| test_tools_sim |\n', '| test_tools_sim |\n' + row + '\n'))

    def run_map(self):
        run = subprocess.run([os.path.join(SCRIPTS, 'check-map'), self.root], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_a_tree_the_map_names_whole_passes(self):
        self.assertEqual(self.run_map(), (0, ''))

    def test_each_planted_fault_fails_naming_its_place(self):
        cases = [
            ('a header no row names', lambda: write(self.root, 'Software/part/Gamma.h', ''),
             'Software/part/Gamma.h: header not in the map'),
            ('a header of a tool', lambda: write(self.root, 'tools/sim/Device.h', ''),
             'tools/sim/Device.h: header not in the map'),
            ('a header named only in another folder\'s row', lambda: write(self.root, 'Software/other/Alpha.h', ''),
             'Software/other/Alpha.h: header not in the map'),
            ('a program block no row names', lambda: write(self.root, 'Software/other/main.cpp', ''),
             'Software/other/main.cpp: source without a header not in the map'),
            ('a unit whose files are gone', lambda: [os.remove(os.path.join(self.root, 'Software/part', n))
                                                     for n in ('Alpha.h', 'Alpha.cpp')],
             'CONTRIBUTING.md:9: unit Alpha has neither Software/part/Alpha.h nor .cpp'),
            ('a further source that is gone', lambda: os.remove(os.path.join(self.root, 'Software/part/BetaMore.cpp')),
             'CONTRIBUTING.md:10: Software/part/BetaMore.cpp is not there'),
            ('a folder that is gone', lambda: shutil.rmtree(os.path.join(self.root, 'tools/sim')),
             'CONTRIBUTING.md:13: folder tools/sim is not there'),
            ('a source of another folder that is gone',
             lambda: os.remove(os.path.join(self.root, 'Software/part/program/main.cpp')),
             'CONTRIBUTING.md:12: Software/part/program/main.cpp is not there'),
            ('a source in a folder no row names', lambda: write(self.root, 'Software/part/window/main.cpp', ''),
             'Software/part/window/main.cpp: source without a header not in the map'),
            ('a test program whose folder moved', lambda: os.rename(os.path.join(self.root, 'tests/tools/sim'),
                                                                    os.path.join(self.root, 'tests/tools/simulator')),
             'CONTRIBUTING.md:13: test program test_tools_sim is not made by any folder below tests/'),
            ('a unit with a second row', lambda: self.add_row('| `Alpha` (`TAlpha`) | again | `part` | test_part |'),
             'CONTRIBUTING.md:14: Software/part/Alpha has a row already (CONTRIBUTING.md:9)'),
            ('a further source named in a second row',
             lambda: self.add_row('| `Gamma` (`BetaMore.cpp`) | again | `part` | test_part |'),
             'CONTRIBUTING.md:14: Software/part/BetaMore.cpp has a row already (CONTRIBUTING.md:10)'),
            ('a program block of another folder named in a second row',
             lambda: self.add_row('| `main.cpp` | the start again | `part/program` | (test_e2e) |'),
             'CONTRIBUTING.md:14: Software/part/program/main.cpp has a row already (CONTRIBUTING.md:12)'),
            ('a second row for a unit named by its header',
             lambda: self.add_row('| `Alpha.h` (`TAlpha`) | again | `part` | test_part |'),
             'CONTRIBUTING.md:14: Software/part/Alpha.h has a row already (CONTRIBUTING.md:9)'),
            ('a second row for a unit named with a trailing slash, in a folder with one',
             lambda: self.add_row('| `Alpha/` (`TAlpha`) | again | `part/` | test_part |'),
             'CONTRIBUTING.md:14: Software/part/Alpha/ has a row already (CONTRIBUTING.md:9)'),
            ('a second row for a unit named in another case',
             lambda: self.add_row('| `alpha` (`TAlpha`) | again | `part` | test_part |'),
             'CONTRIBUTING.md:14: Software/part/alpha has a row already (CONTRIBUTING.md:9)', 2),
            ('a further source named in a second row by its unit\'s name',
             lambda: self.add_row('| `BetaMore` | again | `part` | test_part |'),
             'CONTRIBUTING.md:14: Software/part/BetaMore has a row already (CONTRIBUTING.md:10)'),
            ('a class in brackets that is gone',
             lambda: self.add_row('| `Window` (`TGone`) | again | `part/window` | test_part |'.replace(
                 'Window', 'Gamma')) or write(self.root, 'Software/part/window/Gamma.h', 'class TGamma {};\n'),
             'CONTRIBUTING.md:14: TGone is declared in none of the sources of Software/part/window/Gamma'),
            ('a class in brackets that the unit only names ahead',
             lambda: write(self.root, 'Software/part/Alpha.h', 'class TAlpha;\nstruct TBeta {};\n'),
             'CONTRIBUTING.md:9: TAlpha is declared in none of the sources of Software/part/Alpha'),
            ('a class in brackets that another unit declares',
             lambda: write(self.root, 'Software/part/Beta.cpp', '// unit\n')
             or write(self.root, 'Software/part/Alpha.cpp', 'struct TBeta {};\n'),
             'CONTRIBUTING.md:10: TBeta is declared in none of the sources of Software/part/Beta'),
            ('a qualified name whose last part is gone',
             lambda: self.add_row('| `Gamma` (`Beta::TGone`) | again | `part` | test_part |')
             or write(self.root, 'Software/part/Gamma.h', 'namespace Beta {\nclass TGamma {};\n}\n'),
             'CONTRIBUTING.md:14: Beta::TGone is declared in none of the sources of Software/part/Gamma'),
        ]
        for name, plant, message, *lines in cases:
            with self.subTest(name):
                self.setUp()
                plant()
                status, out = self.run_map()
                self.assertEqual(status, 1, out)
                self.assertIn(message, out)
                # A unit named in another case is not there by that name either.
                self.assertEqual(len(out.splitlines()), lines[0] if lines else 1, out)

    def test_a_header_named_by_a_class_in_brackets_or_its_file_name_counts(self):
        write(self.root, 'Software/part/TAlpha.h', '')
        write(self.root, 'Software/part/BetaMore.h', '')
        self.assertEqual(self.run_map(), (0, ''))

    def test_each_kind_of_declaration_in_brackets_counts(self):
        # A routine, a namespace, an enum, an alias, a qualified class, a placeholder, the unit's own
        # source named again: each is there, so the map is true.
        write(self.root, 'Software/part/Gamma.h', textwrap.dedent('''\
            namespace GammaTexts {
            }
            enum class TGammaKind : int { One };
            using TGammaList = int;
            std::unique_ptr<TAlpha> MakeGamma(int kind);
            namespace Outer { struct TInner {}; }
            '''))
        self.add_row('| `Gamma` (`GammaTexts`, `TGammaKind`, `TGammaList`, `MakeGamma`, `Outer::TInner`, '
                     '`Gamma::<kind>`; sources `Gamma.h`) | the third unit | `part` | test_part |')
        self.assertEqual(self.run_map(), (0, ''))


class LayerIncludesTest(unittest.TestCase):
    """cmake/layer_includes.py, which the build runs over the layers below the windows."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='kuv-layers-')
        self.addCleanup(shutil.rmtree, self.root)
        write(self.root, 'Software/part/window/Form.h', '')
        write(self.root, 'Software/KUVPACKAGE/Windows/dialogs/Dialogs.h', '')
        write(self.root, 'Software/part/Helper.h', '')

    def run_check(self, source, path=('Software/KUVPACKAGE/Platform',)):
        """Checks Unit.cpp of Software/part, whose layer has the folders `path` on its include path."""
        write(self.root, 'Software/part/Unit.cpp', source)
        listing = os.path.join(self.root, 'lower.txt')
        with open(listing, 'w') as f:
            f.write(os.path.join(self.root, 'Software/part/Unit.cpp') + '\n')
        folders = os.path.join(self.root, 'path.txt')
        with open(folders, 'w') as f:
            f.write(''.join(os.path.join(self.root, folder) + '\n' for folder in path))
        script = os.path.join(SCRIPTS, '..', 'cmake', 'layer_includes.py')
        run = subprocess.run(['python3', script, self.root, listing, folders], capture_output=True, text=True)
        return run.returncode, run.stderr

    def test_an_include_beside_or_by_the_path_passes(self):
        write(self.root, 'Software/KUVPACKAGE/Platform/Clock.h', '')
        self.assertEqual(self.run_check('#include "Helper.h"\n#include <QString>\n#include "Missing.h"\n'
                                        '#include <Clock.h>\n#include <Form.h>\n#include <dialogs/Dialogs.h>\n'),
                         (0, ''))

    def test_each_way_round_the_include_path_fails_naming_its_line(self):
        cases = [
            ('a climb to the shared window folder', '#include "../KUVPACKAGE/Windows/dialogs/Dialogs.h"',
             'climbs out of its folder'),
            ('a climb that comes back', '# include "window/../Helper.h"', 'climbs out of its folder'),
            ('a window folder below its own', '#include "window/Form.h"', 'is a window header'),
            ('a bracketed climb from a folder of the include path', '#include <../Windows/dialogs/Dialogs.h>',
             'climbs out of its folder'),
            ('a bracketed climb to a header that is not there', '#include <../../Other/Thing.h>',
             'climbs out of its folder'),
            ('a bracketed window folder below one of the include path', '#include <part/window/Form.h>',
             'is a window header'),
        ]
        for name, include, message in cases:
            with self.subTest(name):
                status, out = self.run_check('// unit\n' + include + '\n',
                                             ('Software/KUVPACKAGE/Platform', 'Software'))
                self.assertEqual(status, 1, out)
                self.assertIn('Software/part/Unit.cpp:2: ', out)
                self.assertIn(message, out)


DATA_MODULE = textwrap.dedent('''\
    #pragma once
    class TdmKuv {
    public:
        TTable *View(const QString &name) const;
        void SetAlarmFilter(std::optional<TTableField<Tbl::Alarm>> field, const QVariant &value);
        TTableOf<Tbl::Lokatie> *tblLokatie = nullptr, *tblKopieLokatie = nullptr;
        TTableOf<Tbl::Servopr> *tblServOpr = nullptr, *tbServOpr1 = nullptr;
        TAlarmView *tblAlarm = nullptr;
    };
    ''')

# A form that does no table work, though it uses the same words for other things.
CLEAN_FORM = textwrap.dedent('''\
    #include "Form.h"
    // Once read from tblLokatie and walked with first() and next(); a comment is no table work.
    void TForm::Show()
    {
        QStringList names = Names(m_dm.Database());
        names.insert(0, QStringLiteral("tblAlarm.first()"));
        names.append(QString());
        if (!names.isEmpty())
            lbNames->insertItem(0, names.first());
        QChar zero = u'0';
        for (auto it = names.begin(); it != names.end(); ++it)
            update();
        m_timer.start();
        refresh();
        this->refresh();
        auto row = TKeyedRow<Tbl::Lokatie>::Find(m_dm.Database(), {m_code});
        row = row->Write(m_dm.Database(), {{Tbl::Lokatie::Naam, edNaam->text()}});
    }
    ''')
FORM_HEADER = '#pragma once\nclass TForm : public QDialog {\n    QList<int> m_rows;\n};\n'


class CheckFormTablesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='kuv-form-tables-')
        self.addCleanup(shutil.rmtree, self.root)
        write(self.root, 'Software/console/logic/KUV_DM.h', DATA_MODULE)
        write(self.root, 'Software/console/logic/ConsoleViews.h',
              'using TAlarmView = TTableOf<Tbl::Alarm, Tbl::Calc::Alarm>;\n')
        write(self.root, 'Software/console/window/Form.h', FORM_HEADER)
        write(self.root, 'Software/console/window/Form.cpp', CLEAN_FORM)
        write(self.root, 'Software/console/window/Old.cpp', 'void Old(TdmKuv &dm)\n{\n    dm.tblLokatie->refresh();\n'
              '    dm.tblLokatie->first();\n}\n')
        write(self.root, 'Software/console/logic/Unit.cpp', 'void Unit(TTable &t) { t.first(); }\n')
        write(self.root, 'scripts/form-tables-baseline', '# allowed\nSoftware/console/window/Old.cpp 2\n')

    def run_gate(self, *args):
        run = subprocess.run([os.path.join(SCRIPTS, 'check-form-tables'), *args, self.root], capture_output=True,
                             text=True)
        return run.returncode, run.stdout, run.stderr

    def plant(self, body):
        """The clean form with the lines added to the end of its function."""
        write(self.root, 'Software/console/window/Form.cpp', CLEAN_FORM[:CLEAN_FORM.rindex('}')] + body + '}\n')

    def test_a_tree_within_its_baseline_passes_and_the_same_words_elsewhere_do_not_count(self):
        self.assertEqual(self.run_gate()[:2], (0, ''))
        status, out, err = self.run_gate('--list')
        self.assertEqual(out.splitlines(), ['Software/console/window/Old.cpp:3: dm.tblLokatie->refresh();',
                                            'Software/console/window/Old.cpp:4: dm.tblLokatie->first();',
                                            'Software/console/window/Old.cpp 2'])

    def test_each_kind_of_table_work_in_a_form_fails_naming_its_line(self):
        cases = [
            ('a data module view', '    m_dm.tblAlarm->refresh();\n'),
            ('the second service operator view', '    int n = m_dm.tbServOpr1 ? 1 : 0;\n'),
            ('a view asked for by name', '    auto *v = m_dm.View(QStringLiteral("x"));\n'),
            ('a filter of the shared views', '    m_dm.SetAlarmFilter(Tbl::Alarm::Lokatiecode, 3);\n'),
            ('a table of its own', '    TTableOf<Tbl::Alarm> t(&m_dm.Database());\n'),
            ('a query', '    TQuery q(&m_dm.Database());\n'),
            ('a view type', '    TAlarmView *alarms = nullptr;\n'),
            ('a field read by name on anything', '    const int c = Cursor().fieldByName(Tbl::Alarm::Alarmcode).asInteger();\n'),
            ('a search of a cursor handed in', '    other->locate(Tbl::Alarm::Alarmcode, {3});\n'),
            ('a row deleted', '    Current().deleteRecord();\n'),
            ('an order set', '    Current().setIndexName(Tbl::Alarm::Indexes::Alarm);\n'),
        ]
        for name, line in cases:
            with self.subTest(name):
                self.plant(line)
                status, out, err = self.run_gate()
                self.assertEqual(status, 1, out + err)
                self.assertIn('Software/console/window/Form.cpp: 1 lines of table work, 0 allowed', out)
                self.assertIn('Software/console/window/Form.cpp:18: ' + line.strip(), out)

    def test_a_walk_on_a_cursor_counts_each_line_and_a_list_of_the_same_name_elsewhere_does_not(self):
        self.plant('    {\n'
                   '        auto &groups = *m_dm.tblLokatie;\n'
                   '        for (groups.first(); !groups.eof(); groups.next())\n'
                   '            groups.edit();\n'
                   '    }\n'
                   '    QStringList groups;\n'
                   '    groups.append(QString());\n')
        status, out, err = self.run_gate('--list')
        self.assertEqual([l for l in out.splitlines() if 'Form.cpp' in l],
                         ['Software/console/window/Form.cpp:19: auto &groups = *m_dm.tblLokatie;',
                          'Software/console/window/Form.cpp:20: for (groups.first(); !groups.eof(); groups.next())',
                          'Software/console/window/Form.cpp:21: groups.edit();',
                          'Software/console/window/Form.cpp 3'])

    def test_a_member_cursor_declared_in_the_header_counts_in_the_source(self):
        write(self.root, 'Software/console/window/Form.h',
              FORM_HEADER.replace('QList<int> m_rows;', 'TTable &m_rows;'))
        self.plant('    m_rows.post();\n')
        status, out, err = self.run_gate('--list')
        self.assertIn('Software/console/window/Form.cpp:18: m_rows.post();', out)
        self.assertIn('Software/console/window/Form.h:3: TTable &m_rows;', out)

    def test_more_than_the_baseline_fails_and_fewer_passes_and_update_lowers_it(self):
        write(self.root, 'Software/console/window/Old.cpp', 'void Old(TdmKuv &dm)\n{\n    dm.tblLokatie->refresh();\n'
              '    dm.tblLokatie->first();\n    dm.tblLokatie->next();\n}\n')
        status, out, err = self.run_gate()
        self.assertEqual(status, 1)
        self.assertIn('Software/console/window/Old.cpp: 3 lines of table work, 2 allowed', out)
        write(self.root, 'Software/console/window/Old.cpp', 'void Old(TdmKuv &dm)\n{\n    dm.tblLokatie->refresh();\n}\n')
        status, out, err = self.run_gate()
        self.assertEqual((status, out), (0, ''))
        self.assertIn('Software/console/window/Old.cpp: 1 lines of table work, fewer than the 2 allowed', err)
        self.assertEqual(self.run_gate('--update')[0], 0)
        with open(os.path.join(self.root, 'scripts/form-tables-baseline')) as f:
            self.assertEqual([l for l in f if not l.startswith('#')], ['Software/console/window/Old.cpp 1\n'])
        os.remove(os.path.join(self.root, 'Software/console/window/Old.cpp'))
        self.assertEqual(self.run_gate('--update')[0], 0)
        with open(os.path.join(self.root, 'scripts/form-tables-baseline')) as f:
            self.assertEqual([l for l in f if not l.startswith('#')], [])


class CheckCatchesTest(unittest.TestCase):
    """The literal masking of scripts/check-catches, which scripts/check-form-tables reads C++ with too."""

    def test_a_silent_catch_is_found_on_its_own_line_after_literals_of_every_kind(self):
        root = tempfile.mkdtemp(prefix='kuv-catches-')
        self.addCleanup(shutil.rmtree, root)
        source = ('int a = 1\'000;\nQChar z = u\'0\';\nconst char *s = "}";\n'
                  'void F()\n{\n    try {\n        G();\n    } catch (...) {\n    }\n}\n')
        write(root, 'Unit.cpp', source)
        run = subprocess.run([os.path.join(SCRIPTS, 'check-catches'), os.path.join(root, 'Unit.cpp')],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout.splitlines(), [os.path.join(root, 'Unit.cpp') + ':8: catch swallows the error: '
                                                   'log it, hand it on, or say why in a comment'])


class CheckTextsTest(unittest.TestCase):
    """scripts/check-texts: one name a text, and no text looked up by a bare number."""

    FILES = {
        'Software/KUVPACKAGE/Shared/Taal.tsv': '51\tOperator\tOperator\n110\tminuten\tminutes\n'
                                              '258\tNieuw alarm\tNew alarm\n1155\t minuten\t minutes\n',
        'Software/KUVPACKAGE/Components/TextNumbers.h': textwrap.dedent('''\
            #pragma once
            namespace TextNr {
            constexpr int kOperator = 51;
            constexpr int kMinutes = 110;
            } // namespace TextNr
            '''),
        'Software/engine/logic/Alarm.cpp': textwrap.dedent('''\
            #include "TextNumbers.h"
            namespace {
            constexpr int kTextNewAlarm = 258;
            constexpr int kAlarmTextLength = 80;
            constexpr int kMaxText = 258;
            constexpr int kRetries = 110;
            } // namespace
            QString Line(int n) { return TaalTekst(kTextNewAlarm) + TaalTekst(TextNr::kMinutes) + TaalTekst(n); }
            '''),
        'Software/gateway/Port.cpp': 'constexpr int kLines = 258;\n',
        # A form's own name for a text no other unit names passes.
        'Software/console/window/Form.cpp': 'constexpr int kFormTextMinutes = 1155;\n',
    }

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='kuv-texts-')
        self.addCleanup(shutil.rmtree, self.root)
        for folder in ('KUVLOCAL', 'mailer', 'oitool'):
            os.makedirs(os.path.join(self.root, 'Software', folder))
        for rel, text in self.FILES.items():
            write(self.root, rel, text)

    def run_texts(self):
        run = subprocess.run([os.path.join(SCRIPTS, 'check-texts'), self.root], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_a_tree_that_names_each_text_once_passes(self):
        self.assertEqual(self.run_texts(), (0, ''))

    def test_each_planted_fault_fails_naming_its_place(self):
        cases = [
            ('a second name in the shared header', 'Software/KUVPACKAGE/Components/TextNumbers.h',
             '#pragma once\nnamespace TextNr {\nconstexpr int kOperator = 51;\nconstexpr int kMinutes = 110;\n'
             'constexpr int kLogin = 51;\n}\n',
             'Software/KUVPACKAGE/Components/TextNumbers.h:5: text 51 is named kOperator already '
             '(Software/KUVPACKAGE/Components/TextNumbers.h:3)'),
            ('a unit\'s own name for a shared text', 'Software/gateway/Port.cpp',
             'namespace {\nconstexpr int kPortTextMinutes = 110;\n}\n',
             'Software/gateway/Port.cpp:2: text 110 is named kMinutes already'),
            ('a console form\'s own name for a shared text', 'Software/console/window/Form.cpp',
             'constexpr int kFormTextMinutes = 110;\n',
             'Software/console/window/Form.cpp:1: text 110 is named kMinutes already'),
            ('a name without the word Text that a lookup is given', 'Software/gateway/Port.cpp',
             'constexpr int kOperatorCaption = 51;\nQString C() { return TaalTekst(kOperatorCaption); }\n',
             'Software/gateway/Port.cpp:1: text 51 is named kOperator already'),
            ('the same name made in two units', 'Software/engine/logic/Reset.cpp',
             'constexpr int kTextNewAlarm = 258;\n',
             'text 258 is named kTextNewAlarm already (Software/engine/logic/Alarm.cpp:3)'),
            ('a name of a header looked up in its source', 'Software/mailer/Mail.h',
             'struct TMail {\n    static constexpr int kHeading = 110;\n};\n',
             'Software/mailer/Mail.h:2: text 110 is named kMinutes already'),
            ('a name of a number with no text', 'Software/oitool/Tool.cpp', 'constexpr int kToolTextGone = 999;\n',
             'Software/oitool/Tool.cpp:1: kToolTextGone = 999 has no row in Software/KUVPACKAGE/Shared/Taal.tsv'),
            ('a bare number in the engine', 'Software/engine/logic/Bare.cpp',
             'QString B() { return QStringLiteral("x") + TaalTekst( 258); }\n',
             'Software/engine/logic/Bare.cpp:1: a text looked up by a bare number'),
            ('a bare number in the console', 'Software/console/window/Bare.cpp',
             'QString B(TTaal &t) { return t.TaalTekst(1155).trimmed(); }\n',
             'Software/console/window/Bare.cpp:1: a text looked up by a bare number'),
            ('a bare number without the database', 'Software/KUVLOCAL/Bare.cpp',
             'QString B() { return TaalTekstZonderDatabase(51); }\n',
             'Software/KUVLOCAL/Bare.cpp:1: a text looked up by a bare number'),
            ('a bare number through a lambda that looks it up', 'Software/engine/window/Main.cpp',
             'void TMain::Captions()\n{\n    auto plain = [](int n) { return TaalTekst(n).remove(QLatin1Char(\'&\')); };\n'
             '    sbReset->SetStrLabel(plain(TextNr::kOperator));\n    sbShow->SetStrLabel(plain(386));\n}\n',
             'Software/engine/window/Main.cpp:5: a text looked up by a bare number'),
            ('a bare number through a routine that looks it up', 'Software/engine/window/Login.cpp',
             'void TLogin::refuse(int text) { MessageDlg(TaalTekst(text), TaalTekst(TextNr::kOperator)); }\n'
             'void TLogin::Check(int outcome)\n{\n    if (outcome == 1)\n        refuse(238);\n}\n',
             'Software/engine/window/Login.cpp:5: a text looked up by a bare number'),
            ('a new program folder on no list', 'Software/newprogram/Unit.cpp', '// a unit\n',
             'Software/newprogram: a folder scripts/check-texts neither checks nor lists as waiting'),
        ]
        for name, rel, text, message in cases:
            with self.subTest(name):
                self.setUp()
                if rel == 'Software/mailer/Mail.h':
                    write(self.root, 'Software/mailer/Mail.cpp', 'QString M() { return TaalTekst(TMail::kHeading); }\n')
                write(self.root, rel, text)
                status, out = self.run_texts()
                self.assertEqual(status, 1, out)
                self.assertIn(message, out)
                self.assertEqual(len(out.splitlines()), 1, out)


@unittest.skipUnless(shutil.which('clang-query-14') or shutil.which('clang-query'), 'clang-query is not installed')
class CheckStaticsTest(unittest.TestCase):
    SOURCES = {
        'Software/part/Unit.h': '#pragma once\nstruct TUnit {\n    static int Count();\n};\n',
        'Software/part/Unit.cpp': textwrap.dedent('''\
            #include "Unit.h"
            namespace {
            const int kLimit = 3;
            constexpr int kOther = 4;
            const char *const kName = "unit";
            int g_calls = 0;
            } // namespace
            int TUnit::Count()
            {
                static int seen = 0;
                return ++seen + ++g_calls + kLimit + kOther + kName[0];
            }
            '''),
        'Software/part/Other.cpp': 'int Other() { return 1; }\n',
    }

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix='kuv-statics-'))
        self.addCleanup(shutil.rmtree, self.root)
        self.cache = os.path.join(self.root, 'cache')
        self.build = os.path.join(self.root, 'build')
        for rel, text in self.SOURCES.items():
            write(self.root, rel, text)
        self.make_build([rel for rel in self.SOURCES if rel.endswith('.cpp')])
        self.baseline = os.path.join(self.root, 'baseline')
        write(self.root, 'baseline', '# today\n2 Software/part/Unit.cpp\n')

    def make_build(self, sources):
        """A ninja build of the sources, which include from their own folder and Software/part."""
        commands, rules = [], ['rule cxx\n  command = c++ -std=c++20 -MD -MF $out.d -c $in -o $out $flags\n'
                               '  depfile = $out.d\n  deps = gcc\n']
        for rel in sources:
            obj, flags = 'obj/%s.o' % rel, '-I%s/Software/part' % self.root
            commands.append({'directory': self.build, 'file': os.path.join(self.root, rel),
                             'command': 'c++ -std=c++20 %s -o %s -c %s' % (flags, obj, os.path.join(self.root, rel))})
            rules.append('build %s: cxx %s\n  flags = %s\n' % (obj, os.path.join(self.root, rel), flags))
        write(self.build, 'compile_commands.json', json.dumps(commands))
        write(self.build, 'build.ninja', ''.join(rules))
        self.ninja()

    def ninja(self):
        subprocess.run(['ninja', '-C', self.build], check=True, capture_output=True)

    def statics(self, action='check'):
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, 'statics.py'), self.build, self.root, '2',
                              self.cache, action, self.baseline], capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def test_the_statics_of_today_pass_and_a_second_run_parses_nothing(self):
        status, out, err = self.statics('list')
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), ['Software/part/Unit.cpp:6: int g_calls = 0;',
                                            'Software/part/Unit.cpp:10: static int seen = 0;',
                                            'changeable statics: 2'])
        self.assertIn('2 files parsed, 0 as before', err)
        status, out, err = self.statics()
        self.assertEqual((status, out), (0, ''), err)
        self.assertIn('0 files parsed, 2 as before', err)

    def test_a_new_static_fails_naming_its_file_whether_built_or_not(self):
        self.statics()
        cases = [
            ('in a source, built', 'Software/part/Other.cpp', 'int Other() { return 1; }\nint g_more;\n', True,
             'Software/part/Other.cpp: 1 changeable statics, 0 allowed'),
            ('in a source, not built yet', 'Software/part/Other.cpp',
             'int Other() { static thread_local int t = 0; return ++t; }\n', False,
             'Software/part/Other.cpp: 1 changeable statics, 0 allowed'),
            ('in an included header, not built yet', 'Software/part/Unit.h',
             '#pragma once\nstruct TUnit {\n    static int Count();\n    static inline int s_made = 0;\n};\n',
             False, 'Software/part/Unit.h: 1 changeable statics, 0 allowed'),
            ('a third one in the same source', 'Software/part/Unit.cpp',
             self.SOURCES['Software/part/Unit.cpp'] + 'const char *g_text = "x";\n', True,
             'Software/part/Unit.cpp: 3 changeable statics, 2 allowed'),
        ]
        for name, rel, text, build, message in cases:
            with self.subTest(name):
                with open(os.path.join(self.root, rel)) as f:
                    before = f.read()
                write(self.root, rel, text)
                if build:
                    self.ninja()
                status, out, err = self.statics()
                self.assertEqual(status, 1, err)
                self.assertIn(message, out)
                write(self.root, rel, before)
                self.ninja()
                self.assertEqual(self.statics()[0], 0)

    def test_sources_that_cannot_be_read_together_are_read_each_alone(self):
        # Both define the same name in their unnamed namespace: together they do not compile, yet each
        # source's statics still count, those of the header they share once.
        write(self.root, 'Software/part/Shared.h', '#pragma once\ninline int Shared() { static int n = 0; return ++n; }\n')
        write(self.root, 'Software/part/Other.cpp',
              '#include "Shared.h"\nnamespace {\nint g_calls = 0;\n}\nint Other() { return ++g_calls + Shared(); }\n')
        write(self.root, 'Software/part/Unit.cpp', '#include "Shared.h"\n' + self.SOURCES['Software/part/Unit.cpp'])
        self.ninja()
        status, out, err = self.statics('list')
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), ['Software/part/Other.cpp:3: int g_calls = 0;',
                                            'Software/part/Shared.h:2: inline int Shared() { static int n = 0; return ++n; }',
                                            'Software/part/Unit.cpp:7: int g_calls = 0;',
                                            'Software/part/Unit.cpp:11: static int seen = 0;',
                                            'changeable statics: 4'])
        self.assertIn('2 files parsed, 0 as before', err)
        # What each source gave alone was kept: the header's static is found again from either.
        status, out, err = self.statics('list')
        self.assertIn('0 files parsed, 2 as before', err)
        self.assertEqual(out.splitlines()[-1], 'changeable statics: 4')

    def test_a_unit_moved_to_another_folder_is_found_at_its_new_place_without_being_read_anew(self):
        self.assertEqual(self.statics()[0], 0)
        os.makedirs(os.path.join(self.root, 'Software/moved'))
        for name in ('Unit.cpp', 'Unit.h'):
            os.rename(os.path.join(self.root, 'Software/part', name), os.path.join(self.root, 'Software/moved', name))
        self.make_build(['Software/moved/Unit.cpp', 'Software/part/Other.cpp'])
        status, out, err = self.statics('list')
        self.assertEqual(status, 0, err)
        self.assertIn('0 files parsed, 2 as before', err)
        self.assertEqual(out.splitlines(), ['Software/moved/Unit.cpp:6: int g_calls = 0;',
                                            'Software/moved/Unit.cpp:10: static int seen = 0;',
                                            'changeable statics: 2'])
        status, out, err = self.statics()
        self.assertEqual(status, 1)
        self.assertIn('Software/moved/Unit.cpp: 2 changeable statics, 0 allowed', out)

    def test_a_static_taken_out_passes_and_update_lowers_the_baseline(self):
        write(self.root, 'Software/part/Unit.cpp', self.SOURCES['Software/part/Unit.cpp'].replace(
            'int g_calls = 0;', 'const int g_calls = 0;').replace('++g_calls', 'g_calls'))
        status, out, err = self.statics()
        self.assertEqual(status, 0, out + err)
        self.assertIn('Software/part/Unit.cpp: 1 changeable statics, fewer than the 2 allowed', err)
        self.assertEqual(self.statics('update')[0], 0)
        with open(self.baseline) as f:
            self.assertEqual([line for line in f if not line.startswith('#')], ['1 Software/part/Unit.cpp\n'])


@unittest.skipUnless(shutil.which('clang-tidy-14') or shutil.which('clang-tidy'), 'clang-tidy is not installed')
class TidyTest(unittest.TestCase):
    CONFIG = 'Checks: >-\n  -*,\n  bugprone-use-after-move,\n  bugprone-suspicious-semicolon\nWarningsAsErrors: \'*\'\n'
    SOURCES = {
        'Software/part/Unit.h': '#pragma once\n#include <string>\nint Unit(std::string text);\n',
        'Software/part/Unit.cpp': '#include "Unit.h"\nint Unit(std::string text) { return int(text.size()); }\n',
        'Software/part/Other.cpp': '#include "Unit.h"\nint Other() { return Unit("x"); }\n',
        'Software/part/Third.cpp': 'int Third() { return 3; }\n',
    }
    MOVED = textwrap.dedent('''\
        #include "Unit.h"
        #include <utility>
        int Other()
        {
            std::string a = "x";
            std::string b = std::move(a);
            return Unit(a) + Unit(b);
        }
        ''')

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix='kuv-tidy-'))
        self.addCleanup(shutil.rmtree, self.root)
        self.cache = os.path.join(self.root, 'cache')
        self.build = os.path.join(self.root, 'build')
        write(self.root, '.clang-tidy', self.CONFIG)
        for rel, text in self.SOURCES.items():
            write(self.root, rel, text)
        commands = [{'directory': self.build, 'file': os.path.join(self.root, rel),
                     'command': 'c++ -std=c++20 -I%s/Software/part -o obj/%s.o -c %s'
                                % (self.root, rel, os.path.join(self.root, rel))}
                    for rel in self.SOURCES if rel.endswith('.cpp')]
        write(self.build, 'compile_commands.json', json.dumps(commands))

    def tidy(self):
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, 'tidy.py'), self.build, self.root, '2',
                              self.cache], capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def test_clean_sources_pass_once_and_are_not_checked_again(self):
        status, out, err = self.tidy()
        self.assertEqual((status, out), (0, ''), err)
        self.assertIn('3 files checked, 0 passed before', err)
        status, out, err = self.tidy()
        self.assertEqual((status, out), (0, ''), err)
        self.assertIn('0 files checked, 3 passed before', err)

    def test_a_finding_in_one_source_of_a_batch_is_reported_as_of_that_source(self):
        cases = [
            ('a use after a move', 'Software/part/Other.cpp', self.MOVED,
             'Software/part/Other.cpp:7:17: error: \'a\' used after it was moved [bugprone-use-after-move'),
            ('a stray semicolon', 'Software/part/Third.cpp',
             'int Third(int x)\n{\n    if (x > 3);\n    {\n        return 1;\n    }\n    return 3;\n}\n',
             'Software/part/Third.cpp:3:15: error: potentially unintended semicolon [bugprone-suspicious-semicolon'),
        ]
        for name, rel, text, finding in cases:
            with self.subTest(name):
                shutil.rmtree(self.cache, ignore_errors=True)
                write(self.root, rel, text)
                status, out, err = self.tidy()
                self.assertEqual(status, 1, err)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertTrue(out.startswith(os.path.join(self.root, finding)), out)
                # A file with a finding is checked again on the next run; the others passed.
                self.assertIn('3 files checked, 0 passed before', err)
                status, out, err = self.tidy()
                self.assertEqual(status, 1)
                self.assertIn('1 files checked, 2 passed before', err)
                write(self.root, rel, self.SOURCES[rel])


if __name__ == '__main__':
    unittest.main()
