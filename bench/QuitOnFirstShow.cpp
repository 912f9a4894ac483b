// Linked into both start-up programs: ends the program as soon as its first window is exposed,
// without touching the program's own source. Runs when the application object is made.
//
// When TOVRAST_BENCH_T0 holds the wall-clock time (seconds since the epoch, as bash's
// EPOCHREALTIME gives it) at which the program was started, the microseconds from then to the
// first exposure are written to standard output.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Microseconds since the epoch from "seconds.fraction"; the separator may be the locale's
// ',' as bash prints it. -1 when the text is not such a number.
long long ParseEpochMicros(const char* Text) {
  std::string S = Text;
  for (char& C : S)
    if (C == ',')
      C = '.';
  double Seconds = 0;
  const auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Seconds);
  if (Ec != std::errc() || End != S.data() + S.size())
    return -1;
  return static_cast<long long>(Seconds * 1e6);
}

void ReportShown() {
  const char* T0 = std::getenv("TOVRAST_BENCH_T0");
  if (!T0)
    return;
  const long long Start = ParseEpochMicros(T0);
  if (Start < 0)
    return;
  const long long Now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  std::printf("%lld\n", Now - Start);
  std::fflush(stdout);
}

class TQuitOnExpose : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The first exposure of a visible window is when it can first be seen; leaving through the
    // event loop lets the program run its own shutdown, as it would when closed.
    if (!Quitting_ && Event->type() == QEvent::Expose) {
      const auto* Window = qobject_cast<QWindow*>(Watched);
      if (Window && Window->isVisible()) {
        Quitting_ = true;
        ReportShown();
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
      }
    }
    return false;
  }

private:
  bool Quitting_ = false;
};

void InstallQuitOnExpose() {
  QCoreApplication* App = QCoreApplication::instance();
  App->installEventFilter(new TQuitOnExpose(App));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallQuitOnExpose)
