// The window's conversion path: a real TForm1, shown, with the input's name in its file-name
// box and Convert clicked. Prints the seconds from the click to the completion text and the
// processor seconds (user and system) spent in between on standard output; exits with 1 when
// the conversion ended with any other text.
//
// With --batch, the window is given the PATHs as its FILE arguments are given (a folder stands
// for its HCN files), queues them as one batch, and Convert converts them all. COUNT is the
// number of files the batch must come to (two or more); the run is right only when its summary
// says that all COUNT were converted. Prints one line of figures on standard output:
//   SECONDS CPU TICKS LONGEST_GAP QUEUE_SECONDS PEAK_SHOWN PEAK_QUEUED PEAK_DONE LONG_GAPS
// the seconds from the click to the summary, the processor seconds in between, how often a
// 50 ms timer of the event loop fired meanwhile, the longest time in seconds that the loop left
// it waiting (between the click, its ticks and the summary), the seconds that queueing the
// batch took before the click, and the process's peak resident memory so far, in KiB, with the
// window shown, once the batch is queued and once it is converted, and how many of the loop's
// waits were longer than a quarter of a second; then the summary itself on a second line.
//
// Usage: bench_window_convert INPUT
//        bench_window_convert --batch COUNT PATH...
// (run with QT_QPA_PLATFORM=offscreen, or xcb on an X display)

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "Batch.h"
#include "uTovrast.h"
#include "uUtility.h"

namespace {

using TClock = std::chrono::steady_clock;

// The process's processor time so far, user and system, in seconds.
double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  auto Seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

// The process's peak resident memory so far, in KiB.
long long PeakKib() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

double SecondsBetween(TClock::time_point From, TClock::time_point To) {
  return std::chrono::duration<double>(To - From).count();
}

int Usage() {
  std::fprintf(stderr, "Usage: bench_window_convert INPUT\n"
                       "       bench_window_convert --batch COUNT PATH...\n");
  return 2;
}

// Shows the window and waits for its first exposure: a user clicks a window that is already on
// screen, and its first paint, with the font set-up it brings, is not part of the conversion.
void ShowAndWait(TForm1& Window) {
  Window.show();
  while (!Window.windowHandle() || !Window.windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  QCoreApplication::processEvents();
}

int ConvertOne(const QString& Input) {
  int Status = 1;
  double Seconds = 0;
  double Cpu = 0;
  {
    TForm1 Window;
    Form1 = &Window;
    ShowAndWait(Window);
    // The click comes from the event loop, as a user's would. The conversion runs inside it,
    // so the status line holds the final text when it returns; following the texts through the
    // window's signal instead would add a call per block that the program itself does not make.
    QTimer::singleShot(0, &Window, [&] {
      Window.eFN->setText(Input);
      const double CpuStart = CpuSeconds();
      const auto Start = TClock::now();
      Window.btConvert->click();
      Seconds = SecondsBetween(Start, TClock::now());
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

int ConvertBatch(std::int64_t Count, const std::vector<std::string>& Paths) {
  int Status = 1;
  double Seconds = 0;
  double Cpu = 0;
  double QueueSeconds = 0;
  std::int64_t Ticks = 0;
  double LongestGap = 0;
  std::int64_t LongGaps = 0;
  long long PeakShown = 0;
  long long PeakQueued = 0;
  long long PeakDone = 0;
  std::string Final;
  {
    TForm1 Window;
    Form1 = &Window;
    ShowAndWait(Window);
    // The event loop's pulse during the batch: a timer that a loop serving events as it should
    // fires every 50 ms; the longest wait between two of its chances to fire is how long the
    // window went without answering.
    QTimer Pulse;
    Pulse.setTimerType(Qt::PreciseTimer);
    Pulse.setInterval(50);
    TClock::time_point LastBeat;
    auto Beat = [&](TClock::time_point Now) {
      const double Gap = SecondsBetween(LastBeat, Now);
      LongestGap = std::max(LongestGap, Gap);
      if (Gap > 0.25)
        ++LongGaps;
      LastBeat = Now;
    };
    QObject::connect(&Pulse, &QTimer::timeout, &Window, [&] {
      ++Ticks;
      Beat(TClock::now());
    });
    QTimer::singleShot(0, &Window, [&] {
      PeakShown = PeakKib();
      const auto QueueStart = TClock::now();
      Window.OpenGivenFiles(Paths);
      QueueSeconds = SecondsBetween(QueueStart, TClock::now());
      PeakQueued = PeakKib();
      const auto Queued = static_cast<std::int64_t>(Window.Logic.QueueSize());
      const double CpuStart = CpuSeconds();
      const auto Start = TClock::now();
      LastBeat = Start;
      Pulse.start();
      Window.btConvert->click();
      const auto End = TClock::now();
      Pulse.stop();
      Beat(End);
      Seconds = SecondsBetween(Start, End);
      Cpu = CpuSeconds() - CpuStart;
      PeakDone = PeakKib();
      Final = Window.StatusText().toStdString();
      TBatchCounts All;
      All.Converted = Count;
      if (Queued == Count && Final == BatchSummary(All, Window.Logic.NumberFormat))
        Status = 0;
      else
        std::fprintf(stderr, "%lld files queued, %lld expected; the batch ended with: %s\n",
                     static_cast<long long>(Queued), static_cast<long long>(Count), Final.c_str());
      QCoreApplication::quit();
    });
    QApplication::exec();
    Window.FormDestroy();
  }
  std::printf("%.6f %.6f %lld %.6f %.6f %lld %lld %lld %lld\n%s\n", Seconds, Cpu,
              static_cast<long long>(Ticks), LongestGap, QueueSeconds, PeakShown, PeakQueued,
              PeakDone, static_cast<long long>(LongGaps), Final.c_str());
  return Status;
}

} // namespace

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--batch") != 0)
    return ConvertOne(QString::fromLocal8Bit(argv[1]));
  if (argc < 4 || std::strcmp(argv[1], "--batch") != 0)
    return Usage();
  std::int64_t Count = 0;
  const char* CountEnd = argv[2] + std::strlen(argv[2]);
  const auto [End, Ec] = std::from_chars(argv[2], CountEnd, Count);
  // One file given alone is no batch: the window takes it as a single input.
  if (Ec != std::errc() || End != CountEnd || Count < 2)
    return Usage();
  // The names' bytes exactly, as the window's FILE arguments are taken.
  return ConvertBatch(Count, std::vector<std::string>(argv + 3, argv + argc));
}
