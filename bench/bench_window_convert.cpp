// The window's conversion path: a real TForm1, shown, with the input's name in its file-name
// box and Convert clicked. Prints the seconds from the click to the completion text and the
// processor seconds (user and system) spent in between on standard output; exits with 1 when
// the conversion ended with any other text.
//
// Usage: bench_window_convert INPUT   (run with QT_QPA_PLATFORM=offscreen, or xcb on an X display)

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

#include "uTovrast.h"
#include "uUtility.h"

namespace {

// The process's processor time so far, user and system, in seconds.
double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  auto Seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

} // namespace

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Usage: bench_window_convert INPUT\n");
    return 2;
  }
  const QString Input = QString::fromLocal8Bit(argv[1]);

  int Status = 1;
  double Seconds = 0;
  double Cpu = 0;
  {
    TForm1 Window;
    Form1 = &Window;
    Window.show();
    // A user clicks a window that is already on screen: its first paint, with the font set-up
    // it brings, is not part of the conversion.
    while (!Window.windowHandle() || !Window.windowHandle()->isExposed())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents();
    // The click comes from the event loop, as a user's would. The conversion runs inside it,
    // so the status line holds the final text when it returns; following the texts through the
    // window's signal instead would add a call per block that the program itself does not make.
    QTimer::singleShot(0, &Window, [&] {
      Window.eFN->setText(Input);
      const double CpuStart = CpuSeconds();
      const auto Start = std::chrono::steady_clock::now();
      Window.btConvert->click();
      Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      Cpu = CpuSeconds() - CpuStart;
      const QString Final = Window.StatusText();
      if (Final.startsWith(QLatin1String(" Converted ")))
        Status = 0;
      else
        std::fprintf(stderr, "%s\n", Final.toLocal8Bit().constData());
      QCoreApplication::quit();
    });
    QApplication::exec();
    Window.FormDestroy();
  }
  std::printf("%.6f %.6f\n", Seconds, Cpu);
  return Status;
}
