// The baseline of the start-up measure: a bare Qt program that shows one window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("bare window");
    w.resize(400, 300);
    w.show();
    return app.exec();
}
