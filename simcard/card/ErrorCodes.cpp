#include "ErrorCodes.h"

#include <iterator>

#include "NeverDestroyed.h"

namespace simcard {

const std::vector<ErrorText> &errorTexts() {
  static const NeverDestroyed<std::vector<ErrorText>> table(std::vector<
                                                            ErrorText>{
      {MV_OK, "Informace", "Operace proběhla úspěšně."},
      {MV_ERR_UNKNOWN_DEVICE, "Chyba zařízení",
       "Zařízení s tímto názvem není zaregistrováno."},
      {MV_ERR_INVALID_HANDLE, "Chyba zařízení",
       "Neplatný identifikátor zařízení: zařízení není otevřeno nebo již "
       "bylo zavřeno."},
      {MV_ERR_NULL_POINTER, "Chyba parametru",
       "Místo adresy proměnné byl předán nulový ukazatel."},
      {MV_ERR_DEVICE_BUSY, "Chyba zařízení",
       "Zařízení je již otevřeno jiným identifikátorem."},
      {MV_ERR_NOT_SUPPORTED, "Nepodporovaná operace",
       "Tuto operaci zařízení nepodporuje."},
      {MV_ERR_INVALID_ARGUMENT, "Chyba parametru",
       "Hodnota parametru je mimo povolený rozsah."},
      {MV_ERR_INVALID_CHANNEL, "Chyba parametru", "Neplatné číslo kanálu."},
      {MV_ERR_INVALID_RATE, "Chyba parametru",
       "Vzorkovací frekvence je mimo rozsah zařízení."},
      {MV_ERR_INVALID_MODE, "Chyba parametru", "Neplatný režim činnosti."},
      {MV_ERR_NOT_CONFIGURED, "Chyba konfigurace",
       "Operace vyžaduje předchozí nastavení kanálů a časování."},
      {MV_ERR_NO_DATA, "Chyba generování",
       "Ve výstupním bufferu nejsou žádná data."},
      {MV_ERR_SAMPLE_RANGE, "Chyba dat",
       "Hodnota vzorku je mimo rozsah převodníku 0 až 4095."},
      {MV_ERR_UNDERRUN, "Chyba generování",
       "Výstupní buffer se vyprázdnil: generování bylo přerušeno, protože "
       "data nebyla dodána včas."},
      {MV_ERR_OVERRUN, "Chyba měření",
       "Vstupní buffer přetekl: naměřená data nebyla převzata včas."},
      {MV_ERR_ALREADY_RUNNING, "Chyba stavu", "Činnost již probíhá."},
      {MV_ERR_NOT_RUNNING, "Chyba stavu", "Činnost neprobíhá."},
      {MV_ERR_INVALID_COUNTER, "Chyba parametru", "Neplatné číslo čítače."},
      {MV_ERR_INVALID_PARAMETER, "Chyba parametru",
       "Neplatné číslo parametru čítače."},
      {MV_ERR_INVALID_VALUE, "Chyba parametru",
       "Hodnota parametru čítače je mimo povolený rozsah."},
      {MV_ERR_DEVICE_CLOSED, "Chyba zařízení",
       "Zařízení bylo během čekání zavřeno."},
      {MV_ERR_UNKNOWN_TYPE, "Chyba parametru",
       "Typ zařízení s tímto názvem neexistuje."},
      {MV_ERR_INFO_NUMBER, "Chyba parametru",
       "Číslo parametru typu zařízení je mimo rozsah 1 až 20000."},
      {MV_ERR_TYPE_INDEX, "Chyba parametru",
       "Pořadové číslo typu zařízení je mimo rozsah."},
      {MV_ERR_CONFIG, "Chyba konfigurace",
       "Konfigurační soubor simulované karty je chybný."},
      {MV_ERR_UNKNOWN_CODE, "Neznámá chyba", "Knihovna nezná tento kód chyby."},
      {MV_ERR_SIMULATED_FAULT, "Simulovaná chyba",
       "Chyba vyvolaná skriptem simulované karty."},
      {MV_ERR_INTERNAL, "Vnitřní chyba",
       "Vnitřní chyba knihovny: operace nebyla provedena."},
      {MV_ERR_BUSY, "Chyba stavu",
       "Zařízení právě provádí jinou operaci, zkuste ji znovu."},
      {MV_ERR_INVALID_PORT, "Chyba parametru",
       "Neplatné číslo digitálního portu."},
      {MV_ERR_PORT_DIRECTION, "Chyba parametru",
       "Port je nastaven jako vstup: nelze na něj zapisovat."},
      {MV_ERR_PORT_VALUE, "Chyba parametru",
       "Hodnota má více bitů, než kolik má digitální port."},
      {MV_ERR_IN_USE, "Chyba stavu",
       "Kanál nebo buffer právě používá probíhající měření, generování nebo "
       "předávání dat."},
      {MV_ERR_DEVICE_PARAMETER, "Chyba parametru",
       "Zařízení nemá parametr s tímto číslem."},
      {MV_ERR_READ_ONLY, "Chyba parametru",
       "Tento parametr zařízení lze pouze číst."},
      {MV_ERR_NO_DISPLAY, "Okno nelze otevřít",
       "Okno správy karty nelze otevřít: program neběží v grafickém "
       "prostředí (není nastavena proměnná DISPLAY ani WAYLAND_DISPLAY)."},
      {MV_ERR_NO_MANAGER, "Okno nelze otevřít",
       "Okno správy karty nelze otevřít: program simcardmanager nebyl "
       "nalezen."},
      {MV_ERR_MANAGER_FAILED, "Okno nelze otevřít",
       "Program okna správy karty simcardmanager se nepodařilo spustit nebo "
       "skončil chybou."},
      {MV_ERR_DEVICE_REMOVED, "Chyba zařízení",
       "Zařízení bylo odpojeno: činnost byla ukončena a identifikátor "
       "zařízení již neplatí. Po opětovném připojení je třeba zařízení "
       "znovu otevřít."},
  });
  return table.get();
}

// Walks the table from the start and returns a copy of the matching row. The scan compares codes,
// so it does not depend on the rows being in order, and a code whose row is missing falls through
// to the answer for unknown codes.
ErrorText errorTextFor(int32_t code) {
  for (const ErrorText &entry : errorTexts()) {
    if (entry.code == code)
      return entry;
  }
  // The code returned here is MV_ERR_UNKNOWN_CODE, not the one asked for, so a caller that wants
  // to show the original number must keep it. The wording repeats the table's row and has to be
  // changed together with it.
  return {MV_ERR_UNKNOWN_CODE, "Neznámá chyba",
          "Knihovna nezná tento kód chyby."};
}

const char *errorName(int32_t code) {
  // In code order from 1; the table above holds the users' texts.
  static constexpr const char *names[] = {
      "unknown device",   "invalid handle",
      "null pointer",     "device busy",
      "not supported",    "invalid argument",
      "invalid channel",  "invalid rate",
      "invalid mode",     "not configured",
      "no data",          "sample out of range",
      "underrun",         "overrun",
      "already running",  "not running",
      "invalid counter",  "invalid parameter",
      "invalid value",    "device closed",
      "unknown type",     "info number",
      "type index",       "configuration",
      "unknown code",     "simulated fault",
      "internal error",   "busy",
      "invalid port",     "port direction",
      "port value",       "in use",
      "device parameter", "read only",
      "no display",       "no manager",
      "manager failed",   "device removed"};
  static_assert(std::size(names) == MV_ERR_LAST);
  if (code < 1 || code > MV_ERR_LAST)
    return nullptr;
  return names[code - 1];
}

} // namespace simcard
