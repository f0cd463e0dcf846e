// A device of the simulated card opened through the library in the window's
// own process, as a program opens it: the handle lives as long as this
// object. Every call's outcome passes check(), which reports a failure with
// the card's own caption and text.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class OpenDevice : public QObject {
  Q_OBJECT

public:
  // Opens the device; openCode() tells whether it opened.
  explicit OpenDevice(const QString &name, QObject *parent = nullptr);
  ~OpenDevice() override;

  const QString &name() const { return name_; }
  int32_t openCode() const { return openCode_; }
  bool isOpen() const { return openCode_ == 0; }
  int32_t handle() const { return handle_; }

  // True for 0; emits failed() for any other code.
  bool check(int32_t code);
  // A number of the device's catalogue (Mv_Get_Parameters), when the type
  // defines it as a number.
  std::optional<double> catalogueNumber(int32_t number) const;
  // A text of the device's catalogue, when the type defines it as a text.
  std::optional<QString> catalogueText(int32_t number) const;

  // The library's caption and text of a code, as one line.
  static QString message(int32_t code);

signals:
  void failed(int code);

private:
  struct Entry {
    double value = 0;
    QString text;
  };
  // The entry when the type defines it with this MV_INFO_FLAG_*.
  std::optional<Entry> catalogueEntry(int32_t number, int32_t flag) const;

  QString name_;
  int32_t handle_ = 0;
  int32_t openCode_ = 0;
};
