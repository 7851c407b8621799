"""The unity batching's reading of sources (cmake/unity_groups.py): a name it
misses lets two files that declare it share a batch, which then fails to
compile only when the batches happen to meet."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', '..', 'cmake', 'unity_groups.py')
sys.path.insert(0, os.path.dirname(SCRIPT))
import unity_groups  # noqa: E402


def declared(code):
    code, _ = unity_groups.strip(textwrap.dedent(code))
    return unity_groups.declared_names(unity_groups.TOKEN.findall(code))


class DeclaredNames(unittest.TestCase):
    ROWS = {
        'anonymous namespace helpers': ('''
            namespace {
            const QString managerInterface = QStringLiteral("a.b");
            constexpr double timeoutSeconds = 2.5;
            Logger logger() { return Logger("x"); }
            int timeoutMs(double s) { return int(s * 1000); }
            bool near(int a, int b, int tolerance = 3) { return a - b <= tolerance; }
            void after(QWidget *w) { w->show(); }
            }''', {'managerInterface', 'timeoutSeconds', 'logger', 'timeoutMs', 'near', 'after'}),
        'types, aliases and enumerations': ('''
            namespace ferrick::hub { namespace {
            struct Row { int a; };
            class Model final : public QObject { Q_OBJECT public: void f() { int inner = 1; } };
            enum class Kind { A, B };
            using Rows = QList<Row>;
            using testing::window;
            typedef std::function<void(int)> Callback;
            } }''', {'Row', 'Model', 'Kind', 'Rows', 'using:window', 'Callback'}),
        'statics, templates, lambdas, arrays and braces': ('''
            static void helper(int) {}
            template <typename T> T clampTo(T v, T lo) { return v < lo ? lo : v; }
            const auto describe = [](int x) { return x; };
            static const char *const names[] = {"a", "b"};
            const QHash<QString, int> table{{"a", 1}};
            std::function<void(int)> callback = nullptr;''',
         {'helper', 'clampTo', 'describe', 'names', 'table', 'callback'}),
        'external linkage in a named namespace and extern C': ('''
            namespace ferrick::platform {
            QString joined(const QStringList &parts) { return parts.join(","); }
            }
            extern "C" { int c_entry(void) { return 0; } }''', {'joined', 'c_entry'}),
        'members, macro calls and forward declarations are not names': ('''
            class Forward;
            Q_DECLARE_METATYPE(Thing)
            TEST(SuiteName, CaseName) { int local = 2; EXPECT_EQ(local, 2); }
            INSTANTIATE_TEST_SUITE_P(Rows, Suite, ::testing::Values(1));
            Surface::Surface(QObject *parent) : QObject(parent) {}
            Surface::~Surface() = default;
            void Surface::show() { auto hidden = false; }
            bool operator==(const A &, const B &) { return true; }''', set()),
        'a test printer declares itself with the type it prints': ('''
            namespace {
            struct LimitCase { int a; };
            void PrintTo(const LimitCase &row, std::ostream *os) { *os << row.a; }
            void PrintTo(const ferrick::Outcome &, std::ostream *os) {}
            void PrintTo(Pace pace, std::ostream *os) {}
            }''', {'LimitCase', 'PrintTo(const LimitCase &)', 'PrintTo(const ferrick :: Outcome &)',
                   'PrintTo(Pace)'}),
        'comments and strings hide nothing and add nothing': ('''
            // int commentedOut() {}
            /* static int blockComment = 1; */
            const char *text = "int inString() { }";
            const char *raw = R"x(static int inRaw = 1; " })x";
            int afterStrings = 1;''', {'text', 'raw', 'afterStrings'}),
    }

    def test_rows(self):
        for row, (code, names) in self.ROWS.items():
            with self.subTest(row):
                self.assertEqual(declared(code), names)


class Batches(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        unity_groups.project = self.root
        unity_groups.solo_cache.clear()
        os.makedirs(os.path.join(self.root, 'src', 'Mod'))

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.root, 'src', 'Mod', name)
        with open(path, 'w') as f:
            f.write(textwrap.dedent(text))
        return path

    def batches(self, size, paths):
        return dict((path, batch) for batch, path in unity_groups.batches(size, paths))

    def test_files_sharing_a_name_never_share_a_batch(self):
        a = self.write('A.cpp', 'namespace { Logger logger() { return {}; } }\n')
        b = self.write('B.cpp', 'namespace { Logger logger() { return {}; } }\n')
        c = self.write('C.cpp', 'namespace { int other() { return 1; } }\n')
        got = self.batches(16, [a, b, c])
        self.assertNotEqual(got[a], got[b])
        self.assertEqual(got[a], got[c])
        self.assertEqual(got[b], 'solo')  # alone in its batch: compiled as it is

    def test_a_using_declaration_parts_only_from_a_declaration_of_its_name(self):
        uses = self.write('Uses.cpp', 'namespace { using testing::window; using testing::_; }\n')
        again = self.write('Again.cpp', 'namespace { using testing::_; }\n')
        own = self.write('Own.cpp', 'namespace { Window window(int id) { return {}; } }\n')
        got = self.batches(16, [uses, again, own])
        self.assertEqual(got[uses], got[again])
        self.assertNotEqual(got[uses], got[own])

    def test_a_macro_parts_from_files_using_its_name(self):
        a = self.write('A.cpp', '#define TIMEOUT 5\nint a() { return TIMEOUT; }\n')
        b = self.write('B.cpp', 'int b() { return Limits::TIMEOUT; }\n')
        c = self.write('C.cpp', 'int c() { return 1; }\n')
        got = self.batches(16, [a, b, c])
        self.assertNotEqual(got[a], got[b])

    def test_a_nested_namespace_hiding_a_global_one_parts_from_its_users(self):
        # Also from files that include such a namespace themselves: a global
        # "using namespace ferrick;" in one makes "testing" ambiguous in the next.
        self.write('Fakes.h', '#pragma once\nnamespace ferrick::audio::testing { struct Fake {}; }\n')
        fakes = self.write('UsesFakes.cpp', '#include "Mod/Fakes.h"\nusing namespace ferrick::audio::testing;\n')
        also = self.write('AlsoFakes.cpp', '#include "Fakes.h"\nclass T : public testing::Test {};\n')
        gtest = self.write('Plain.cpp', 'namespace ferrick::audio { class U : public testing::Test {}; }\n')
        neutral = self.write('Neutral.cpp', 'int neutral();\n')
        got = self.batches(16, [fakes, also, gtest, neutral])
        self.assertEqual(got[fakes], got[neutral])
        self.assertEqual((got[also], got[gtest]), ('solo', 'solo'))

    def test_xlib_and_build_paths_compile_alone_even_through_our_headers(self):
        self.write('Props.h', '#pragma once\n#include <X11/Xlib.h>\n')
        self.write('Uses.h', '#pragma once\n#include "Props.h"\n')
        direct = self.write('Direct.cpp', '#include <X11/Xatom.h>\nint d();\n')
        nested = self.write('Nested.cpp', '#include "Mod/Uses.h"\nint n();\n')
        paths = self.write('Paths.cpp', '#include "TargetPaths.h"\nint t();\n')  # build-folder paths
        plain = [self.write(f'P{i}.cpp', f'int p{i}();\n') for i in range(5)]
        got = self.batches(2, [direct, nested, paths] + plain)
        self.assertEqual((got[direct], got[nested], got[paths]), ('solo', 'solo', 'solo'))
        batched = [got[p] for p in plain]
        self.assertEqual(batched, [0, 0, 1, 1, 'solo'])  # at most two a batch

    def test_check_finds_a_clash_an_edit_brought_and_marks_the_batches_stale(self):
        a = self.write('A.cpp', 'namespace { int one() { return 1; } }\n')
        b = self.write('B.cpp', 'namespace { int two() { return 2; } }\n')
        recorded = os.path.join(self.root, 'batches.txt')
        stale = os.path.join(self.root, 'stale.txt')
        with open(recorded, 'w') as f:
            f.write(f'T\t0\t{a}\nT\t0\t{b}\n')

        def check():
            return subprocess.run([sys.executable, SCRIPT, '--check', self.root, recorded, stale],
                                  capture_output=True, text=True)

        self.assertEqual(check().returncode, 0)
        self.assertFalse(os.path.exists(stale))
        self.write('B.cpp', 'namespace { int two() { return 2; } int one() { return 3; } }\n')
        result = check()
        self.assertEqual(result.returncode, 1)
        self.assertIn('one', result.stderr)
        with open(stale) as f:
            self.assertIn(b, f.read())


if __name__ == '__main__':
    unittest.main()
