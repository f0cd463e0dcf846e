// The administration window's page of device names: the registered
// devices and the device types, and the changes simcardadmin makes to
// them (add, remove, rename, change type), written the same way.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "CardLibrary.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class DevicesPage : public QWidget {
  Q_OBJECT

public:
  // `configOption`: the file to work on; empty for the file the library
  // reads.
  explicit DevicesPage(std::optional<std::string> configOption,
                       QWidget *parent = nullptr);

  // Reads the file again and shows what it registers.
  void reload();
  // Selects the device of this name; false when there is none.
  bool selectDevice(const QString &name);
  // The selected device's name; empty when none is selected.
  QString selectedDevice() const;

signals:
  // A change of the page's was written to the file.
  void changed();
  // The user selected this device (or the page, after a change of its).
  void deviceSelected(const QString &name);

private:
  void buildLayout();
  void showDevices();
  void showTypes();
  void checkNameAsTyped();
  void updateButtons();
  void selectionChanged();
  void addDevice();
  void removeDevice();
  void renameDevice();
  void changeType();
  // Runs one change in a transaction on the file, shows its outcome and
  // reloads; `done` is the message on success.
  template <class Change> void change(const QString &done, Change change);
  void report(const QString &text, bool error);

  std::optional<std::string> configOption_;
  CardLibrary library_;
  QString path_;
  std::string text_;

  QLabel *fileLabel_;
  QTableWidget *devices_;
  QTableWidget *types_;
  QLineEdit *name_;
  QLabel *nameProblem_;
  QComboBox *type_;
  QPushButton *add_;
  QPushButton *remove_;
  QPushButton *rename_;
  QPushButton *changeType_;
  QLabel *status_;
};
