// The baseline of the start-up measure: a bare Qt program that shows one window and stamps
// its first painting as the program stamps its login window's.
#include "app/PaintStamp.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("bare window");
    w.resize(400, 300);
    varko::stampFirstPaint(&w);
    w.show();
    return app.exec();
}
