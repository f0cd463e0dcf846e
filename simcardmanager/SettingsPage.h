// The administration window's page of one device's settings: its input
// signal, recordings and digital wiring or its counters, the card's clock,
// speed and journal, and the fault and override rules. Each value is
// checked as it is typed, with the reason beside it, by the same checks as
// simcardadmin set; saving writes through the one configuration
// transaction only what the user changed, onto the file as it is then, so
// that what others changed meanwhile is kept.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>

#include <toml++/toml.h>

#include "CardLibrary.h"

class CapturePreview;

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class SettingsPage : public QWidget {
  Q_OBJECT

public:
  // `configOption`: the file to work on; empty for the file the library
  // reads.
  explicit SettingsPage(std::optional<std::string> configOption,
                        QWidget *parent = nullptr);

  // Reads the file again. Values the user has not changed show the file's;
  // a changed value that the file now holds differently is a conflict the
  // user settles (reload or keep), never overwritten unasked.
  // `discardChanges` drops the user's changes first.
  void reload(bool discardChanges = false);
  bool selectDevice(const QString &name);
  bool hasUnsavedChanges() const;
  bool hasConflict() const { return !conflicts_.isEmpty(); }

signals:
  // The file was written.
  void saved();

private:
  // One value of the file: its key as simcardadmin set names it ("card."
  // keys are the [card] table's), its control (a line or a list of
  // choices) and the text it had when read.
  struct Field {
    QString key;
    QWidget *control;
    QLabel *problem;
    QString loaded;
    QString onDisk; // as the last reading found it
  };
  // A table of rules ([[fault]] or [[override]]): its columns are keys.
  struct Rules {
    QString name;
    QStringList keys;
    QTableWidget *table;
    QList<QStringList> loaded;
    QList<QStringList> onDisk;
    QLabel *problem = nullptr;
  };

  void buildLayout();
  QGroupBox *inputGroup();
  QGroupBox *channelsGroup();
  QGroupBox *impairGroup();
  void addSignalFields(QFormLayout *form, const QString &prefix);
  QGroupBox *recordGroup();
  QGroupBox *digitalGroup();
  QGroupBox *counterGroup();
  QGroupBox *cardGroup();
  QGroupBox *rulesGroup(Rules &rules, const QString &title,
                        const QString &tableName, const QStringList &headers);
  enum class FileChoice { None, Open, Save };
  // A field whose placeholder shows the card's default of the key.
  QLineEdit *addLine(QFormLayout *form, const QString &label,
                     const QString &key);
  QLineEdit *addLine(QFormLayout *form, const QString &label,
                     const QString &key, const QString &fallback,
                     FileChoice choice = FileChoice::None);
  QComboBox *addChoice(QFormLayout *form, const QString &label,
                       const QString &key,
                       const QList<QPair<QString, QString>> &choices);
  QWidget *withFileButton(QLineEdit *edit, const QString &label,
                          FileChoice choice);
  void addField(QFormLayout *form, QLabel *label, QWidget *row,
                const QString &key, QWidget *control);

  void showDevices();
  void deviceChosen();
  void showDevice(toml::table &document, bool discardChanges);
  void showRules(Rules &rules, const toml::table &document,
                 bool discardChanges);
  void findConflicts();
  bool isVisibleField(const Field &field) const;
  bool isDirty(const Field &field) const;
  bool isDirty(const Rules &rules) const;
  QString problemOf(const Field &field) const;
  QString problemOf(const Rules &rules) const;
  void checkAll();
  // The previews of the capture files the input and the ports' wires name.
  void showPreviews(bool again);
  void save();
  void applyFields(toml::table &document, const std::string &configFile);
  void keepMine();
  void report(const QString &text, bool error);

  static QString fieldText(const QWidget *control);
  static void setFieldText(QWidget *control, const QString &text);
  static QList<QStringList> tableRows(const QTableWidget *table);

  std::optional<std::string> configOption_;
  CardLibrary library_;
  QString path_;
  QString device_;
  QString kind_;
  int ports_ = 0;
  QList<Field> fields_;
  Rules faults_;
  Rules overrides_;
  QStringList conflicts_;

  QComboBox *devices_ = nullptr;
  QLabel *deviceNote_ = nullptr;
  QGroupBox *input_ = nullptr;
  QGroupBox *channels_ = nullptr;
  QGroupBox *impair_ = nullptr;
  QGroupBox *record_ = nullptr;
  QGroupBox *digital_ = nullptr;
  QGroupBox *counters_ = nullptr;
  QList<QPair<QWidget *, QWidget *>> portRows_; // label, field
  QLineEdit *inputPath_ = nullptr;
  CapturePreview *inputPreview_ = nullptr;
  QList<CapturePreview *> portPreviews_;
  QLabel *conflict_ = nullptr;
  QPushButton *reloadFile_ = nullptr;
  QPushButton *keepMine_ = nullptr;
  QPushButton *save_ = nullptr;
  QPushButton *revert_ = nullptr;
  QLabel *status_ = nullptr;
  bool filling_ = false;
};
