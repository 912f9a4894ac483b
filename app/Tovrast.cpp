// Tovrast: shows an HCN file's header and writes its raw stream into a capture file.

#include <QApplication>
#include <QIcon>

#include "uTovrast.h"
#include "uUtility.h"

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  InitFormatSettings();

  QIcon Icon;
  for (const int Size : {16, 32, 48, 256})
    Icon.addFile(QStringLiteral(":/tovrast-%1.png").arg(Size), QSize(Size, Size));
  QApplication::setWindowIcon(Icon);

  {
    TForm1 Window;
    Form1 = &Window;
    Window.show();
    QApplication::exec();
    // The settings are saved here, after the event loop, whatever ended it.
    Window.FormDestroy();
  }
  return 0;
}
