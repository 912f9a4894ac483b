// Tovrast: shows an HCN file's header and writes its raw stream into a capture file.

#include <QApplication>
#include <QIcon>

#include "uTovrast.h"
#include "uUtility.h"

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  InitFormatSettings();

  // The small sizes only: the window manager gets every size the icon has, and the large one
  // would cost start-up time for a picture no title bar shows. Desktops take the installed
  // icons.
  QIcon Icon;
  for (const int Size : {16, 32, 48})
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
