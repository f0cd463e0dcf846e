#include "DeviceStatePanel.h"

#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "WrappedLabel.h"

namespace ml = monitorlayout;

namespace {

constexpr int kMaxRows = static_cast<int>(ml::kMaxPorts);

// The panel's layout asks each label its height for the same few widths
// dozens of times as the window comes up; a wrapped label keeps the answers.
QLabel *addLabel(QLayout *layout, QWidget *parent, const char *name) {
  auto *label = new WrappedLabel(parent);
  label->setObjectName(name);
  layout->addWidget(label);
  return label;
}

// A port's value as the bits it has: hexadecimal, then decimal.
QString portValue(uint32_t value, uint32_t width) {
  // One hexadecimal digit for every four bits, rounded up: a width of 8 gives 2 digits and 10
  // gives 3, so the value 10 at width 8 reads "0x0a (10)". The limits keep one digit for width 0
  // and at most the eight that 32 bits can fill.
  const int digits =
      static_cast<int>(std::clamp<uint32_t>((width + 3) / 4, 1, 8));
  return QStringLiteral("0x%1 (%2)")
      .arg(value, digits, 16, QLatin1Char('0'))
      .arg(value);
}

} // namespace

DeviceStatePanel::DeviceStatePanel(QWidget *parent)
    : QGroupBox(QStringLiteral("Stav zařízení"), parent) {
  setObjectName("deviceState");
  auto *layout = new QVBoxLayout(this);
  outputs_ = addLabel(layout, this, "heldLevels");
  input_ = addLabel(layout, this, "polling");
  sources_ = addLabel(layout, this, "inputSources");
  ports_ = new QTableWidget(0, 2, this);
  ports_->setObjectName("ports");
  ports_->setHorizontalHeaderLabels(
      {QStringLiteral("Směr"), QStringLiteral("Hodnota")});
  ports_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ports_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ports_->verticalHeader()->setDefaultSectionSize(18);
  ports_->setAccessibleName(QStringLiteral("Digitální porty"));
  ports_->setAccessibleDescription(
      QStringLiteral("Pro každý port směr a hodnota, kterou čte"));
  auto *portsLabel = new QLabel(QStringLiteral("&Digitální porty:"), this);
  portsLabel->setBuddy(ports_);
  layout->addWidget(portsLabel);
  layout->addWidget(ports_, 1);
  status_ = addLabel(layout, this, "counterStatus");
  clear();
}

void DeviceStatePanel::clear() { showStates(std::nullopt, std::nullopt); }

// Each text is set once, to what it shows now: a label whose text changes
// lays out the window again.
void DeviceStatePanel::showStates(
    const std::optional<ml::DeviceState> &device,
    const std::optional<ml::DeviceState> &counters) {
  if (device) {
    showOutputs(*device);
    showInput(*device);
    showPorts(*device);
  } else {
    outputs_->setText(QStringLiteral("Analogové výstupy: –"));
    input_->setText(QStringLiteral("Analogový vstup: –"));
    sources_->setText(QStringLiteral("Zdroje vstupů: –"));
    ports_->setRowCount(0);
  }
  if (counters)
    showStatus(*counters);
  else
    status_->setText(QStringLiteral("Stavová slova čítačů: –"));
}

// While the output plays its buffer the channels have a signal, not "no
// level": only the levels that Mv_Set_AO gave are listed then.
void DeviceStatePanel::showOutputs(const ml::DeviceState &state) {
  QStringList levels;
  for (uint32_t c = 0; c < ml::kOutputChannels; ++c) {
    if (state.outHeldMask & (1u << c))
      levels << QStringLiteral("AO%1 = %2").arg(c).arg(state.outHeld[c]);
    else if (!state.out.running)
      levels << QStringLiteral("AO%1 bez úrovně").arg(c);
  }
  if (!state.out.running) {
    outputs_->setText(QStringLiteral("Analogové výstupy (drží úroveň): ") +
                      levels.join(QStringLiteral(", ")));
    return;
  }
  outputs_->setText(QStringLiteral("Analogové výstupy: generují z bufferu") +
                    (levels.isEmpty() ? QString()
                                      : QStringLiteral(", drží úroveň: ") +
                                            levels.join(QStringLiteral(", "))));
}

// Samples that a data callback takes are not read by polling: while one is
// registered the panel says so instead of "0 samples read".
void DeviceStatePanel::showInput(const ml::DeviceState &state) {
  showSources(state);
  const QString lost =
      QStringLiteral("ztraceno %1 vzorků").arg(state.in.samplesLost);
  if (state.in.requestActive) {
    input_->setText(
        QStringLiteral("Analogový vstup: vzorky přebírá zpětné volání "
                       "programu, %1")
            .arg(lost));
    return;
  }
  input_->setText(
      QStringLiteral("Analogový vstup: předáno čtením %1 vzorků, %2")
          .arg(state.inPolled)
          .arg(lost));
}

// What each input channel reads; neighbours that read the same are one
// entry ("AI2–AI7: ..."), so that the default card takes three.
void DeviceStatePanel::showSources(const ml::DeviceState &state) {
  QStringList entries;
  for (uint32_t first = 0; first < ml::kMaxChannels;) {
    const QString source =
        QString::fromUtf8(state.inSource[first],
                          static_cast<qsizetype>(
                              strnlen(state.inSource[first], ml::kSourceText)));
    uint32_t last = first;
    while (last + 1 < ml::kMaxChannels &&
           std::strncmp(state.inSource[last + 1], state.inSource[first],
                        ml::kSourceText) == 0)
      ++last;
    const QString channels =
        first == last ? QStringLiteral("AI%1").arg(first)
                      : QStringLiteral("AI%1–AI%2").arg(first).arg(last);
    entries << channels + QStringLiteral(": ") +
                   (source.isEmpty() ? QStringLiteral("–") : source);
    first = last + 1;
  }
  sources_->setText(QStringLiteral("Zdroje vstupů: ") +
                    entries.join(QStringLiteral("; ")));
  // A narrow panel cuts the line: the tool tip lists every entry whole.
  sources_->setToolTip(entries.join(QLatin1Char('\n')));
}

void DeviceStatePanel::showPorts(const ml::DeviceState &state) {
  const int rows = std::min(static_cast<int>(state.portCount), kMaxRows);
  ports_->setRowCount(rows);
  for (int p = 0; p < rows; ++p) {
    const bool output = state.portOutputs & (1u << p);
    if (!ports_->verticalHeaderItem(p)) {
      auto *heading = new QTableWidgetItem(QString::number(p));
      heading->setData(Qt::AccessibleTextRole,
                       QStringLiteral("Port %1").arg(p));
      ports_->setVerticalHeaderItem(p, heading);
    }
    setCell(p, 0, output ? QStringLiteral("výstup") : QStringLiteral("vstup"));
    setCell(p, 1, portValue(state.portValues[p], state.portWidth));
  }
}

// An item changes (and the table repaints) only when its text does. A
// screen reader reads the cell with its port and column.
void DeviceStatePanel::setCell(int row, int column, const QString &text) {
  QTableWidgetItem *item = ports_->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    ports_->setItem(row, column, item);
  }
  item->setText(text);
  item->setData(Qt::AccessibleTextRole,
                QStringLiteral("Port %1, %2: %3")
                    .arg(row)
                    .arg(ports_->horizontalHeaderItem(column)->text(), text));
}

// Only the counters whose word is not 0: most are, most of the time.
void DeviceStatePanel::showStatus(const ml::DeviceState &state) {
  QStringList words;
  const uint32_t count = std::min(state.counterCount, ml::kCounters);
  for (uint32_t c = 0; c < count; ++c) {
    // With counter 2 at 0x11 and the others at 0, the line lists just "2: 0x11".
    if (state.counterStatus[c] != 0)
      words << QStringLiteral("%1: 0x%2")
                   .arg(c)
                   .arg(state.counterStatus[c], 0, 16);
  }
  status_->setText(QStringLiteral("Stavová slova čítačů: ") +
                   (words.isEmpty() ? QStringLiteral("všechna 0")
                                    : words.join(QStringLiteral(", "))));
}
