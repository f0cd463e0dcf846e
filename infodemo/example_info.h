// The main window of infodemo: one tab per device type that the driver
// library knows, each listing the type's defined parameters and the names of
// the parameters it does not define.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

namespace Ui {
class TForm1;
}

struct InfoStorage;
class MultiRowTabBar;

class TForm1 : public QWidget {
  Q_OBJECT

public:
  explicit TForm1(QWidget *parent = nullptr);
  ~TForm1() override;

  // Builds all pages; runs once, from the constructor.
  void FormCreate();

private:
  void addTypePage(int32_t index, InfoStorage &storage);

  std::unique_ptr<Ui::TForm1> ui;
  MultiRowTabBar *tabs_ = nullptr;
};
