#include "Schema.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "ConfigLimits.h"
#include "DeviceName.h"
#include "ErrorCodes.h"
#include "Journal.h"
#include "TypeCatalogue.h"
#include "morvik_vez01.h"

namespace simcard::schema {

namespace {

constexpr double kWholeMax = static_cast<double>(INT64_MAX);

std::string defaultRates() {
  std::string text = "[";
  for (int n = 0; n < kCounterCount; ++n)
    text += (n ? ", " : "") + boundText(defaultCounterRate(n));
  return text + "]";
}

std::string defaultLoopbackText() {
  std::string text = "[";
  for (int n = 0; n < kInputChannels && defaultLoopback(n) >= 0; ++n)
    text += (n ? ", " : "") + std::to_string(defaultLoopback(n));
  return text + "]";
}

std::vector<Key> makeKeys() {
  const auto text = [](double value) { return boundText(value); };
  // Each fallback is kept in a static string so its pointer stays valid.
  static const std::string speed = text(kDefaultSpeed),
                           amplitude = text(kDefaultSignalAmplitude),
                           offset = text(kDefaultSignalOffset),
                           frequency = text(kDefaultSignalFrequency),
                           seed = text(double(kDefaultSignalSeed)),
                           rates = defaultRates(),
                           gate = text(double(kDefaultGatePeriodMs)),
                           queue = text(double(kDefaultIrqQueue)),
                           code = std::to_string(MV_ERR_SIMULATED_FAULT),
                           journal = std::to_string(Journal::kScriptedCapacity),
                           loopback = defaultLoopbackText();
  const int32_t mf = kMultifunction, ct = kCounter, any = kAnyDevice;
  constexpr double catalogueFirst = TypeCatalogue::kFirstNumber,
                   catalogueLast = TypeCatalogue::kLastNumber,
                   catalogueText = double(TypeCatalogue::kMaxText);
  return {
      {"card", Form::Table, 0, false, 0, 0, 0, "", "",
       "Nastavení celé karty: hodiny, rychlost, záznam volání."},
      {"card.clock", Form::Choice, 0, false, 0, 0, 0, "real|virtual", "real",
       "Hodiny karty: skutečný čas (real), nebo virtuální čas, který běží "
       "jen na pokyn testu (virtual)."},
      {"card.speed", Form::Number, 0, false, kMinSpeed, kMaxSpeed, 0, "",
       speed.c_str(),
       "Kolikrát rychleji než hodiny počítače běží skutečný čas karty."},
      {"card.journal", Form::Path, 0, false, 0, 0, 0, "", "",
       "Soubor, do kterého karta zapisuje každé volání (prázdné: "
       "nezapisuje)."},
      {"card.memory_journal", Form::Whole, 0, false, 0,
       double(kMaxMemoryJournal), 0, "", journal.c_str(),
       "Kolik posledních volání drží karta v paměti pro skriptovací "
       "rozhraní (program bez něj nedrží žádné)."},
      {"card.builtin_devices", Form::Whole, 0, false, 0, 1, 0, "", "1",
       "1: zařízení vestavěné konfigurace zůstávají, 0: odpadají."},
      {"card.builtin_types", Form::Whole, 0, false, 0, 1, 0, "", "1",
       "1: typy vestavěné konfigurace zůstávají, 0: odpadají."},
      {"type", Form::Table, 0, false, 0, 0, 0, "", "",
       "Typ zařízení a jeho katalog parametrů ([[type]])."},
      {"type.name", Form::Text, 0, true, 1, double(kMaxTypeNameBytes), 0, "",
       "", "Název typu, 1 až 256 bajtů."},
      {"type.kind", Form::Choice, 0, false, 0, 0, 0, "multifunction|counter",
       "multifunction", "Druh zařízení typu: multifunkční, nebo čítačové."},
      // The type's catalogue: each parameter a number the information
      // operations answer, with its name and a value, a text or flags.
      {"type.parameter", Form::Table, 0, false, 0, 0, 0, "", "",
       "Parametr katalogu typu ([[type.parameter]]): číslo, název a "
       "hodnota, text nebo příznaky."},
      {"type.parameter.number", Form::Whole, 0, true, catalogueFirst,
       catalogueLast, 0, "", "", "Číslo parametru, na které se ptá program."},
      {"type.parameter.name", Form::Text, 0, true, 1, catalogueText, 0, "", "",
       "Název parametru (číslo + 10000 se ptá na název)."},
      {"type.parameter.value", Form::Number, 0, false, -DBL_MAX, DBL_MAX, 0, "",
       "", "Číselná hodnota parametru."},
      {"type.parameter.text", Form::Text, 0, false, 0, catalogueText, 0, "", "",
       "Textová hodnota parametru."},
      {"type.parameter.flags", Form::Whole, 0, false, INT32_MIN, INT32_MAX, 0,
       "", "",
       "Příznaky odpovědi (nenulové); bez nich 1 při hodnotě a 2 při textu.",
       false, "", false, true},
      {"type.name_only", Form::Table, 0, false, 0, 0, 0, "", "",
       "Parametr katalogu, který má jen název ([[type.name_only]])."},
      {"type.name_only.number", Form::Whole, 0, true, catalogueFirst,
       catalogueLast, 0, "", "", "Číslo parametru, na které se ptá program."},
      {"type.name_only.name", Form::Text, 0, true, 1, catalogueText, 0, "", "",
       "Název parametru (číslo + 10000 se ptá na název)."},
      {"device", Form::Table, any, false, 0, 0, 0, "", "",
       "Zaregistrované zařízení ([[device]])."},
      {"device.name", Form::Text, any, true, 1, double(kMaxDeviceNameBytes), 0,
       "", "", "Název zařízení, jak jej program předá Mv_Init_Driver.", false,
       "", true},
      {"device.type", Form::Text, any, true, 0, 0, 0, "", "",
       "Typ zařízení, jeden z typů konfigurace."},
      {"device.input", Form::Table, mf, false, 0, 0, 0, "", "",
       "Signál, který měří vstupy, dokud nečtou zapojený výstup."},
      {"device.input.kind", Form::Choice, mf, false, 0, 0, 0,
       "sine|square|triangle|sawtooth|constant|noise|file", "sine",
       "Druh vstupního signálu: sinusovka, obdélník, trojúhelník, pila, "
       "stálá hodnota, šum, záznam ze souboru."},
      {"device.input.amplitude", Form::Number, mf, false, 0,
       kMaxSignalAmplitude, 0, "", amplitude.c_str(),
       "Amplituda sinusovky nebo šumu v kódech převodníku."},
      {"device.input.offset", Form::Number, mf, false, -kMaxSignalOffset,
       kMaxSignalOffset, 0, "", offset.c_str(),
       "Střední hodnota signálu v kódech převodníku."},
      {"device.input.frequency", Form::Number, mf, false, 0,
       kMaxSignalFrequency, 0, "", frequency.c_str(),
       "Kmitočet sinusovky, obdélníku, trojúhelníku nebo pily v hertzích."},
      {"device.input.phase", Form::Number, mf, false, -kMaxSignalPhase,
       kMaxSignalPhase, 0, "", "0", "Fáze průběhu ve stupních v čase karty 0."},
      {"device.input.seed", Form::Whole, mf, false, 0, kWholeMax, 0, "",
       seed.c_str(), "Semínko šumu: stejné semínko dává stejný šum."},
      {"device.input.path", Form::Path, mf, false, 0, 0, 0, "", "",
       "Záznam signálu pro druh file: textový soubor, WAV, relace sigrok "
       "(.sr) nebo CSV (.csv)."},
      {"device.input.loop", Form::Flag, mf, false, 0, 0, 0, "", "false",
       "Přehrávat záznam stále dokola."},
      {"device.input.channels", Form::Text, mf, false, 0, 0, 0, "", "",
       "Kanály souboru pro vstupy 0, 1, ... (názvy nebo čísla od 0, "
       "oddělené čárkou); výchozí po pořadě. V tabulce jednoho vstupu "
       "jeden kanál souboru."},
      {"device.input.N", Form::Table, mf, false, 0, kInputChannels - 1, 0, "",
       "",
       "Vlastní signál vstupu N (0 až 7): klíče jako input, co nenapíše, "
       "platí z input."},
      {"device.loopback", Form::Numbers, mf, false, -1, kOutputChannels - 1,
       kInputChannels, "", loopback.c_str(),
       "Výstup, který čtou vstupy 0, 1, ..., když hraje nebo drží úroveň "
       "(-1: žádný).",
       false, "output", false, false, true},
      {"device.impair", Form::Table, mf, false, 0, 0, 0, "", "",
       "Nedokonalosti vstupu jako u skutečné karty; každá je vypnutá (0), "
       "dokud ji soubor nezapne."},
      {"device.impair.noise_rms", Form::Number, mf, false, 0, kMaxNoiseRms, 0,
       "", "0",
       "Gaussovský šum vstupů s touto efektivní hodnotou v kódech (semínko "
       "input.seed)."},
      {"device.impair.drift", Form::Number, mf, false, -kMaxOffsetDrift,
       kMaxOffsetDrift, 0, "", "0",
       "Posun střední hodnoty vstupů v kódech za sekundu od otevření "
       "zařízení."},
      {"device.impair.gain_error", Form::Number, mf, false, -kMaxGainError,
       kMaxGainError, 0, "", "0",
       "Chyba zesílení vstupů jako podíl (0.01: o 1 % víc) kolem kódu 0 V."},
      {"device.impair.loop_delay", Form::Whole, mf, false, 0,
       double(kMaxLoopDelay), 0, "", "0",
       "Zpoždění zapojeného výstupu ve vzorcích vstupu."},
      {"device.impair.loop_attenuation", Form::Number, mf, false, 0,
       kMaxLoopAttenuation, 0, "", "0",
       "Útlum zapojeného výstupu v decibelech kolem kódu 0 V."},
      {"device.impair.clock_ppm", Form::Number, mf, false, -kMaxClockPpm,
       kMaxClockPpm, 0, "", "0",
       "O kolik ppm jdou vzorkovací hodiny vstupu rychleji (záporné: "
       "pomaleji) než hodiny výstupu."},
      {"device.record", Form::Table, mf, false, 0, 0, 0, "", "",
       "Soubory, do kterých se zaznamenává výstup, vstup a digitální porty."},
      {"device.record.output", Form::Path, mf, false, 0, 0, 0, "", "",
       "Záznam analogového výstupu: .sr (relace sigrok), .csv, jinak WAV."},
      {"device.record.input", Form::Path, mf, false, 0, 0, 0, "", "",
       "Záznam analogového vstupu: .sr (relace sigrok), .csv, jinak WAV."},
      {"device.record.dio", Form::Path, mf, false, 0, 0, 0, "", "",
       "Záznam digitálních portů do souboru .vcd (value change dump)."},
      {"device.counter_rates", Form::Numbers, ct, false, 0, kMaxCounterRate,
       kCounterCount, "", rates.c_str(),
       "Pulzů za sekundu na vstupech čítačů 0, 1, ...", false, "rate"},
      {"device.gate_period_ms", Form::Whole, ct, false,
       double(kMinGatePeriodMs), double(kMaxGatePeriodMs), 0, "", gate.c_str(),
       "Perioda hradla v milisekundách (hradlo je otevřené první polovinu)."},
      {"device.irq_queue", Form::Whole, ct, false, double(kMinIrqQueue),
       double(kMaxIrqQueue), 0, "", queue.c_str(),
       "Kolik přerušení může čekat na Mv_Wait_For_IRQ."},
      {"device.dio", Form::Table, any, false, 0, 0, 0, "", "",
       "Co čtou vstupní digitální porty; výchozí: porty v párech (0 s 1, 2 "
       "s 3, ...)."},
      {"device.dio.N", Form::Wire, any, false, 0, double(kMaxDioPorts - 1), 0,
       "", "",
       "Vstupní port N čte „port M“, „constant V“, „count R“ (kroků za "
       "sekundu) nebo „file SOUBOR“ (záznam .vcd, .sr nebo .csv)."},
      {"fault", Form::Table, 0, false, 0, 0, 0, "", "",
       "Pravidlo, které nechá zvolená volání selhat ([[fault]])."},
      {"fault.operation", Form::Operation, 0, true, 0, 0, 0, "", "",
       "Operace (Mv_...), nebo * pro každou."},
      {"fault.call", Form::Whole, 0, false, 0, double(UINT32_MAX), 0, "", "0",
       "Kolikáté volání selže (od 1); 0: každé."},
      {"fault.code", Form::Whole, 0, false, 1, double(MV_ERR_LAST), 0, "",
       code.c_str(), "Kód, kterým volání selže (ne 0).", true},
      {"override", Form::Table, 0, false, 0, 0, 0, "", "",
       "Pravidlo, které přepíše výstupní hodnotu operace ([[override]])."},
      {"override.operation", Form::Operation, 0, true, 0, 0, 0, "", "",
       "Operace (Mv_...), nebo * pro každou."},
      {"override.call", Form::Whole, 0, false, 0, double(UINT32_MAX), 0, "",
       "0", "Kolikáté volání se přepíše (od 1); 0: každé."},
      {"override.out", Form::OutValue, 0, true, 0, 0, 0, "", "",
       "Výstupní hodnota operace, jak ji jmenuje morvik_vez01.h."},
      {"override.value", Form::Number, 0, true, -DBL_MAX, DBL_MAX, 0, "", "",
       "Konečné číslo, které volající dostane místo odpovědi karty."},
  };
}

const std::vector<Key> &allKeys() {
  static const std::vector<Key> list = makeKeys();
  return list;
}

bool isWholeNumber(std::string_view text) {
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// "a, b or c" of the texts of a choice, each in quotes.
std::string choiceList(const char *choices, const char *quote,
                       const char *closing, const char *orWord) {
  std::vector<std::string> items;
  std::istringstream in(choices);
  for (std::string item; std::getline(in, item, '|');)
    items.push_back(quote + item + closing);
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? orWord : ", ") + items[i];
  return text;
}

bool inChoices(const char *choices, const std::string &value) {
  std::istringstream in(choices);
  for (std::string item; std::getline(in, item, '|');) {
    if (item == value)
      return true;
  }
  return false;
}

bool isFiniteOnly(const Key &key) {
  return key.min == -DBL_MAX && key.max == DBL_MAX;
}

bool isUnbounded(const Key &key) { return key.max == kWholeMax; }

Judgement refuse(Verdict verdict, const Key &key) {
  return {verdict, rule(key)};
}

Judgement judgeNumber(const Key &key, const toml::node &value) {
  const std::optional<double> number =
      value.is_boolean() ? std::nullopt : value.value<double>();
  if (!number)
    return refuse(Verdict::WrongForm, key);
  if (!(*number >= key.min && *number <= key.max))
    return refuse(Verdict::OutOfRange, key);
  return {};
}

Judgement judgeWhole(const Key &key, const toml::node &value) {
  if (!value.is_integer())
    return refuse(Verdict::WrongForm, key);
  const double number = double(value.as_integer()->get());
  if (number < key.min || number > key.max)
    return refuse(Verdict::OutOfRange, key);
  if (key.errorCode &&
      (number == 0 || errorTextFor(int32_t(number)).code != int32_t(number)))
    return refuse(Verdict::OutOfRange, key);
  if (key.nonZero && number == 0)
    return refuse(Verdict::OutOfRange, key);
  return {};
}

Judgement judgeNumbers(const Key &key, const toml::node &value) {
  const toml::array *array = value.as_array();
  if (!array)
    return refuse(Verdict::WrongForm, key);
  if (array->size() > size_t(key.maxItems))
    return refuse(Verdict::OutOfRange, key);
  for (const toml::node &item : *array) {
    Judgement judgement = key.wholeItems && !item.is_integer()
                              ? refuse(Verdict::WrongForm, key)
                              : judgeNumber(key, item);
    if (!judgement.accepted())
      return {judgement.verdict,
              "each " + std::string(key.item) + " " + judgement.reason};
  }
  return {};
}

// "port N", "constant V", "count R" or "file NAME", in the range any type
// can have; the device's type narrows ports and values further, the card
// reads the file.
Judgement judgeWire(const Key &key, const std::string &text) {
  if (text.rfind("file ", 0) == 0)
    return text.find_first_not_of(" \t", 5) != std::string::npos &&
                   isPrintableText(text)
               ? Judgement{}
               : refuse(Verdict::WrongForm, key);
  std::istringstream in(text);
  std::string word, argument, rest;
  if (!(in >> word >> argument) || (in >> rest))
    return refuse(Verdict::WrongForm, key);
  char *end = nullptr;
  const int base =
      argument.size() > 2 && argument[0] == '0' && (argument[1] | 32) == 'x'
          ? 16
          : 10;
  const double value =
      word == "count" ? std::strtod(argument.c_str(), &end)
                      : double(std::strtoull(argument.c_str(), &end, base));
  if (end == argument.c_str() || *end != '\0' ||
      (word != "count" && (argument[0] == '-' || argument[0] == '+')))
    return refuse(Verdict::WrongForm, key);
  if (word == "port")
    return value < double(kMaxDioPorts) ? Judgement{}
                                        : refuse(Verdict::OutOfRange, key);
  if (word == "constant")
    return value <= double(UINT32_MAX) ? Judgement{}
                                       : refuse(Verdict::OutOfRange, key);
  if (word == "count")
    return value >= 0 && value <= kMaxDioCountRate
               ? Judgement{}
               : refuse(Verdict::OutOfRange, key);
  return refuse(Verdict::WrongForm, key);
}

Judgement judgeText(const Key &key, const toml::node &value) {
  if (!value.is_string())
    return refuse(Verdict::WrongForm, key);
  const std::string &text = value.as_string()->get();
  switch (key.form) {
  case Form::Choice:
    return inChoices(key.choices, text) ? Judgement{}
                                        : refuse(Verdict::OutOfRange, key);
  case Form::Text:
    if (key.max > 0 &&
        (double(text.size()) < key.min || double(text.size()) > key.max ||
         (key.printable && !isPrintableText(text))))
      return refuse(Verdict::OutOfRange, key);
    return {};
  case Form::Path:
    return isPrintableText(text) ? Judgement{}
                                 : refuse(Verdict::OutOfRange, key);
  case Form::Wire:
    return judgeWire(key, text);
  case Form::OutValue:
    // Without its rule's operation: an out-value some operation has.
    return judgeOut("*", text);
  case Form::Operation:
    if (text == "*" || isOperation(text))
      return {};
    return {Verdict::OutOfRange, "unknown operation \"" + text + "\""};
  default:
    return {};
  }
}

// The out-values of each operation of MV_FOR_EACH_OPERATION, named as the
// header names its parameters. Each operation needs its line here: one
// added to the list without one does not compile.
#define MV_OUTS_Mv_Close_Driver
#define MV_OUTS_Mv_Config_DIO
#define MV_OUTS_Mv_Config_Ability_Generate_IRQ
#define MV_OUTS_Mv_Config_Acquisition
#define MV_OUTS_Mv_Config_Generating
#define MV_OUTS_Mv_Config_IRQTimer "reserved"
#define MV_OUTS_Mv_Config_ScanCounter
#define MV_OUTS_Mv_Driver_Version "outVersion"
#define MV_OUTS_Mv_Get_Buffer_Status "outValue"
#define MV_OUTS_Mv_Get_Info_DeviceName "outValue", "outFlags"
#define MV_OUTS_Mv_Get_Info_DeviceType "outValue", "outFlags"
#define MV_OUTS_Mv_Get_DeviceName
#define MV_OUTS_Mv_Get_DeviceType
#define MV_OUTS_Mv_Get_Generating_Status "outValue"
#define MV_OUTS_Mv_Get_Number_Of_Devices "outCount"
#define MV_OUTS_Mv_Get_Number_Of_Types "outCount"
#define MV_OUTS_Mv_Get_Parameters "outValue", "outFlags"
#define MV_OUTS_Mv_Get_Buffer_Data "outCount"
#define MV_OUTS_Mv_Get_DI "outValue"
#define MV_OUTS_Mv_Get_ErrorMessage
#define MV_OUTS_Mv_Get_SingleAcquisition "outValue"
#define MV_OUTS_Mv_Init_Driver "outHandle"
#define MV_OUTS_Mv_Get_State_Buffer_Data_Input "outState"
#define MV_OUTS_Mv_Set_AO
#define MV_OUTS_Mv_Set_DO
#define MV_OUTS_Mv_Start_Buffer_Data_Request
#define MV_OUTS_Mv_Start_Buffer_Data_Request_Sync
#define MV_OUTS_Mv_Start_Acquisition
#define MV_OUTS_Mv_Stop_Acquisition
#define MV_OUTS_Mv_Stop_Buffer_Data_Request
#define MV_OUTS_Mv_Visual_Parameters
#define MV_OUTS_Mv_Visual_Administrate
#define MV_OUTS_Mv_Wait_For_IRQ "outStatus", "outFlag"
#define MV_OUTS_Mv_Get_Counter "outValue"
#define MV_OUTS_Mv_Get_Counter_Status "outStatus"
#define MV_OUTS_Mv_Load_Counter
#define MV_OUTS_Mv_Load_Counter_Status
#define MV_OUTS_Mv_Save_Counter
#define MV_OUTS_Mv_Save_Counter_Parameters
#define MV_OUTS_Mv_Save_StartStop_Counter
#define MV_OUTS_Mv_Set_Counter
#define MV_OUTS_Mv_Set_Counter_Parameters
#define MV_OUTS_Mv_Set_Parameters
#define MV_OUTS_Mv_Start_Counter
#define MV_OUTS_Mv_Stop_Counter
#define MV_OUTS_Mv_Config_Timing_Acquisition
#define MV_OUTS_Mv_Config_Timing_Generating
#define MV_OUTS_Mv_Config_Generating_Mode
#define MV_OUTS_Mv_Start_Generating
#define MV_OUTS_Mv_Stop_Generating
#define MV_OUTS_Mv_Set_Buffer_Data "outAccepted"

const std::map<std::string_view, std::vector<std::string_view>> &
operationOuts() {
  static const std::map<std::string_view, std::vector<std::string_view>> map = {
#define MV_OPERATION_OUTS(op) {#op, {MV_OUTS_##op}},
      MV_FOR_EACH_OPERATION(MV_OPERATION_OUTS)
#undef MV_OPERATION_OUTS
  };
  return map;
}

} // namespace

std::span<const Key> keys() { return allKeys(); }

const Key *find(std::string_view name) {
  // Looked up by name: the configuration's reader asks for every key it
  // reads, a few dozen for each device and catalogue entry, and every
  // program reads the built-in configuration as it starts.
  static const std::unordered_map<std::string_view, const Key *> index = [] {
    std::unordered_map<std::string_view, const Key *> byName;
    for (const Key &key : allKeys())
      byName.emplace(key.name, &key);
    return byName;
  }();
  constexpr std::string_view dio = "device.dio.";
  if (name.starts_with(dio) && isWholeNumber(name.substr(dio.size())))
    name = "device.dio.N";
  // An input channel's table, and its keys, which are the input's own.
  constexpr std::string_view input = "device.input.";
  std::string channelKey;
  if (name.starts_with(input) && name.size() > input.size() &&
      name[input.size()] >= '0' && name[input.size()] < '0' + kInputChannels &&
      (name.size() == input.size() + 1 || name[input.size() + 1] == '.')) {
    channelKey =
        name.size() == input.size() + 1
            ? std::string(input) + "N"
            : std::string(input) + std::string(name.substr(input.size() + 2));
    name = channelKey;
  }
  const auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

const Key &key(std::string_view name) {
  const Key *found = find(name);
  if (!found)
    throw std::logic_error("no configuration key " + std::string(name));
  return *found;
}

std::string boundText(double bound) {
  if (std::floor(bound) == bound && std::fabs(bound) < 1e18)
    return std::to_string(static_cast<int64_t>(bound));
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", bound);
  // A fraction such as 1e-06 reads better written out.
  if (std::fabs(bound) < 1 && std::string(text).find('e') != std::string::npos)
    std::snprintf(text, sizeof text, "%.*f",
                  int(-std::floor(std::log10(std::fabs(bound)))), bound);
  return text;
}

std::string rule(const Key &key) {
  const std::string range =
      " from " + boundText(key.min) + " to " + boundText(key.max);
  switch (key.form) {
  case Form::Table:
    return "must be a table";
  case Form::Text:
    if (key.max > 0)
      return "must hold " + boundText(key.min) + " to " + boundText(key.max) +
             (key.printable ? " bytes of UTF-8 without control characters"
                            : " bytes");
    return "must be a text in quotes";
  case Form::Choice:
    return "must be " + choiceList(key.choices, "\"", "\"", " or ");
  case Form::Number:
    return isFiniteOnly(key) ? "must be a finite number"
                             : "must be a number" + range;
  case Form::Whole:
    if (key.errorCode)
      return "must be one of the card's error codes" + range +
             ": a fault rule makes the call fail";
    if (key.nonZero)
      return "must be a non-zero whole number" + range;
    return isUnbounded(key)
               ? "must be a whole number, " + boundText(key.min) + " or more"
               : "must be a whole number" + range;
  case Form::Flag:
    return "must be true or false";
  case Form::Path:
    return "must be a file name in quotes, without control characters";
  case Form::Numbers:
    return "must be a list of at most " + std::to_string(key.maxItems) +
           (key.wholeItems ? " whole numbers, each" : " numbers, each") + range;
  case Form::Wire:
    return "must be \"port N\" (0 to " + boundText(key.max) +
           "), \"constant V\" (0 to 4294967295), \"count R\" (0 to " +
           boundText(kMaxDioCountRate) +
           " steps per second) or \"file NAME\" (a .vcd, .sr or .csv "
           "capture)";
  case Form::Operation:
    return "must be an operation's name (Mv_...) or \"*\"";
  case Form::OutValue:
    return "must name an out-value of the rule's operation";
  }
  return {};
}

std::string ruleCzech(const Key &key) {
  const std::string range =
      " od " + boundText(key.min) + " do " + boundText(key.max);
  switch (key.form) {
  case Form::Table:
    return "tabulka";
  case Form::Text:
    if (key.max > 0)
      return "text " + boundText(key.min) + " až " + boundText(key.max) +
             (key.printable ? " bajtů v UTF-8 bez řídicích znaků" : " bajtů");
    return "text";
  case Form::Choice:
    return choiceList(key.choices, "", "", " nebo ");
  case Form::Number:
    return isFiniteOnly(key) ? "konečné číslo"
                             : "číslo" + range + " (s desetinnou tečkou)";
  case Form::Whole:
    if (key.errorCode)
      return "kód chyby karty" + range;
    if (key.nonZero)
      return "nenulové celé číslo" + range;
    return isUnbounded(key) ? "celé číslo " + boundText(key.min) + " nebo větší"
                            : "celé číslo" + range;
  case Form::Flag:
    return "true nebo false";
  case Form::Path:
    return "název souboru v UTF-8 bez řídicích znaků";
  case Form::Numbers:
    return "nejvýše " + std::to_string(key.maxItems) +
           (key.wholeItems ? " celých čísel" : " čísel") +
           " oddělených čárkou, každé" + range;
  case Form::Wire:
    return "„port N“ (port 0 až " + boundText(key.max) +
           "), „constant V“ (0 až 4294967295, také 0x...), „count R“ (0 "
           "až " +
           boundText(kMaxDioCountRate) +
           " kroků za sekundu) nebo „file SOUBOR“ (záznam .vcd, .sr nebo "
           ".csv)";
  case Form::Operation:
    return "název operace (Mv_...) nebo *";
  case Form::OutValue:
    return "výstupní hodnota operace";
  }
  return {};
}

Judgement judge(const Key &key, const toml::node *value) {
  if (!value)
    return key.required ? Judgement{Verdict::Missing, "missing"} : Judgement{};
  switch (key.form) {
  case Form::Table:
    return value->is_table() || value->is_array_of_tables()
               ? Judgement{}
               : refuse(Verdict::WrongForm, key);
  case Form::Number:
    return judgeNumber(key, *value);
  case Form::Whole:
    return judgeWhole(key, *value);
  case Form::Flag:
    return value->is_boolean() ? Judgement{} : refuse(Verdict::WrongForm, key);
  case Form::Numbers:
    return judgeNumbers(key, *value);
  default:
    return judgeText(key, *value);
  }
}

Judgement judgeText(std::string_view name, const char *tomlValue) {
  const Key *key = find(name);
  if (!key)
    return {Verdict::UnknownKey, "unknown key"};
  if (!tomlValue)
    return judge(*key, nullptr);
  toml::parse_result parsed;
  try {
    parsed = toml::parse("value = " + std::string(tomlValue));
  } catch (const toml::parse_error &) {
    return refuse(Verdict::WrongForm, *key);
  }
  return judge(*key, parsed.get("value"));
}

bool isOperation(std::string_view name) {
  return operationOuts().count(name) > 0;
}

std::span<const std::string_view> outValues(std::string_view operation) {
  const auto found = operationOuts().find(operation);
  if (found == operationOuts().end())
    return {};
  return found->second;
}

Judgement judgeOut(std::string_view operation, std::string_view out) {
  std::vector<std::string_view> names;
  for (const auto &[name, outs] : operationOuts()) {
    if (operation == "*" || operation == name)
      names.insert(names.end(), outs.begin(), outs.end());
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (std::find(names.begin(), names.end(), out) != names.end())
    return {};
  std::string known;
  for (std::string_view name : names)
    known += (known.empty() ? "" : ", ") + std::string(name);
  return {Verdict::OutOfRange,
          "\"" + std::string(out) + "\" is not an out-value of " +
              std::string(operation) +
              (known.empty() ? std::string(" (it has none)")
                             : " (it has: " + known + ")")};
}

} // namespace simcard::schema
