// The yardstick for start-up: the least a Qt Widgets program does to show a window.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QWidget Window;
  Window.resize(635, 546);
  Window.show();
  return QApplication::exec();
}
