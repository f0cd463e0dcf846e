/*
 * Edits one device's settings, the card's own settings and two tables of rules in the
 * configuration file. Each field and table has three states to compare: what its control shows,
 * what was loaded into it, and what the file held at the last reading; the differences tell
 * unsaved edits and conflicts. reload() reads the file and fills the controls, an edit runs
 * checkAll(), which judges the values and sets what the user may do, and save() writes the edited
 * values and reloads. While reload() fills the controls, filling_ silences their change signals.
 */
#include "SettingsPage.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "AccessibleLabel.h"
#include "CapturePreview.h"
#include "CardSchema.h"
#include "CommandError.h"
#include "ConfigFile.h"
#include "ConfigTransaction.h"
#include "DeviceRegistry.h"
#include "DeviceSettings.h"
#include "PageControls.h"
#include "ValueText.h"

namespace {

QString qText(const std::string &text) { return QString::fromStdString(text); }

// The card's key of a field: "card.speed" as it is, a device's key
// ("input.amplitude") in its [[device]] table, a counter's rate an item of
// the list of rates.
MvSimKey schemaKey(const QString &key) {
  if (key.startsWith("counter_rate."))
    return CardSchema::key("device.counter_rates");
  return CardSchema::key(
      (key.startsWith("card.") ? key : "device." + key).toStdString());
}

// The node of `key` in the device's table (or, for "card." keys, in the
// [card] table); null when the file does not write it.
const toml::node *nodeAt(toml::table &document, const std::string &device,
                         const QString &key) {
  if (key.startsWith("card.")) {
    const toml::table *card = document["card"].as_table();
    // The cut drops the five characters of "card.", so "card.speed" asks the [card] table for
    // "speed". The other functions here that take a card key cut it the same way.
    return card ? card->get(key.mid(5).toStdString()) : nullptr;
  }
  const toml::table *table = DeviceRegistry::deviceTable(document, device);
  return table ? DeviceSettings::written(*table, key.toStdString()) : nullptr;
}

// A value as the window shows it: the text of a string, true or false, a
// number as simcardadmin writes it.
QString nodeText(const toml::node *node) {
  // A key the file does not write reads as empty text, just as an empty field does, so "not
  // written" and "left empty" compare as equal.
  if (!node)
    return {};
  if (const auto *text = node->as_string())
    return qText(text->get());
  if (const auto *flag = node->as_boolean())
    return flag->get() ? "true" : "false";
  if (const auto *whole = node->as_integer())
    return QString::number(whole->get());
  if (const auto *number = node->as_floating_point())
    return qText(valuetext::numberText(number->get()));
  return {};
}

// Whether `key` holds a file whose relative name the library takes from
// the configuration's folder.
bool isPathKey(const QString &key) {
  return schemaKey(key).form == MV_SIM_FORM_PATH;
}

// The card's default of a field, as its placeholder shows it.
QString fallbackOf(const QString &key) {
  if (key.startsWith("counter_rate.")) {
    const std::vector<double> rates =
        CardSchema::fallbackNumbers(CardSchema::key("device.counter_rates"));
    // "counter_rate." has 13 characters, so "counter_rate.2" takes item 2 of the default list.
    // at() throws for a missing item, so the schema's defaults must cover each counter that
    // counterGroup() makes a field for.
    return qText(valuetext::numberText(rates.at(key.mid(13).toUInt())));
  }
  return qText(schemaKey(key).fallback);
}

QString cardProblem(const QString &key, const QString &text) {
  // An emptied field is no error: assignCardValue() then takes the key out of the file and the
  // card's default applies.
  if (text.isEmpty())
    return {};
  return qText(CardSchema::problem(key.mid(5).toStdString(), schemaKey(key),
                                   text.toStdString()));
}

void assignCardValue(toml::table &card, const QString &key,
                     const QString &text) {
  const std::string name = key.mid(5).toStdString();
  // Erasing, rather than writing an empty string, is what returns the key to its default.
  if (text.isEmpty())
    card.erase(name);
  else
    CardSchema::assign(card, name, schemaKey(key), text.toStdString());
}

QLabel *problemLabel(QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setWordWrap(true);
  label->setStyleSheet("color: #b00020;");
  label->hide();
  return label;
}

// Rows read by a screen reader as the problems name them, not as numbers.
void nameRows(QTableWidget *table) {
  for (int row = 0; row < table->rowCount(); ++row)
    table->setVerticalHeaderItem(
        row, new QTableWidgetItem(QString("Řádek %1").arg(row + 1)));
}

// The out-values the card lets an override of `operation` replace ("*":
// those of every operation).
QStringList outValuesOf(const QString &operation) {
  // The buffer starts zeroed and the call's result is not looked at, so if nothing is written into
  // it the list comes out empty. The names are separated by spaces.
  char names[512] = {};
  mvSimOutValues(operation.toUtf8().constData(), names, sizeof names);
  return QString(names).split(' ', Qt::SkipEmptyParts);
}

// The problem of one cell of a rule of the table `rules` ("fault",
// "override"), judged by the card's schema; empty when there is none.
QString cellProblem(const QString &rules, const QString &key,
                    const QStringList &keys, const QStringList &row,
                    const QString &text) {
  const MvSimKey schema = CardSchema::key((rules + "." + key).toStdString());
  // An empty cell is a problem only for a required key; an optional one is simply left out of the
  // rule when ruleArray() writes it.
  if (text.isEmpty())
    return schema.required ? key + ": chybí" : QString();
  const QString problem =
      qText(CardSchema::problem(key.toStdString(), schema, text.toStdString()));
  // The schema judges the cell alone. Only an out-value that passed needs the second look below,
  // because whether it fits depends on another cell of the same row.
  if (!problem.isEmpty() || schema.form != MV_SIM_FORM_OUT_VALUE)
    return problem;
  // An out-value is one the rule's own operation has.
  const QString operation = row.value(int(keys.indexOf("operation")));
  // With "*" or no operation there is no single operation to compare with, so the schema's verdict
  // stands. A missing operation is judged in its own column.
  if (operation == "*" || operation.isEmpty() ||
      outValuesOf(operation).contains(text))
    return {};
  // The message lists what the operation does offer, so the user can correct the cell without
  // looking it up.
  const QStringList outs = outValuesOf(operation);
  return "out: " + operation + " nemá výstupní hodnotu „" + text + "“ (" +
         (outs.isEmpty() ? QString("nemá žádnou") : "má: " + outs.join(", ")) +
         ")";
}

} // namespace

SettingsPage::SettingsPage(std::optional<std::string> configOption,
                           QWidget *parent)
    : QWidget(parent), configOption_(std::move(configOption)) {
  // The names double as the file's array names, the prefix of the schema keys ("fault.code") and
  // the start of the object names. The order of the keys is the order of the table's columns, so
  // it must match the headers given in buildLayout().
  faults_ = {"fault", {"operation", "call", "code"}, nullptr, {}, {}, nullptr};
  overrides_ = {"override", {"operation", "call", "out", "value"},
                nullptr,    {},
                {},         nullptr};
  // The order matters: rulesGroup() needs the names and keys set above, and reload() writes into
  // controls that buildLayout() makes. The first load passes true because there are no edits to
  // keep yet.
  buildLayout();
  reload(true);
}

void SettingsPage::buildLayout() {
  devices_ = new QComboBox(this);
  devices_->setObjectName("settingsDevice");
  devices_->setAccessibleName("Nastavované zařízení");
  auto *deviceLabel = new QLabel("Zaříz&ení:", this);
  deviceLabel->setBuddy(devices_);
  deviceNote_ = new QLabel(this);
  deviceNote_->setWordWrap(true);
  auto *top = new QHBoxLayout;
  top->addWidget(deviceLabel);
  top->addWidget(devices_, 1);
  top->addWidget(deviceNote_, 2);

  // These groups are kept as members because showDevice() hides the ones that do not fit the
  // chosen device. The rules and the card's group are shown for any device and need no member.
  input_ = inputGroup();
  channels_ = channelsGroup();
  impair_ = impairGroup();
  record_ = recordGroup();
  digital_ = digitalGroup();
  counters_ = counterGroup();
  QGroupBox *faults =
      rulesGroup(faults_, "&Poruchy volání", "Tabulka poruch volání",
                 {"Operace", "Volání", "Kód"});
  QGroupBox *overrides =
      rulesGroup(overrides_, "Přepsané výstupní &hodnoty",
                 "Tabulka přepsaných výstupních hodnot",
                 {"Operace", "Volání", "Výstupní hodnota", "Hodnota"});

  conflict_ = new QLabel(this);
  conflict_->setObjectName("conflict");
  conflict_->setWordWrap(true);
  conflict_->setStyleSheet("color: #b00020;");
  reloadFile_ = pagecontrols::button("&Načíst ze souboru", "reloadFile", this);
  keepMine_ = pagecontrols::button("Pone&chat moje změny", "keepMine", this);
  save_ = pagecontrols::button("&Uložit nastavení", "save", this);
  revert_ = pagecontrols::button("Zah&odit změny", "revert", this);
  status_ =
      pagecontrols::statusLabel("settingsStatus", "Výsledek uložení", this);

  auto *conflictRow = new QHBoxLayout;
  conflictRow->addWidget(conflict_, 1);
  conflictRow->addWidget(reloadFile_);
  conflictRow->addWidget(keepMine_);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(save_);
  buttons->addWidget(revert_);
  buttons->addWidget(status_, 1); // the answer beside what was asked

  auto *columns = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(input_);
  left->addWidget(channels_);
  left->addWidget(impair_);
  left->addWidget(record_);
  left->addWidget(counters_);
  left->addStretch();
  auto *right = new QVBoxLayout;
  right->addWidget(digital_);
  right->addWidget(cardGroup());
  right->addStretch();
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  // Only the values scroll: the device, the actions and their answer stay
  // in view on any screen.
  auto *values = new QWidget(this);
  auto *valuesLayout = new QVBoxLayout(values);
  valuesLayout->setContentsMargins(0, 0, 0, 0);
  valuesLayout->addLayout(columns);
  valuesLayout->addWidget(faults);
  valuesLayout->addWidget(overrides);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pagecontrols::scrolled(values), 1);
  layout->addLayout(conflictRow);
  layout->addLayout(buttons);

  // Connected before the list is first filled; deviceChosen() ignores the index changes that
  // filling causes because reload() has set filling_ by then.
  connect(devices_, &QComboBox::currentIndexChanged, this,
          &SettingsPage::deviceChosen);
  // Taking the file's version drops the edits on the whole page, not just those in conflict.
  connect(reloadFile_, &QPushButton::clicked, this, [this] { reload(true); });
  connect(keepMine_, &QPushButton::clicked, this, &SettingsPage::keepMine);
  connect(save_, &QPushButton::clicked, this, &SettingsPage::save);
  connect(revert_, &QPushButton::clicked, this, [this] {
    reload(true);
    report("Změny jsou zahozeny.", false);
  });
}

QGroupBox *SettingsPage::inputGroup() {
  auto *group = new QGroupBox("Vstupní si&gnál", this);
  auto *form = new QFormLayout(group);
  auto *note = new QLabel(
      "Vstupy zapojené zpět na výstup (výchozí: 0 a 1 na výstupy 0 a 1) "
      "čtou výstup, dokud hraje; jinak měří tento signál, pokud nemají "
      "vlastní.",
      group);
  note->setWordWrap(true);
  form->addRow(note);
  addSignalFields(form, "input.");
  addLine(form, "Semínko šumu:", "input.seed");
  // Kept apart from fields_ because showPreviews() reads the path directly to show the file's
  // contents.
  inputPath_ =
      addLine(form, "Soubor záznamu:", "input.path", "", FileChoice::Open);
  inputPreview_ = new CapturePreview(CapturePreview::Use::Analog,
                                     "Obsah souboru záznamu", group);
  inputPreview_->setObjectName("input.path.preview");
  form->addRow(QString(), inputPreview_);
  addChoice(form, "Přehrávat dokola:", "input.loop",
            {{"", "výchozí (ne)"}, {"false", "ne"}, {"true", "ano"}});
  addLine(form, "Kanály souboru:", "input.channels", "po pořadě");
  return group;
}

// The fields of one signal: the device's (prefix "input.") or one input
// channel's own ("input.N.").
void SettingsPage::addSignalFields(QFormLayout *form, const QString &prefix) {
  // The prefix decides which of two forms this builds. For "input." the labels stand alone and the
  // placeholders show the card's defaults; for "input.3." section() yields "3", the labels read
  // like "Druh vstupu 3:", and the placeholders say that the device's value is inherited.
  const bool device = prefix == "input.";
  // A channel's labels name it: a screen reader tells them apart.
  const QString of =
      device ? QString() : " vstupu " + prefix.section('.', 1, 1);
  const QString inherited = "jako celé zařízení";
  // The first choice carries an empty value, which stands for a key the file does not write;
  // picking it is how the user gives up a value set before.
  addChoice(form, "Druh" + of + ":", prefix + "kind",
            {{"", device ? "výchozí (sinusovka)" : inherited},
             {"sine", "sinusovka"},
             {"square", "obdélník"},
             {"triangle", "trojúhelník"},
             {"sawtooth", "pila"},
             {"constant", "stálá hodnota"},
             {"noise", "šum"},
             {"file", "záznam ze souboru"}});
  const auto line = [&](const QString &label, const QString &unit,
                        const QString &key) {
    if (device)
      addLine(form, label + unit + ":", prefix + key);
    else
      addLine(form, label + of + unit + ":", prefix + key, inherited);
  };
  line("Amplituda", " [kód]", "amplitude");
  line("Střední hodnota", " [kód]", "offset");
  line("Kmitočet", " [Hz]", "frequency");
  line("Fáze", " [°]", "phase");
  if (device)
    return; // the device's file, its preview and its channels follow
  addLine(form, "Soubor záznamu" + of + ":", prefix + "path", inherited,
          FileChoice::Open);
  addLine(form, "Kanál souboru" + of + ":", prefix + "channels", inherited);
}

// Each input channel's own signal, one channel shown at a time.
QGroupBox *SettingsPage::channelsGroup() {
  auto *group = new QGroupBox("&Jednotlivé vstupy", this);
  auto *layout = new QVBoxLayout(group);
  auto *note = new QLabel("Vlastní signál vstupu; co nevyplníte, platí ze "
                          "signálu celého zařízení.",
                          group);
  note->setWordWrap(true);
  auto *chooser = new QComboBox(group);
  chooser->setObjectName("inputChannel");
  chooser->setAccessibleName("Nastavovaný vstup");
  auto *pages = new QStackedWidget(group);
  // The schema's max is the highest channel number, hence the + 1: a max of 15 would give 16
  // pages. The pages are made once, for the schema's range and not for the chosen device.
  const int channels = int(schemaKey("input.0").max) + 1;
  // One item and one page are added per turn, so item N of the chooser and page N of the stack
  // belong together; the connection below passes the index on unchanged and relies on that. Fields
  // on pages not in front are still loaded, judged and saved.
  for (int channel = 0; channel < channels; ++channel) {
    chooser->addItem(QString("Vstup %1").arg(channel));
    auto *page = new QWidget(pages);
    addSignalFields(new QFormLayout(page), QString("input.%1.").arg(channel));
    pages->addWidget(page);
  }
  auto *label = new QLabel("V&stup:", group);
  label->setBuddy(chooser);
  auto *row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(chooser, 1);
  layout->addWidget(note);
  layout->addLayout(row);
  layout->addWidget(pages);
  connect(chooser, &QComboBox::currentIndexChanged, pages,
          &QStackedWidget::setCurrentIndex);
  return group;
}

// The loopback wiring and the input's impairments, each off by default.
QGroupBox *SettingsPage::impairGroup() {
  auto *group = new QGroupBox("Nedokon&alosti a zapojení vstupu", this);
  auto *form = new QFormLayout(group);
  addLine(form, "Vstupy čtou výstupy:", "loopback");
  // The placeholder is given here as a word, in place of the schema's number, to say that the
  // impairment is off unless set.
  addLine(form, "Šum, efektivní hodnota [kód]:", "impair.noise_rms", "vypnuto");
  addLine(form, "Drift střední hodnoty [kód/s]:", "impair.drift", "vypnuto");
  addLine(form, "Chyba zesílení [podíl]:", "impair.gain_error", "vypnuto");
  addLine(form, "Zpoždění zapojení [vzorky]:", "impair.loop_delay", "vypnuto");
  addLine(form, "Útlum zapojení [dB]:", "impair.loop_attenuation", "vypnuto");
  addLine(form, "Odchylka hodin vstupu [ppm]:", "impair.clock_ppm", "vypnuto");
  return group;
}

QGroupBox *SettingsPage::recordGroup() {
  auto *group = new QGroupBox("Zázna&m do souboru", this);
  auto *form = new QFormLayout(group);
  auto *note = new QLabel("Formát dává přípona: .sr (relace sigrok), .csv, "
                          "jinak WAV; digitální porty do .vcd.",
                          group);
  note->setWordWrap(true);
  form->addRow(note);
  addLine(form, "Výstup:", "record.output", "nezaznamenává se",
          FileChoice::Save);
  addLine(form, "Vstup:", "record.input", "nezaznamenává se", FileChoice::Save);
  addLine(form, "Digitální porty:", "record.dio", "nezaznamenává se",
          FileChoice::Save);
  return group;
}

QGroupBox *SettingsPage::digitalGroup() {
  auto *group = new QGroupBox("&Digitální porty: co čtou vstupy", this);
  auto *form = new QFormLayout(group);
  auto *note = new QLabel("„port N“, „constant V“, „count R“ (kroků za "
                          "sekundu) nebo „file SOUBOR“ (záznam .vcd, .sr nebo "
                          ".csv); prázdné: výchozí zapojení v párech.",
                          group);
  note->setWordWrap(true);
  form->addRow(note);
  // Rows are made for the largest port count the schema allows, since the controls are built
  // before a device is known. showDevice() then shows as many as the device has.
  const int ports = int(CardSchema::key("device.dio.N").max) + 1;
  for (int port = 0; port < ports; ++port) {
    // No default is given, because what an unwired port reads depends on how many ports the device
    // has; showDevice() sets that placeholder.
    QLineEdit *edit = addLine(form, QString("Port %1:").arg(port),
                              QString("dio.%1").arg(port), "");
    // labelForField() finds the label because the edit itself is the form's field here. With a
    // file button the field would be the surrounding row, and the lookup by the edit would find
    // nothing.
    portRows_.append({form->labelForField(edit), edit});
    auto *preview =
        new CapturePreview(CapturePreview::Use::Logic,
                           QString("Obsah souboru portu %1").arg(port), group);
    preview->setObjectName(QString("dio.%1.preview").arg(port));
    form->addRow(QString(), preview);
    portPreviews_.append(preview);
  }
  return group;
}

QGroupBox *SettingsPage::counterGroup() {
  auto *group = new QGroupBox("Čí&tače", this);
  auto *form = new QFormLayout(group);
  addLine(form, "Perioda hradla [ms]:", "gate_period_ms");
  addLine(form, "Fronta přerušení:", "irq_queue");
  // The schema's limit on the list gives the number of fields; each is handled as a key of its
  // own, "counter_rate.0" and so on, though the file keeps one list.
  const int counters = CardSchema::key("device.counter_rates").maxItems;
  for (int counter = 0; counter < counters; ++counter)
    addLine(form, QString("Čítač %1 [pulzů/s]:").arg(counter),
            QString("counter_rate.%1").arg(counter));
  return group;
}

QGroupBox *SettingsPage::cardGroup() {
  auto *group = new QGroupBox("&Karta (všechna zařízení)", this);
  auto *form = new QFormLayout(group);
  addChoice(form, "Hodiny:", "card.clock",
            {{"", "výchozí (skutečný čas)"},
             {"real", "skutečný čas"},
             {"virtual", "virtuální (čas běží jen v testech)"}});
  addLine(form, "Rychlost:", "card.speed");
  addLine(form, "Záznam volání:", "card.journal", "nezapisuje se",
          FileChoice::Save);
  return group;
}

QGroupBox *SettingsPage::rulesGroup(Rules &rules, const QString &title,
                                    const QString &tableName,
                                    const QStringList &headers) {
  auto *group = new QGroupBox(title, this);
  // The group's title goes into the buttons' accessible names, since both tables have buttons with
  // the same text.
  const QString name = QString(title).remove('&');
  rules.table = new QTableWidget(0, int(headers.size()), group);
  rules.table->setObjectName(rules.name + "Rules");
  rules.table->setAccessibleName(tableName);
  rules.table->setHorizontalHeaderLabels(headers);
  pagecontrols::stretchLastColumn(rules.table);
  rules.table->setMinimumHeight(120);
  rules.problem = problemLabel(group);
  rules.problem->setObjectName(rules.name + "Problem");
  auto *add = pagecontrols::button("Přidat řádek", rules.name + "Add", group);
  add->setAccessibleName(name + ": přidat řádek");
  auto *remove =
      pagecontrols::button("Odebrat řádek", rules.name + "Remove", group);
  remove->setAccessibleName(name + ": odebrat řádek");
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(group);
  layout->addWidget(rules.table);
  layout->addWidget(rules.problem);
  layout->addLayout(buttons);
  QTableWidget *table = rules.table;
  // The new row gets an item in each cell and is made current. It counts as an unsaved change at
  // once, and if a required cell is empty, checkAll() reports it and saving waits until it is
  // filled or the row is removed.
  connect(add, &QPushButton::clicked, this, [this, table] {
    table->insertRow(table->rowCount());
    for (int column = 0; column < table->columnCount(); ++column)
      table->setItem(table->rowCount() - 1, column, new QTableWidgetItem);
    table->setCurrentCell(table->rowCount() - 1, 0);
    nameRows(table);
    checkAll();
  });
  connect(remove, &QPushButton::clicked, this, [this, table] {
    // currentRow() is -1 when no cell is current, for example in an empty table; then nothing is
    // removed. The rows are numbered again because those below have moved up.
    if (table->currentRow() >= 0)
      table->removeRow(table->currentRow());
    nameRows(table);
    checkAll();
  });
  connect(table, &QTableWidget::itemChanged, this, [this] {
    if (!filling_)
      checkAll();
  });
  return group;
}

QLineEdit *SettingsPage::addLine(QFormLayout *form, const QString &label,
                                 const QString &key) {
  // Without a text of its own, the placeholder shows the schema's default for the key.
  return addLine(form, label, key, fallbackOf(key));
}

QLineEdit *SettingsPage::addLine(QFormLayout *form, const QString &label,
                                 const QString &key, const QString &fallback,
                                 FileChoice choice) {
  auto *edit = new QLineEdit(this);
  if (!fallback.isEmpty())
    edit->setPlaceholderText("výchozí: " + fallback);
  // The form's row is either the edit itself or a container that holds it with its button.
  // addField() gets both, as the label, name and value belong to the edit and the layout to the
  // row.
  QWidget *row = choice == FileChoice::None
                     ? static_cast<QWidget *>(edit)
                     : withFileButton(edit, label, choice);
  addField(form, new QLabel(label, this), row, key, edit);
  // Typing is judged at each change of the text, so the messages and the save button follow the
  // user without waiting for the field to be left.
  connect(edit, &QLineEdit::textChanged, this, [this] {
    if (!filling_)
      checkAll();
  });
  return edit;
}

QComboBox *
SettingsPage::addChoice(QFormLayout *form, const QString &label,
                        const QString &key,
                        const QList<QPair<QString, QString>> &choices) {
  auto *combo = new QComboBox(this);
  for (const auto &[value, text] : choices)
    combo->addItem(text, value);
  addField(form, new QLabel(label, this), combo, key, combo);
  // Connected after the items are in: adding the first one moves the index from -1 to 0, and
  // checkAll() would then run before the buttons and labels it sets are built.
  connect(combo, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_)
      checkAll();
  });
  return combo;
}

QWidget *SettingsPage::withFileButton(QLineEdit *edit, const QString &label,
                                      FileChoice choice) {
  auto *row = new QWidget(this);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // The edit was made as a child of the page; it moves into the row so that the two are shown and
  // hidden together.
  edit->setParent(row);
  auto *button = new QPushButton("Vybrat…", row);
  button->setAccessibleName("Vybrat soubor: " + QString(label).remove(':'));
  layout->addWidget(edit, 1);
  layout->addWidget(button);
  connect(button, &QPushButton::clicked, this, [this, edit, label, choice] {
    // path_ is read at the click and not when the button is made, because it is set by reload(),
    // after the layout is built.
    const QString folder = QFileInfo(path_).path();
    const QString title = QString(label).remove(':');
    // The save dialog does not ask about overwriting, as choosing a name here writes nothing to
    // that file; it just fills in the field.
    const QString chosen =
        choice == FileChoice::Open
            ? QFileDialog::getOpenFileName(this, title, folder,
                                           "Záznamy signálu (*.wav *.txt *.sr "
                                           "*.csv);;Všechny soubory (*)")
            : QFileDialog::getSaveFileName(this, title, folder, {}, nullptr,
                                           QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog returns an empty name, and the field keeps what it had. A chosen one goes
    // through setText() and so is checked like typed text.
    if (!chosen.isEmpty())
      edit->setText(chosen);
  });
  return row;
}

void SettingsPage::addField(QFormLayout *form, QLabel *label, QWidget *row,
                            const QString &key, QWidget *control) {
  label->setBuddy(control);
  control->setObjectName(key);
  // The key in the name ties the control to the file, as in "Rychlost (card.speed)", and keeps
  // apart fields whose labels would sound alike.
  const QString name = label->text().remove(':') + " (" + key + ")";
  control->setAccessibleName(name);
  // A field in a row with its button: Qt relates a label only among the
  // field's own siblings.
  if (row != control)
    platform::relateLabel(control, name);
  // What the card says of the key, for the "What's This?" help.
  const MvSimKey schema = schemaKey(key);
  control->setWhatsThis(QString::fromUtf8(schema.help) + " " +
                        QString::fromUtf8(schema.ruleCzech) + ".");
  // The message gets a row of its own under the field, hidden until checkAll() finds a problem.
  QLabel *problem = problemLabel(this);
  problem->setObjectName(key + ".problem");
  form->addRow(label, row);
  form->addRow(QString(), problem);
  // From here on the field takes part in loading, checking and saving, so a control made without
  // addField() would be ignored by them. Its loaded and on-disk texts start empty, and reload()
  // sets them.
  fields_.append({key, control, problem, {}, {}});
}

QString SettingsPage::fieldText(const QWidget *control) {
  // Trimming means that blanks typed around a value neither count as a change nor reach the file.
  if (const auto *edit = qobject_cast<const QLineEdit *>(control))
    return edit->text().trimmed();
  // The value is the item's data, such as "sine", and not the Czech caption. The cast relies on
  // fields being line edits or combo boxes, which is what addLine() and addChoice() make.
  return static_cast<const QComboBox *>(control)->currentData().toString();
}

void SettingsPage::setFieldText(QWidget *control, const QString &text) {
  if (auto *edit = qobject_cast<QLineEdit *>(control)) {
    edit->setText(text);
    return;
  }
  auto *combo = static_cast<QComboBox *>(control);
  // Without this, a value outside the offered choices would select nothing and read back as empty,
  // which would look like an edit of the user's.
  if (combo->findData(text) < 0)
    combo->addItem(text, text); // a value the file holds, shown as it is
  combo->setCurrentIndex(combo->findData(text));
}

QList<QStringList> SettingsPage::tableRows(const QTableWidget *table) {
  QList<QStringList> rows;
  for (int row = 0; row < table->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
      const QTableWidgetItem *item = table->item(row, column);
      // A cell without an item reads as empty text, so each row has as many entries as the table
      // has columns and can be compared with the rows from the file.
      cells << (item ? item->text().trimmed() : QString());
    }
    rows << cells;
  }
  return rows;
}

// Reads the file again and shows it. With discardChanges false, fields and tables that the user
// has edited keep their contents and the rest follow the file; with true, everything takes the
// file's values.
void SettingsPage::reload(bool discardChanges) {
  toml::table document;
  try {
    const ConfigFile file = ConfigFile::locate(configOption_);
    // Set before the file is read, so the dialogs and previews know the configuration's folder
    // even if reading or parsing then fails.
    path_ = qText(file.writePath());
    const std::string text = file.readText();
    const std::string error = library_.load(text, file.path());
    // An error from the library is shown but does not stop the reload: as long as the text parses,
    // its values still appear and can be corrected here.
    if (!error.empty())
      report("Konfigurace je chybná: " + qText(error), true);
    document = ConfigFile::parse(text, file.writePath());
  } catch (const std::exception &error) {
    // Leaving here, before filling_ is set, keeps the controls and the user's edits as they were;
    // a file caught in an unreadable state costs no work.
    report(QString::fromUtf8(error.what()), true);
    return;
  }
  // Filling the controls fires their change signals. Until this is cleared, neither checkAll() nor
  // deviceChosen() acts on them, so no check sees a half-filled page.
  filling_ = true;
  showDevices();
  // showDevices() has picked device_ again if the file still has it, otherwise the first in the
  // list. If "A" is gone and "B" comes first, the edits were meant for "A" and must not land in
  // "B", so they are dropped. On the first load device_ is empty and nothing is reported.
  if (devices_->currentData().toString() != device_) {
    // This must be asked while kind_ and ports_ still describe the old device, because they decide
    // which fields count as edited.
    if (!device_.isEmpty() && hasUnsavedChanges())
      report("Zařízení „" + device_ +
                 "“ už v souboru není; jeho neuložené změny jsou zahozeny.",
             true);
    discardChanges = true;
    device_ = devices_->currentData().toString();
  }
  const auto device = library_.device(device_.toStdString());
  // Set before showDevice(), which asks isDirty() and shows or hides groups by these two. With no
  // device in the file, the port count is 0 and the digital group is hidden.
  kind_ = qText(device.kind);
  ports_ = device.name.empty() ? 0 : library_.digitalPorts(device.type);
  showDevice(document, discardChanges);
  showRules(faults_, document, discardChanges);
  showRules(overrides_, document, discardChanges);
  filling_ = false;
  // Runs after all on-disk texts are fresh and before checkAll(), which shows the conflicts and
  // blocks saving by them.
  findConflicts();
  checkAll();
  showPreviews(true);
}

void SettingsPage::showDevices() {
  const QString current = device_;
  devices_->clear();
  for (const auto &device : library_.devices())
    devices_->addItem(qText(device.name + " (" + device.type + ")"),
                      qText(device.name));
  // Falls back to the first device when the former one is missing. In an empty list index 0
  // selects nothing and the current data reads as empty text.
  const int index = devices_->findData(current);
  devices_->setCurrentIndex(index >= 0 ? index : 0);
}

bool SettingsPage::selectDevice(const QString &name) {
  // Refused for an unknown name and also while there are unsaved edits, since changing the device
  // would drop them. Otherwise setting the index leads to deviceChosen(), which does the loading;
  // if the device is already shown, the index does not change and nothing is reloaded.
  const int index = devices_->findData(name);
  if (index < 0 || hasUnsavedChanges())
    return false;
  devices_->setCurrentIndex(index);
  return true;
}

void SettingsPage::deviceChosen() {
  // Ignores the index changes made by showDevices() and a choice that leaves the device the same.
  if (filling_ || devices_->currentData().toString() == device_)
    return;
  device_ = devices_->currentData().toString();
  // The edits may be discarded here because the list is disabled while there are some, and
  // selectDevice() refuses then too.
  reload(true);
}

void SettingsPage::showDevice(toml::table &document, bool discardChanges) {
  const std::string device = device_.toStdString();
  for (Field &field : fields_) {
    // The file's text is noted even for an edited field, whose loaded text stays as it was. Take a
    // field loaded as 100 and edited to 200: if the file still says 100 the edit just stays, and
    // if it now says 300, on-disk and loaded differ and findConflicts() reports it.
    field.onDisk = nodeText(nodeAt(document, device, field.key));
    if (discardChanges || !isDirty(field)) {
      setFieldText(field.control, field.onDisk);
      field.loaded = field.onDisk;
    }
  }
  for (int port = 0; port < portRows_.size(); ++port) {
    // Flipping the lowest bit pairs the ports 0 with 1, 2 with 3 and so on. On a device with three
    // ports, port 2 would pair with 3, which it lacks, so its placeholder says "constant 0"
    // instead.
    const int partner = port ^ 1;
    auto *edit = static_cast<QLineEdit *>(portRows_[port].second);
    edit->setPlaceholderText("výchozí: " +
                             (partner < ports_ ? QString("port %1").arg(partner)
                                               : QString("constant 0")));
  }
  // These conditions must agree with isVisibleField(): a group shown here but not counted there
  // would take edits that are never saved.
  const bool multifunction = kind_ == "multifunction";
  input_->setVisible(multifunction);
  channels_->setVisible(multifunction);
  impair_->setVisible(multifunction);
  record_->setVisible(multifunction);
  counters_->setVisible(kind_ == "counter");
  digital_->setVisible(ports_ > 0);
  for (int port = 0; port < portRows_.size(); ++port) {
    portRows_[port].first->setVisible(port < ports_);
    portRows_[port].second->setVisible(port < ports_);
  }
}

void SettingsPage::showRules(Rules &rules, const toml::table &document,
                             bool discardChanges) {
  // Read anew even when the user's table is kept, because findConflicts() compares it with what
  // was loaded.
  rules.onDisk.clear();
  if (const toml::array *array =
          document[rules.name.toStdString()].as_array()) {
    for (const toml::node &node : *array) {
      const toml::table *rule = node.as_table();
      // A row has one cell per known key, empty where the rule lacks it. An entry that is not a
      // table gives a row of empty cells, so row numbers still match the file's entries.
      QStringList cells;
      for (const QString &key : rules.keys)
        cells << nodeText(rule ? rule->get(key.toStdString()) : nullptr);
      rules.onDisk << cells;
    }
  }
  // A table is kept or replaced as a whole: one edited cell keeps the user's version of each row,
  // and any change to that array in the file is then a conflict.
  if (!discardChanges && isDirty(rules))
    return;
  rules.loaded = rules.onDisk;
  rules.table->setRowCount(int(rules.onDisk.size()));
  for (int row = 0; row < rules.onDisk.size(); ++row) {
    for (int column = 0; column < rules.keys.size(); ++column)
      rules.table->setItem(row, column,
                           new QTableWidgetItem(rules.onDisk[row][column]));
  }
  nameRows(rules.table);
  pagecontrols::fitColumns(rules.table);
}

// A change of the user's that the file, read again, now holds otherwise.
void SettingsPage::findConflicts() {
  conflicts_.clear();
  for (const Field &field : fields_) {
    // An edit alone is no conflict, and neither is a change in the file to a field the user left
    // alone; it takes both on the same key.
    if (isDirty(field) && field.onDisk != field.loaded)
      conflicts_ << field.key;
  }
  for (const Rules *rules : {&faults_, &overrides_}) {
    if (isDirty(*rules) && rules->onDisk != rules->loaded)
      conflicts_ << rules->name;
  }
}

void SettingsPage::keepMine() {
  // Moves the starting point of each conflicting edit to the file's present value. With 100
  // loaded, 200 typed and 300 in the file, loaded becomes 300; 200 still differs, so it stays an
  // edit, and saving replaces the 300. Had the user typed 300 as well, the field would now count
  // as unchanged.
  for (Field &field : fields_) {
    if (conflicts_.contains(field.key))
      field.loaded = field.onDisk;
  }
  for (Rules *rules : {&faults_, &overrides_}) {
    if (conflicts_.contains(rules->name))
      rules->loaded = rules->onDisk;
  }
  conflicts_.clear();
  checkAll();
}

// Tells which keys apply to the chosen device, by kind and port count; the card's keys apply to
// any. It goes by the key and not by the widget, so a page behind another tab changes nothing.
bool SettingsPage::isVisibleField(const Field &field) const {
  const QString &key = field.key;
  if (key.startsWith("card."))
    return true;
  if (key.startsWith("dio."))
    return key.mid(4).toInt() < ports_;
  if (key.startsWith("input.") || key.startsWith("record.") ||
      key.startsWith("impair.") || key == "loopback")
    return kind_ == "multifunction";
  // What is left are the counter's keys: the gate period, the interrupt queue and the rates. A new
  // key of another kind needs a branch above, or it would count as a counter's.
  return kind_ == "counter";
}

bool SettingsPage::isDirty(const Field &field) const {
  // A field that does not apply is not an edit whatever its control holds, so it is neither judged
  // nor saved, and reload() overwrites it.
  return isVisibleField(field) && fieldText(field.control) != field.loaded;
}

bool SettingsPage::isDirty(const Rules &rules) const {
  // Compares rows in order, so moving, adding or removing a rule is a change just as a new cell
  // text is.
  return tableRows(rules.table) != rules.loaded;
}

bool SettingsPage::hasUnsavedChanges() const {
  for (const Field &field : fields_) {
    if (isDirty(field))
      return true;
  }
  return isDirty(faults_) || isDirty(overrides_);
}

QString SettingsPage::problemOf(const Field &field) const {
  const QString text = fieldText(field.control);
  if (!isDirty(field))
    return {}; // what the file holds; the library has judged it
  if (field.key.startsWith("card."))
    return cardProblem(field.key, text);
  // This is the same "key=value" text that applyFields() parses when saving, so a value is judged
  // here by the parser that will take it. The parser's own message becomes the one under the
  // field.
  try {
    DeviceSettings::parse((field.key + "=" + text).toStdString());
  } catch (const CommandError &error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

QString SettingsPage::problemOf(const Rules &rules) const {
  // Unlike a field, a table is judged even when unedited, so a faulty row from the file also holds
  // back saving until it is corrected. The first problem found, row by row, is the one shown,
  // numbered from 1 like the row headers.
  const QList<QStringList> rows = tableRows(rules.table);
  for (int row = 0; row < rows.size(); ++row) {
    for (int column = 0; column < rules.keys.size(); ++column) {
      const QString problem =
          cellProblem(rules.name, rules.keys[column], rules.keys, rows[row],
                      rows[row][column]);
      if (!problem.isEmpty())
        return QString("Řádek %1, %2.").arg(row + 1).arg(problem);
    }
  }
  return {};
}

// A file the input plays, or a port's "file NAME" wire, as the card reads
// it: relative names from the configuration file's folder.
void SettingsPage::showPreviews(bool again) {
  const QString folder = QFileInfo(path_).path();
  // An empty name is passed for a device that plays no input file, so that the preview does not
  // keep the file of the device shown before.
  inputPreview_->preview(kind_ == "multifunction" ? inputPath_->text().trimmed()
                                                  : QString(),
                         folder, again);
  for (int port = 0; port < portPreviews_.size(); ++port) {
    const QString wire =
        static_cast<QLineEdit *>(portRows_[port].second)->text().trimmed();
    // The space belongs to the test: "file in.vcd" gives "in.vcd", while other wires such as "port
    // 1" give an empty name. A port the device lacks gets an empty name too, whatever its hidden
    // field holds.
    const bool file = port < ports_ && wire.startsWith("file ");
    portPreviews_[port]->preview(file ? wire.mid(5).trimmed() : QString(),
                                 folder, again);
  }
}

// Brings everything that depends on the values up to date: previews, messages, the conflict line
// and what is enabled. It changes no value, so it can run after any edit.
void SettingsPage::checkAll() {
  showPreviews(false);
  bool valid = true;
  for (const Field &field : fields_) {
    const QString problem = problemOf(field);
    field.problem->setText(problem);
    field.problem->setVisible(!problem.isEmpty());
    pagecontrols::describeRefusal(field.control, problem);
    // The loop goes on after the first problem, because each field needs its own message shown or
    // cleared.
    valid = valid && problem.isEmpty();
  }
  for (const Rules *rules : {&faults_, &overrides_}) {
    const QString problem = problemOf(*rules);
    rules->problem->setText(problem);
    rules->problem->setVisible(!problem.isEmpty());
    valid = valid && problem.isEmpty();
  }
  const bool changed = hasUnsavedChanges();
  if (!changed)
    conflicts_.clear();
  conflict_->setText(
      conflicts_.isEmpty()
          ? QString()
          : "Soubor se mezitím změnil i tam, kde máte neuložené změny (" +
                conflicts_.join(", ") +
                "). Načtěte soubor znovu, nebo ponechte své změny a uložte "
                "je.");
  // The message and its two ways out appear and vanish together.
  for (QWidget *widget :
       {static_cast<QWidget *>(conflict_), static_cast<QWidget *>(reloadFile_),
        static_cast<QWidget *>(keepMine_)})
    widget->setVisible(!conflicts_.isEmpty());
  // Saving needs an edit, no refused value and no open conflict; a conflict is settled by loading
  // the file or by keepMine().
  save_->setEnabled(changed && valid && conflicts_.isEmpty());
  revert_->setEnabled(changed);
  // Choosing another device reloads the page and drops edits, so the list is locked while there
  // are any, and the note beside it says why.
  devices_->setEnabled(!changed);
  deviceNote_->setText(changed ? "Neuložené změny: uložte je nebo zahoďte, "
                                 "než vyberete jiné zařízení."
                               : QString());
}

void SettingsPage::applyFields(toml::table &document,
                               const std::string &configFile) {
  const std::string name = device_.toStdString();
  const auto device = DeviceRegistry::registered(library_, name);
  toml::table &table = DeviceRegistry::settingsTable(document, device);
  const QDir folder = QFileInfo(qText(configFile)).dir();
  for (const Field &field : fields_) {
    // Skipping unedited fields leaves their keys in the document as they are, including values
    // that another program has changed.
    if (!isDirty(field))
      continue;
    QString text = fieldText(field.control);
    // Card keys go into the [card] table, which is not part of the device's, and so do not pass
    // through DeviceSettings.
    if (field.key.startsWith("card.")) {
      assignCardValue(DeviceRegistry::cardTable(document), field.key, text);
      continue;
    }
    // A relative name in the window is the library's: from the file's folder.
    if (isPathKey(field.key) && !text.isEmpty())
      text = folder.absoluteFilePath(text);
    // Applied to the document in memory only; the file changes when save() commits.
    DeviceSettings::apply(
        DeviceSettings::parse((field.key + "=" + text).toStdString()), table,
        configFile);
  }
}

namespace {

// The rules of a table as the file writes them, each value in its key's
// form.
toml::array ruleArray(const QString &name, const QStringList &keys,
                      const QList<QStringList> &rows) {
  toml::array array;
  for (const QStringList &row : rows) {
    toml::table rule;
    for (int column = 0; column < keys.size(); ++column) {
      // An empty cell leaves its key out of the rule, which showRules() reads back as an empty
      // cell.
      if (!row[column].isEmpty())
        CardSchema::assign(
            rule, keys[column].toStdString(),
            CardSchema::key((name + "." + keys[column]).toStdString()),
            row[column].toStdString());
    }
    array.push_back(std::move(rule));
  }
  return array;
}

} // namespace

void SettingsPage::save() {
  try {
    ConfigTransaction transaction(library_, ConfigFile::locate(configOption_));
    // The edits go onto a copy of the transaction's document, not onto what the page loaded
    // earlier, so values that this page did not touch are carried over.
    toml::table document = transaction.document();
    applyFields(document, transaction.path());
    for (const Rules *rules : {&faults_, &overrides_}) {
      // An unedited table is left alone, since writing it from its cells would lose any keys of a
      // rule that have no column here.
      if (!isDirty(*rules))
        continue;
      const QList<QStringList> rows = tableRows(rules->table);
      // With the last rule removed, the array itself goes, rather than staying as an empty list.
      if (rows.isEmpty())
        document.erase(rules->name.toStdString());
      else
        document.insert_or_assign(rules->name.toStdString(),
                                  ruleArray(rules->name, rules->keys, rows));
    }
    // Put together before reload(), which may change device_.
    QString text = "Nastavení zařízení „" + device_ + "“ je uloženo.";
    if (transaction.commit(document) == ConfigTransaction::Written::Rewritten)
      text += " Soubor byl zapsán znovu; komentáře a původní úprava textu se "
              "nezachovaly.";
    // Takes the saved values as the new loaded ones, so that nothing counts as edited any more. It
    // comes before saved(), so listeners find the page already in step with the file.
    reload(true);
    report(text, false);
    emit saved();
  } catch (const std::exception &error) {
    // When applying or committing throws, reload() is not reached: the edits stay in the controls
    // and the user can correct them or try again.
    report(QString::fromUtf8(error.what()), true);
  }
}

void SettingsPage::report(const QString &text, bool error) {
  pagecontrols::report(status_, text, error);
}
