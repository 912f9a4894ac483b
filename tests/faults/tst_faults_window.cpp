// The window under faults: the chosen input changes between Select Input and Convert, and a
// SIGTERM arrives in the middle of a conversion. Runs on the offscreen platform with its own
// XDG_CONFIG_HOME, so the real home is never read or written.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include <sys/stat.h>

#include "Conversion.h"
#include "TestSupport.h"
#include "uSettings.h"
#include "uTovrast.h"
#include "uUtility.h"

using testsupport::makeBytes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

std::set<std::string> Listing(const fs::path& Dir) {
  std::set<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir))
    Names.insert(E.path().filename().string());
  return Names;
}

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
    Form.ChooseFile = [&Source](const QString&, const QString&) { return Q(Source); };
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
    connect(&Form, &TForm1::StatusChanged, &Form, [&Raised](const QString& S) {
      if (!Raised && S.contains(" bytes, ")) {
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
};

QTEST_MAIN(TestFaultsWindow)
#include "tst_faults_window.moc"
