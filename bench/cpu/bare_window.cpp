// The yardstick of the start-up measurement: a bare Qt window with one
// button, started and shown like the programs' windows.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(300, 200);
  QPushButton button(QStringLiteral("OK"), &window);
  button.move(110, 80);
  window.show();
  return app.exec();
}
