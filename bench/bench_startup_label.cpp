// A second yardstick for start-up: a bare window that shows one line of text, so that the cost
// every window with text pays (Qt reading the font set-up and loading a font) is measured apart
// from what the program itself adds.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QWidget Window;
  Window.resize(635, 546);
  QLabel Caption(QStringLiteral("Filename"), &Window);
  Caption.move(16, 12);
  Window.show();
  return QApplication::exec();
}
