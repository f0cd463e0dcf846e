#include "example_info.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstring>
#include <vector>

#include "FormFontScope.h"
#include "MultiRowTabBar.h"
#include "NumberText.h"
#include "morvik_vez01.h"
#include "ui_example_info.h"

namespace {

constexpr int32_t kGroupSize = 100;

const QString kDefinedHeader =
    QStringLiteral("Pro tento typ zařízení jsou definovány parametry:");
const QString kUndefinedHeader =
    QStringLiteral("Pro tento typ zařízení NEjsou definovány parametry:");
const QString kColumnsLine =
    QStringLiteral("jmeno parametru = numerický formát [znakový formát]");
const QString kRuleLine(98, QLatin1Char('-'));

} // namespace

// The working storage of FormCreate, reused for every device type.
struct InfoStorage {
  char typeName[MV_NAME_SIZE] = {};
  // defined[n] for the parameter numbers 1..10000 (index 0 unused).
  std::vector<bool> defined = std::vector<bool>(MV_INFO_LAST + 1, false);
  double number = 0;
  // Receives the number of the name queries, so that the value's number
  // survives them.
  double scratchNumber = 0;
  char text[MV_NAME_SIZE] = {};
  char name[MV_NAME_SIZE] = {};
  int32_t flags = 0;
  // Written only by the value query of the listing, so that it survives the
  // name query that follows.
  int32_t valueFlags = 0;
};

namespace {

// A buffer the library filled: up to its first NUL, or all 256 bytes when
// it holds none.
QString bufferText(const char (&buffer)[MV_NAME_SIZE]) {
  return QString::fromUtf8(
      buffer, static_cast<qsizetype>(strnlen(buffer, MV_NAME_SIZE)));
}

// A query whose result code is not examined. The flags are cleared first,
// so that a query that delivers nothing reads as "not defined" rather than
// as whatever the previous query left.
bool probe(InfoStorage &s, int32_t number, char *buffer) {
  s.flags = 0;
  Mv_Get_Info_DeviceType(s.typeName, number, &s.number, buffer, &s.flags);
  return s.flags != 0;
}

// Fills the defined table. The first number of a group decides for the
// whole group, which keeps a sparse type to about 100 queries.
void probeDefinedParameters(InfoStorage &s) {
  for (int32_t first = MV_INFO_FIRST; first <= MV_INFO_LAST;
       first += kGroupSize) {
    const bool groupDefined = probe(s, first, s.text);
    s.defined[first] = groupDefined;
    for (int32_t n = first + 1; n < first + kGroupSize; ++n)
      s.defined[n] = groupDefined && probe(s, n, s.text);
  }
}

QString valueLine(const InfoStorage &s) {
  QString line = bufferText(s.name) + QLatin1Char('=');
  if (s.valueFlags & MV_INFO_FLAG_NUMBER)
    line += QLatin1Char(' ') + platform::generalNumberText(s.number);
  if (s.valueFlags & MV_INFO_FLAG_TEXT)
    line += QStringLiteral(" [") + bufferText(s.text) + QLatin1Char(']');
  return line;
}

// One line per defined parameter; a parameter whose value or name cannot be
// read is left out.
void listDefinedParameters(InfoStorage &s, QStringList &lines) {
  for (int32_t n = MV_INFO_FIRST; n <= MV_INFO_LAST; ++n) {
    if (!s.defined[n])
      continue;
    if (Mv_Get_Info_DeviceType(s.typeName, n, &s.number, s.text,
                               &s.valueFlags) != 0)
      continue;
    if (Mv_Get_Info_DeviceType(s.typeName, n + MV_INFO_NAME_OFFSET,
                               &s.scratchNumber, s.name, &s.flags) != 0)
      continue;
    lines << valueLine(s);
  }
}

// The names of undefined parameters; each group is listed up to its first
// undefined number that has no name.
void listUndefinedNames(InfoStorage &s, QStringList &lines) {
  for (int32_t first = MV_INFO_FIRST; first <= MV_INFO_LAST;
       first += kGroupSize) {
    for (int32_t n = first; n < first + kGroupSize; ++n) {
      if (s.defined[n])
        continue;
      if (!probe(s, n + MV_INFO_NAME_OFFSET, s.name))
        break;
      lines << bufferText(s.name);
    }
  }
}

QPlainTextEdit *createMemo(QWidget *page) {
  auto *memo = new QPlainTextEdit(page);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo);
  return memo;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
  // The font first: the controls are created in it, instead of each
  // being told of a new font and laid out again afterwards. The pages that
  // FormCreate adds are made in it too (their memos lay out their empty
  // text in the application's font first); it shows no message boxes.
  const platform::FormFontScope formFont(this);
  ui->setupUi(this);
  // Qt's tab bar has one row; the form's tabs wrap onto as many rows as
  // they need, above the pages.
  tabs_ = new MultiRowTabBar(ui->PageControl1, this);
  tabs_->setObjectName(QStringLiteral("PageControl1Tabs"));
  tabs_->setAccessibleName(QStringLiteral("Typy zařízení"));
  ui->ClientArea->insertWidget(0, tabs_);
  // The form's position; setupUi only takes over its size.
  move(228, 124);
  FormCreate();
  tabs_->rebuild();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  // Stays 0 when the library delivers no count: then there are no pages.
  int32_t count = 0;
  Mv_Get_Number_Of_Types(&count);
  if (count <= 0)
    return;
  auto storage = std::make_unique<InfoStorage>();
  for (int32_t i = 0; i < count; ++i)
    addTypePage(i, *storage);
}

void TForm1::addTypePage(int32_t index, InfoStorage &storage) {
  auto *page = new QWidget(ui->PageControl1);
  const int tab = ui->PageControl1->addTab(page, QString());
  ui->PageControl1->setTabVisible(tab, true);

  // Cleared first, so that a type whose name is not delivered shows an
  // empty caption instead of the previous type's name.
  std::memset(storage.typeName, 0, sizeof storage.typeName);
  Mv_Get_DeviceType(storage.typeName, index);
  ui->PageControl1->setTabText(tab, bufferText(storage.typeName));

  QPlainTextEdit *memo = createMemo(page);
  memo->setAccessibleName(
      QStringLiteral("Parametry typu %1").arg(ui->PageControl1->tabText(tab)));
  QStringList lines{kDefinedHeader, kRuleLine, kColumnsLine, QString()};
  probeDefinedParameters(storage);
  listDefinedParameters(storage, lines);
  lines << QString() << kUndefinedHeader << kRuleLine;
  listUndefinedNames(storage, lines);
  // One update of the memo for the whole listing.
  memo->setPlainText(lines.join(QLatin1Char('\n')));
}
