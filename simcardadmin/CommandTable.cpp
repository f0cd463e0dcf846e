#include "CommandTable.h"

#include "CardSchema.h"
#include "DeviceSettings.h"
#include "ValueText.h"

namespace {

// Ends with a line break right after the heading, so the command lines printed by printOverview()
// follow directly.
constexpr const char *kOverview =
    R"(simcardadmin – správa simulované karty morvik_vez01

Použití: simcardadmin [--config SOUBOR] PŘÍKAZ [ARGUMENTY]

Příkazy:
)";

// The line break after the opening parenthesis is part of the text and makes the blank line
// between the commands and the options.
constexpr const char *kClosing = R"(
Volby:
  --config SOUBOR   pracuje s tímto souborem místo souboru, který čte knihovna
  -h, --help        nápověda; za příkazem nápověda k němu (set --help)
  --version         vypíše verzi

Konfigurační soubor je ten, který čte knihovna: soubor z proměnné
MORVIK_VEZ01_CONFIG, jinak $XDG_CONFIG_HOME/morvik_vez01/simcard.toml
(bez XDG_CONFIG_HOME ~/.config/morvik_vez01/simcard.toml), pokud existuje.
Bez souboru platí vestavěná konfigurace; první změna vytvoří uživatelský
soubor i jeho složku.

Každou změnu nejprve ověří knihovna karty a soubor se pak nahradí najednou:
nikdy nezůstane napůl zapsaný ani s konfigurací, kterou by knihovna odmítla.
Změní se jen to, co příkaz mění: komentáře a úprava textu zůstanou.
Současně spuštěné změny se provedou jedna po druhé. Zapisuje se jen do
obyčejného souboru, do kterého lze zapisovat. Relativní cesta k souboru
se bere vůči aktuální složce.

Návratový kód: 0 úspěch, 1 chybná konfigurace nebo neprovedená operace,
2 chybné použití (příkaz, argumenty nebo hodnoty).
)";

// The space is added only when there are arguments, so "path" gets none at its end. The arguments
// text may be empty but not null, since its first character is read.
std::string withArguments(const CommandTable::Command &command) {
  return std::string(command.name) + (*command.arguments ? " " : "") +
         command.arguments;
}

// A help text with each "{KEY}" replaced by the card's bounds of that key
// ("1 až 255"), which the help does not know itself.
std::string withBounds(std::string text) {
  for (size_t open = text.find('{'); open != std::string::npos;
       open = text.find('{', open)) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos)
      break;
    const MvSimKey key =
        CardSchema::key(text.substr(open + 1, close - open - 1));
    const std::string bounds = CardSchema::boundText(key.min) + " až " +
                               CardSchema::boundText(key.max);
    text.replace(open, close - open + 1, bounds);
    open += bounds.size();
  }
  return text;
}

} // namespace

const std::vector<CommandTable::Command> &CommandTable::commands() {
  static const std::vector<Command> list = {
      {"path", "", "vypíše konfigurační soubor, se kterým příkazy pracují",
       "Vypíše cestu ke konfiguračnímu souboru, který čte knihovna (nebo "
       "který\n"
       "určuje --config). Bez souboru vypíše, kam zapíše první změna.",
       0, 0, false},
      {"types", "", "vypíše typy zařízení, jak je vidí programy",
       "Vypíše typy zařízení, které knihovna zná, s jejich popisem\n"
       "(parametr 3), přes tytéž informační funkce, které volá infodemo.",
       0, 0, false},
      {"devices", "", "vypíše zaregistrované názvy zařízení a jejich typy",
       "Vypíše názvy zařízení, které lze otevřít funkcí Mv_Init_Driver, s\n"
       "typem a druhem zařízení.",
       0, 0, false},
      {"add", "NÁZEV TYP", "zaregistruje název zařízení pro typ",
       "Zaregistruje NÁZEV pro typ zařízení TYP (viz simcardadmin types), aby\n"
       "jej program mohl otevřít. Název má {device.name} bajtů v UTF-8 bez "
       "řídicích\n"
       "znaků. Název zaregistrovaný pro jiný typ je třeba nejprve odebrat.",
       2, 2, true},
      {"remove", "NÁZEV", "odebere název zařízení, i vestavěný",
       "Odebere zaregistrovaný NÁZEV. Vestavěný název (EXAM_GENERATE,\n"
       "EXAM_COUNTER) se odebere zápisem builtin_devices = 0 do sekce [card];\n"
       "ostatní vestavěné názvy se pak zapíší do souboru výslovně.",
       1, 1, true},
      {"show", "NÁZEV", "vypíše simulované signály a kmitočty zařízení",
       "Vypíše nastavení zařízení NÁZEV: vstupní signál multifunkčního\n"
       "zařízení nebo kmitočty čítačů, a rychlost času karty. Výchozí\n"
       "hodnoty jsou označeny (výchozí).",
       1, 1, false},
      {"set", "NÁZEV KLÍČ=HODNOTA...",
       "nastaví simulované signály a kmitočty zařízení", nullptr, 2, SIZE_MAX,
       true},
      {"speed", "[RYCHLOST]", "vypíše nebo nastaví rychlost času karty",
       "Bez argumentu vypíše rychlost času karty, jinak ji nastaví: 1 je\n"
       "skutečný čas, 60 spustí minutu času karty za sekundu. Platí pro\n"
       "celou kartu.",
       0, 1, true},
      {"check", "[SOUBOR]", "zkontroluje konfigurační soubor",
       "Načte SOUBOR (bez argumentu konfigurační soubor knihovny) knihovnou\n"
       "karty a otevře každé zaregistrované zařízení jako program. Chyby\n"
       "vypíše ve tvaru soubor:řádek: klíč: popis a skončí s kódem 1.",
       0, 1, false},
      {"unplug", "NÁZEV", "odpojí zařízení v běžících programech",
       "Odpojí zařízení NÁZEV ve všech běžících programech tohoto uživatele,\n"
       "které mají otevřené některé zařízení karty, jako by se karta vytáhla:\n"
       "činnost zařízení skončí, čekání na přerušení se vrátí a každá další\n"
       "operace s ním i jeho nové otevření vrátí kód 38 (zařízení bylo\n"
       "odpojeno), dokud se nepřipojí příkazem replug. Programy jiných\n"
       "uživatelů se nezmění. Konfigurační soubor se nemění.",
       1, 1, false},
      {"replug", "NÁZEV", "znovu připojí odpojené zařízení",
       "Znovu připojí zařízení NÁZEV v běžících programech tohoto uživatele:\n"
       "nové otevření funkcí Mv_Init_Driver pak uspěje; staré identifikátory\n"
       "zůstanou neplatné (kód 38), dokud je program nezavře.",
       1, 1, false},
      {"help", "[PŘÍKAZ]", "vypíše nápovědu", "Vypíše nápovědu k příkazu.", 0,
       1, false},
  };
  return list;
}

// The name must match exactly; abbreviations are not found. The pointer leads into the static
// list, so it stays valid and must not be freed. An unknown name gives null, which callers turn
// into a usage error.
const CommandTable::Command *CommandTable::find(const std::string &name) {
  for (const Command &command : commands()) {
    if (name == command.name)
      return &command;
  }
  return nullptr;
}

std::string CommandTable::usage(const Command &command) {
  return "simcardadmin " + withArguments(command);
}

void CommandTable::printOverview(std::ostream &out) {
  out << kOverview;
  // The longest entry, "set NÁZEV KLÍČ=HODNOTA...", has 25 characters and fits the width of 26. A
  // longer one needs a larger width to keep the summaries aligned.
  for (const Command &command : commands())
    out << "  " << valuetext::padded(withArguments(command), 26) << ' '
        << command.summary << '\n';
  out << kClosing;
}

void CommandTable::printCommandHelp(const Command &command, std::ostream &out) {
  out << "Použití: simcardadmin [--config SOUBOR] " << withArguments(command)
      << "\n\n";
  if (command.details) {
    out << withBounds(command.details) << '\n';
    if (std::string(command.name) == "speed")
      out << "Rychlost: " << CardSchema::key("card.speed").ruleCzech << ".\n";
  } else {
    out << "Nastaví klíče zařízení NÁZEV v jeho tabulce [[device]]:\n\n"
        << DeviceSettings::help() << '\n';
  }
  if (command.changesFile)
    out << "\nZměnu nejprve ověří knihovna karty; soubor se nahradí "
           "najednou.\n"
           "Změní se jen to, co příkaz mění: komentáře a úprava textu "
           "zůstanou.\n";
}
