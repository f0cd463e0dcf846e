// infodemo: lists the parameters of every device type that the driver
// library knows. Opens no device.
#include <QApplication>

#include "example_info.h"

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TForm1 form;
  form.show();
  return app.exec();
}
