// The window under faults: the chosen input changes between Select Input and Convert, and a
// SIGTERM arrives in the middle of a conversion. Runs on the offscreen platform with its own
// XDG_CONFIG_HOME, so the real home is never read or written. Also the built program's command
// line, the program closed by SIGTERM once its window is up.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Conversion.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "Version.h"
#include "uCommandLine.h"
#include "uLayout.h"
#include "uSettings.h"
#include "uTexts.h"
#include "uTovrast.h"
#include "uUtility.h"

using testsupport::Listing;
using testsupport::makeBytes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// Settings that make the X11 platform the only one and leave it no display: a program that
// needs one cannot start.
const QStringList NoDisplay{"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="};

// How the chosen input is changed after its header was shown.
using TChange = std::function<void(const std::string& Path)>;

} // namespace

Q_DECLARE_METATYPE(TChange)

class TestFaultsWindow : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> Config;
  std::unique_ptr<TempDir> Files;

private slots:
  void init() {
    Config = std::make_unique<TempDir>();
    Files = std::make_unique<TempDir>();
    qputenv("XDG_CONFIG_HOME", Config->path().string().c_str());
  }

  void cleanup() {
    Files.reset();
    Config.reset();
  }

  void sourceChangedAfterSelect_data() {
    QTest::addColumn<TChange>("change");
    QTest::addColumn<QStringList>("left"); // what the folder holds afterwards
    QTest::newRow("deleted") << TChange([](const std::string& P) { fs::remove(P); })
                             << QStringList{};
    QTest::newRow("replaced by a folder") << TChange([](const std::string& P) {
      fs::remove(P);
      fs::create_directory(P);
    }) << QStringList{"base.hcn"};
    // A FIFO must not hang the conversion waiting for a writer that never comes.
    QTest::newRow("replaced by a FIFO") << TChange([](const std::string& P) {
      fs::remove(P);
      QCOMPARE(mkfifo(P.c_str(), 0644), 0);
    }) << QStringList{"base.hcn"};
    QTest::newRow("replaced by a dangling link") << TChange([](const std::string& P) {
      fs::remove(P);
      fs::create_symlink("gone.hcn", P);
    }) << QStringList{"base.hcn"};
  }

  // The file is chosen and its header shown, then it changes; Convert reports the missing
  // source naming it, and writes nothing.
  void sourceChangedAfterSelect() {
    QFETCH(TChange, change);
    QFETCH(QStringList, left);
    TForm1 Form;
    QStringList Errors;
    Form.ShowError = [&Errors](const QString& Text) { Errors << Text; };
    const std::string Source = Files->file("base.hcn");
    writeFile(Source, std::string(512, 'H') + "payload");
    Form.ChooseFile = [&Source](const QString&, const QString&) { return QStringList{Q(Source)}; };
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));

    Form.btOpen->click();
    QCOMPARE(Form.Header->toPlainText(), QString(512, 'H'));
    change(Source);
    Form.btConvert->click();

    QCOMPARE(Form.StatusText(), Q("XCopyFile: ERROR! Missing source file " + Source));
    QVERIFY(Errors.isEmpty());
    std::set<std::string> Expected;
    for (const QString& Name : left)
      Expected.insert(Name.toStdString());
    QCOMPARE(Listing(Files->path()), Expected);
  }

  // A SIGTERM during a conversion lets the conversion finish; then the window closes and its
  // settings are saved.
  void terminateDuringConversion() {
    TForm1 Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    const std::string Source = Files->file("base.hcn");
    const auto Bytes = makeBytes(2000000, 81);
    writeFile(Source, Bytes);
    Form.eFN->setText(Q(Source));
    bool Raised = false;
    connect(&Form, &TForm1::ProgressChanged, &Form, [&Raised] {
      if (!Raised) {
        Raised = true;
        std::raise(SIGTERM);
      }
    });

    Form.btConvert->click();

    QVERIFY(Raised);
    QVERIFY2(Form.StatusText().startsWith(" Converted "), qPrintable(Form.StatusText()));
    const auto Capture = readFile(CaptureFileName(Source));
    QVERIFY(Capture == std::vector<unsigned char>(Bytes.begin() + 512, Bytes.end()));
    QCOMPARE(Listing(Files->path()), (std::set<std::string>{"base.hcn", "base.cap"}));
    QTRY_VERIFY(!Form.isVisible());
    Form.FormDestroy();
    QCOMPARE(Q(TIniFile(SettingsFileName(ExecutablePath())).ReadString("OPTIONS", "LastFN", "?")),
             Q(Source));
  }

  // -------------------------------------------------------------------------------------------
  // The program's command line

  // Runs the built program with Args in Cwd. The fault library holds it at its first opening of
  // the settings file, which it reaches only with its window on the way up; it is then asked to
  // end with SIGTERM, as a session manager does. Shown tells whether that happened.
  // The settings file, holding only a last file name. A program that comes up always opens it.
  std::filesystem::path StoreLastName() {
    const std::filesystem::path Ini = Config->path() / "Korvane" / "Velmora" / "tovrast.ini";
    std::filesystem::create_directories(Ini.parent_path());
    writeFile(Ini.string(), std::string("[OPTIONS]\nLastFN=/previous.hcn\n"));
    return Ini;
  }

  void RunProgram(const QList<QByteArray>& Args, const QStringList& Env, const std::string& Cwd,
                  faults::TRunResult& Result, bool& Shown) {
    int Fds[2];
    QCOMPARE(pipe2(Fds, O_CLOEXEC), 0);
    std::vector<std::string> Argv{TOVRAST_GUI_EXE};
    for (const QByteArray& A : Args)
      Argv.push_back(A.toStdString());
    std::vector<std::string> Settings{"TOVRAST_FAULT_SUFFIX=/tovrast.ini",
                                      "TOVRAST_FAULT_OP=open",
                                      "TOVRAST_FAULT_N=1",
                                      "TOVRAST_FAULT_ACTION=pause",
                                      "TOVRAST_FAULT_NOTIFY_FD=" + std::to_string(Fds[1]),
                                      "QT_QPA_PLATFORM=offscreen",
                                      "XDG_CONFIG_HOME=" + Config->path().string(),
                                      "XDG_RUNTIME_DIR=" + Config->path().string()};
    for (const QString& E : Env)
      Settings.push_back(E.toStdString());
    faults::TChild Child;
    const bool Started = Child.Start(Argv, faults::ShimEnv(Settings), Cwd, Fds[1]);
    close(Fds[1]);
    char Byte = 0;
    const ssize_t Got = Started ? read(Fds[0], &Byte, 1) : -1;
    close(Fds[0]);
    QVERIFY(Started);
    Shown = Got == 1; // else the program ended without showing its window
    if (Shown)
      QCOMPARE(kill(Child.Pid(), SIGTERM), 0);
    Result = Child.Finish();
  }

  void commandLineEnds_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString Try = "Try 'tovrast --help' for more information.\n";
    QTest::newRow("--help, without a display")
        << QList<QByteArray>{"--help"} << NoDisplay << 0
        << QString::fromStdString(WindowUsageText().Terminal) << "";
    QTest::newRow("--version, without a display")
        << QList<QByteArray>{"--version"} << NoDisplay << 0
        << QString("tovrast " TOVRAST_VERSION "\n" TOVRAST_LICENSE_LINES) << "";
    QTest::newRow("--help after Qt's own option")
        << QList<QByteArray>{"-platform", "offscreen", "--help"} << QStringList{} << 0
        << QString::fromStdString(WindowUsageText().Terminal) << "";
    QTest::newRow("unknown long option, without a display")
        << QList<QByteArray>{"--bogus", "base.hcn"} << NoDisplay << 2 << ""
        << "tovrast: unknown option '--bogus'\n" + Try;
    QTest::newRow("unknown short option") << QList<QByteArray>{"-q"} << QStringList{} << 2 << ""
                                          << "tovrast: unknown option '-q'\n" + Try;
  }

  // Help, version and usage errors: the program ends by itself, without a window.
  void commandLineEnds() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QStringList, env);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const std::filesystem::path Ini = StoreLastName();
    faults::TRunResult R;
    bool Shown = true;
    RunProgram(args, env, Files->path().string(), R, Shown);
    if (QTest::currentTestFailed())
      return;
    QVERIFY2(!Shown, "the window came up");
    QCOMPARE(R.Signalled, false);
    QCOMPARE(R.Exit, exit);
    QCOMPARE(Q(R.Out), out);
    // Once Qt has started it may have warned of its own matters first.
    if (err.isEmpty())
      QCOMPARE(Q(R.Err), err);
    else
      QVERIFY2(Q(R.Err).endsWith(err), R.Err.c_str());
    QCOMPARE(Q(faults::ReadText(Ini.string())), QString("[OPTIONS]\nLastFN=/previous.hcn\n"));
  }

  void commandLineFile_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QByteArray>("stored"); // LastFN afterwards; "%" stands for the folder
    QTest::newRow("FILE by a relative name, stored in full")
        << QList<QByteArray>{"base.hcn"} << QStringList{} << QByteArray("%/base.hcn");
    QTest::newRow("FILE by its full name")
        << QList<QByteArray>{"%/base.hcn"} << QStringList{} << QByteArray("%/base.hcn");
    QTest::newRow("Qt's -platform option still taken")
        << QList<QByteArray>{"-platform", "offscreen", "base.hcn"} << NoDisplay
        << QByteArray("%/base.hcn");
    QTest::newRow("after --, a name starting with '-'")
        << QList<QByteArray>{"--", "-x.hcn"} << QStringList{} << QByteArray("%/-x.hcn");
    QTest::newRow("name not UTF-8, byte for byte")
        << QList<QByteArray>{"log\xff.hcn"} << QStringList{} << QByteArray("%/log\xff.hcn");
    QTest::newRow("too small: in the box, as after Select Input")
        << QList<QByteArray>{"small.hcn"} << QStringList{} << QByteArray("%/small.hcn");
    QTest::newRow("missing: in the box, as after Select Input")
        << QList<QByteArray>{"missing.hcn"} << QStringList{} << QByteArray("%/missing.hcn");
    QTest::newRow("folder refused: the stored name stays")
        << QList<QByteArray>{"logs"} << QStringList{} << QByteArray("/previous.hcn");
    QTest::newRow("no FILE: the stored name stays")
        << QList<QByteArray>{} << QStringList{} << QByteArray("/previous.hcn");
  }

  // With FILE the window starts with FILE in its box (what it stores at the end shows it) and
  // ends normally on SIGTERM.
  void commandLineFile() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QStringList, env);
    QFETCH(QByteArray, stored);
    const std::string Folder = std::filesystem::canonical(Files->path()).string();
    for (const char* Name : {"base.hcn", "-x.hcn", "log\xff.hcn"})
      writeFile(Files->file(Name), std::string(600, 'B'));
    writeFile(Files->file("small.hcn"), std::string(100, 's'));
    std::filesystem::create_directory(Files->path() / "logs");
    const std::filesystem::path Ini = StoreLastName();
    for (QByteArray& A : args)
      A.replace("%", QByteArray::fromStdString(Folder));

    faults::TRunResult R;
    bool Shown = false;
    RunProgram(args, env, Files->path().string(), R, Shown);
    if (QTest::currentTestFailed())
      return;

    QVERIFY2(Shown, R.Err.c_str());
    QCOMPARE(R.Signalled, false);
    QCOMPARE(R.Exit, 0);
    QCOMPARE(Q(R.Out), QString());
    QVERIFY2(!Q(R.Err).contains("tovrast:"), R.Err.c_str());
    QCOMPARE(QByteArray::fromStdString(TIniFile(Ini.string()).ReadString("OPTIONS", "LastFN", "?")),
             stored.replace("%", QByteArray::fromStdString(Folder)));
  }

  void commandLineOutputFails_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("--version") << "--version";
  }

  // Help or version text that cannot be written (a full disk) is an error, not a success.
  void commandLineOutputFails() {
    QFETCH(QString, option);
    if (!std::filesystem::exists("/dev/full"))
      QSKIP("needs /dev/full");
    std::vector<std::string> Env;
    for (const QString& E : NoDisplay)
      Env.push_back(E.toStdString());
    const faults::TRunResult R = faults::RunChild(
        {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", TOVRAST_GUI_EXE, option.toStdString()},
        Env, Files->path().string());
    QCOMPARE(R.Exit, 1);
    QCOMPARE(Q(R.Err),
             QString("tovrast: cannot write to standard output: No space left on device\n"));
  }
};

QTEST_MAIN(TestFaultsWindow)
#include "tst_faults_window.moc"
