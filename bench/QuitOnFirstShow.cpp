// Linked into both start-up programs: ends the program as soon as its first window is exposed,
// without touching the program's own source. Runs when the application object is made.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>

namespace {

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
