// The window's conversion path: a real TForm1, shown, with the input's name in its file-name
// box and Convert clicked. Prints the seconds from the click to the completion text on
// standard output; exits with 1 when the conversion ended in an error text.
//
// Usage: bench_window_convert INPUT   (run with QT_QPA_PLATFORM=offscreen)

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

#include "uTovrast.h"
#include "uUtility.h"

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Usage: bench_window_convert INPUT\n");
    return 2;
  }
  InitFormatSettings();
  const QString Input = QString::fromLocal8Bit(argv[1]);

  int Status = 1;
  std::chrono::steady_clock::time_point Start;
  double Seconds = 0;
  {
    TForm1 Window;
    Form1 = &Window;
    QObject::connect(&Window, &TForm1::StatusChanged, &Window, [&](const QString& S) {
      const bool Done = S.startsWith(QLatin1String(" Converted "));
      if (!Done && !S.startsWith(QLatin1String("XCopyFile: ERROR! ")))
        return;
      Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      Status = Done ? 0 : 1;
      if (!Done)
        std::fprintf(stderr, "%s\n", S.toLocal8Bit().constData());
      QCoreApplication::quit();
    });
    Window.show();
    // A user clicks a window that is already on screen: its first paint, with the font set-up
    // it brings, is not part of the conversion.
    while (!Window.windowHandle() || !Window.windowHandle()->isExposed())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents();
    // The click comes from the event loop, as a user's would.
    QTimer::singleShot(0, &Window, [&] {
      Window.eFN->setText(Input);
      Start = std::chrono::steady_clock::now();
      Window.btConvert->click();
    });
    QApplication::exec();
    Window.FormDestroy();
  }
  std::printf("%.6f\n", Seconds);
  return Status;
}
