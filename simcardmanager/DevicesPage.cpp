#include "DevicesPage.h"

#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "CommandError.h"
#include "ConfigFile.h"
#include "ConfigTransaction.h"
#include "DeviceRegistry.h"
#include "PageControls.h"
#include "WrappedLabel.h"

namespace {

QString qText(const std::string &text) { return QString::fromStdString(text); }

// `name`: the table's object name, which its group box shows as title;
// `spokenName`: its accessible name, which tells it from the group.
QTableWidget *makeTable(const QStringList &headers, const QString &name,
                        const QString &spokenName, QWidget *parent) {
  auto *table = new QTableWidget(0, int(headers.size()), parent);
  table->setHorizontalHeaderLabels(headers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  pagecontrols::stretchLastColumn(table);
  table->setAccessibleName(spokenName);
  table->setObjectName(name);
  return table;
}

void setRow(QTableWidget *table, int row, const QStringList &cells) {
  for (int column = 0; column < cells.size(); ++column) {
    auto *item = new QTableWidgetItem(cells[column]);
    item->setToolTip(cells[column]); // whole, where the column cuts it
    table->setItem(row, column, item);
  }
  // A screen reader reads the row by its name, not by its number.
  table->setVerticalHeaderItem(row, new QTableWidgetItem(cells[0]));
}

// The columns as wide as resizeColumnsToContents() makes them, without
// asking the delegate of every cell for its size (a text layout each,
// most of the page's start with thousands of devices): the widest text of
// a column is found by its advance, each text measured once, and only its
// cell is asked.
void fitColumnsToTexts(QTableWidget *table) {
  const QFontMetrics metrics(table->font());
  for (int column = 0; column < table->columnCount(); ++column) {
    QHash<QString, int> measured;
    int widestRow = -1;
    int widest = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
      const QString text = table->item(row, column)->text();
      auto at = measured.find(text);
      if (at == measured.end())
        at = measured.insert(text, metrics.horizontalAdvance(text));
      if (*at > widest) {
        widest = *at;
        widestRow = row;
      }
    }
    int width = table->horizontalHeader()->sectionSizeHint(column);
    if (widestRow >= 0) {
      const QModelIndex cell = table->model()->index(widestRow, column);
      width = std::max(width, table->sizeHintForIndex(cell).width() +
                                  (table->showGrid() ? 1 : 0));
    }
    table->setColumnWidth(column, width);
  }
}

} // namespace

DevicesPage::DevicesPage(std::optional<std::string> configOption,
                         QWidget *parent)
    : QWidget(parent), configOption_(std::move(configOption)) {
  // Has to come first, because reload() writes to the widgets made here.
  buildLayout();
  reload();
}

void DevicesPage::buildLayout() {
  fileLabel_ = new WrappedLabel(this);
  fileLabel_->setObjectName("fileLabel");

  devices_ = makeTable({"Název", "Typ", "Druh", "Konfigurace"},
                       "Zaregistrovaná zařízení",
                       "Tabulka zaregistrovaných zařízení", this);
  types_ = makeTable({"Typ", "Popis"}, "Typy zařízení", "Tabulka typů zařízení",
                     this);
  // A description wraps within the width its column has; its row grows.
  types_->setWordWrap(true);
  types_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  name_ = new QLineEdit(this);
  name_->setObjectName("name");
  name_->setAccessibleName("Název zařízení");
  nameProblem_ = new QLabel(this);
  nameProblem_->setObjectName("nameProblem");
  nameProblem_->setWordWrap(true);
  type_ = new QComboBox(this);
  type_->setObjectName("type");
  type_->setAccessibleName("Typ zařízení");
  add_ = pagecontrols::button("&Přidat", "add", this);
  remove_ = pagecontrols::button("&Odebrat", "remove", this);
  rename_ = pagecontrols::button("Př&ejmenovat", "rename", this);
  changeType_ = pagecontrols::button("Z&měnit typ", "changeType", this);
  status_ = pagecontrols::statusLabel("status", "Výsledek změny", this);

  auto *deviceBox = new QGroupBox("Zare&gistrovaná zařízení", this);
  auto *deviceLayout = new QVBoxLayout(deviceBox);
  deviceLayout->addWidget(devices_);
  auto *typeBox = new QGroupBox("T&ypy zařízení", this);
  auto *typeLayout = new QVBoxLayout(typeBox);
  typeLayout->addWidget(types_);

  auto *form = new QFormLayout;
  auto *nameLabel = new QLabel("&Název:", this);
  nameLabel->setBuddy(name_);
  auto *typeLabel = new QLabel("&Typ:", this);
  typeLabel->setBuddy(type_);
  form->addRow(nameLabel, name_);
  form->addRow(QString(), nameProblem_);
  form->addRow(typeLabel, type_);
  auto *buttons = new QHBoxLayout;
  for (QPushButton *button : {add_, remove_, rename_, changeType_})
    buttons->addWidget(button);
  buttons->addStretch();

  auto *tables = new QHBoxLayout;
  tables->addWidget(deviceBox, 3);
  tables->addWidget(typeBox, 2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(fileLabel_);
  layout->addLayout(tables, 1);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(status_);

  setTabOrder(devices_, name_);
  setTabOrder(name_, type_);
  setTabOrder(type_, add_);
  setTabOrder(add_, remove_);
  setTabOrder(remove_, rename_);
  setTabOrder(rename_, changeType_);
  setTabOrder(changeType_, types_);

  connect(name_, &QLineEdit::textChanged, this, &DevicesPage::checkNameAsTyped);
  connect(devices_, &QTableWidget::itemSelectionChanged, this,
          &DevicesPage::selectionChanged);
  connect(add_, &QPushButton::clicked, this, &DevicesPage::addDevice);
  connect(remove_, &QPushButton::clicked, this, &DevicesPage::removeDevice);
  connect(rename_, &QPushButton::clicked, this, &DevicesPage::renameDevice);
  connect(changeType_, &QPushButton::clicked, this, &DevicesPage::changeType);
}

void DevicesPage::reload() {
  // Taken before the tables are rebuilt, so that the same device can be selected again below if it
  // is still there.
  const QString selected = selectedDevice();
  try {
    const ConfigFile file = ConfigFile::locate(configOption_);
    path_ = qText(file.writePath());
    text_ = file.readText();
    fileLabel_->setText(
        file.path().empty()
            ? "Platí vestavěná konfigurace; změny se zapíší do " + path_ + "."
            : "Konfigurační soubor: " + path_);
    // A faulty configuration comes back as a text, not only as an exception. After a change, this
    // message replaces the one that change() has just shown; when the load succeeds, that one
    // stays.
    const std::string error = library_.load(text_, file.path());
    if (!error.empty())
      report("Konfigurace je chybná: " + qText(error), true);
  } catch (const std::exception &error) {
    report(QString::fromUtf8(error.what()), true);
  }
  // Runs after a failure too, with whatever library_ and text_ then hold: if locate() throws, that
  // is the content of the previous load.
  showDevices();
  showTypes();
  selectDevice(selected);
  updateButtons();
}

void DevicesPage::showDevices() {
  toml::table document;
  try {
    document = toml::parse(text_);
  } catch (const toml::parse_error &) {
  }
  const auto devices = library_.devices();
  const auto inFileNames = DeviceRegistry::namesInFile(document);
  devices_->setRowCount(int(devices.size()));
  for (int row = 0; row < int(devices.size()); ++row) {
    const auto &device = devices[size_t(row)];
    const bool inFile = inFileNames.count(device.name) > 0;
    setRow(devices_, row,
           {qText(device.name), qText(device.type),
            qText(DeviceRegistry::kindText(device.kind)),
            inFile ? "soubor" : "vestavěná"});
  }
  fitColumnsToTexts(devices_);
}

void DevicesPage::showTypes() {
  const QString current = type_->currentText();
  const auto types = library_.types();
  types_->setRowCount(int(types.size()));
  type_->clear();
  for (int row = 0; row < int(types.size()); ++row) {
    const auto &type = types[size_t(row)];
    setRow(types_, row, {qText(type.name), qText(type.description)});
    type_->addItem(qText(type.name));
  }
  pagecontrols::fitColumns(types_);
  if (!current.isEmpty())
    type_->setCurrentText(current);
}

bool DevicesPage::selectDevice(const QString &name) {
  for (int row = 0; row < devices_->rowCount(); ++row) {
    if (devices_->item(row, 0)->text() == name) {
      // A changed selection emits itemSelectionChanged, which brings the buttons up to date.
      devices_->selectRow(row);
      return true;
    }
  }
  return false;
}

QString DevicesPage::selectedDevice() const {
  const auto rows = devices_->selectionModel()->selectedRows();
  // Column 0 is where showDevices() puts the name. An empty string means that no row is selected,
  // and updateButtons() tests for it.
  return rows.isEmpty() ? QString()
                        : devices_->item(rows.first().row(), 0)->text();
}

void DevicesPage::checkNameAsTyped() {
  const std::string name = name_->text().toStdString();
  const bool valid = name.empty() || CardLibrary::isValidDeviceName(name);
  nameProblem_->setText(
      valid ? QString()
            : QString::fromStdString(DeviceRegistry::deviceNameRule()));
  pagecontrols::describeRefusal(name_, nameProblem_->text());
  updateButtons();
}

void DevicesPage::selectionChanged() {
  updateButtons();
  if (const QString name = selectedDevice(); !name.isEmpty())
    emit deviceSelected(name);
}

void DevicesPage::updateButtons() {
  // The problem label doubles as the result of the name check, so checkNameAsTyped() must set its
  // text before it calls this method.
  const bool named = !name_->text().isEmpty() && nameProblem_->text().isEmpty();
  const bool selected = !selectedDevice().isEmpty();
  // Adding and changing the type both need an entry in the type list. Renaming needs a selected
  // row for the old name and a valid field for the new one.
  add_->setEnabled(named && type_->count() > 0);
  remove_->setEnabled(selected);
  rename_->setEnabled(selected && named);
  changeType_->setEnabled(selected && type_->count() > 0);
}

void DevicesPage::report(const QString &text, bool error) {
  pagecontrols::report(status_, text, error);
}

template <class Change>
void DevicesPage::change(const QString &done, Change change) {
  try {
    ConfigTransaction transaction(library_, ConfigFile::locate(configOption_));
    DeviceRegistry registry(library_, transaction);
    change(registry);
    QString text = done;
    if (registry.written() == ConfigTransaction::Written::Rewritten)
      text += " Soubor byl zapsán znovu; komentáře a původní úprava textu "
              "se nezachovaly.";
    report(text, false);
  } catch (const std::exception &error) {
    report(QString::fromUtf8(error.what()), true);
  }
  reload();
  emit changed();
}

void DevicesPage::addDevice() {
  const std::string name = name_->text().toStdString();
  const std::string type = type_->currentText().toStdString();
  // The lambda can capture the locals by reference because change() calls it before returning; the
  // other slots count on the same.
  change("Zařízení „" + name_->text() + "“ (typ " + type_->currentText() +
             ") je zaregistrováno.",
         [&](DeviceRegistry &registry) { registry.add(name, type); });
  // The reload inside change() looks for the device selected earlier, so the new one is selected
  // afterwards. If no device has this name, the selection stays as it is.
  selectDevice(name_->text());
}

void DevicesPage::removeDevice() {
  // Copied before the change, because the message and the operation both need the name and the
  // reload rewrites the table it comes from.
  const QString name = selectedDevice();
  change("Zařízení „" + name + "“ je odebráno.", [&](DeviceRegistry &registry) {
    registry.remove(name.toStdString());
  });
}

void DevicesPage::renameDevice() {
  const QString name = selectedDevice();
  const QString newName = name_->text();
  change("Zařízení „" + name + "“ se nyní jmenuje „" + newName + "“.",
         [&](DeviceRegistry &registry) {
           registry.rename(name.toStdString(), newName.toStdString());
         });
  // After a successful rename the reload no longer finds the old name, so the row is selected here
  // by the new one.
  selectDevice(newName);
}

void DevicesPage::changeType() {
  const QString name = selectedDevice();
  const QString type = type_->currentText();
  change("Zařízení „" + name + "“ má nyní typ " + type + ".",
         [&](DeviceRegistry &registry) {
           registry.changeType(name.toStdString(), type.toStdString());
         });
  selectDevice(name);
}
