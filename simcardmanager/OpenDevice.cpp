/*
 * Opens a device through the library when constructed, keeps the resulting code and handle, and
 * closes the handle on destruction if the open succeeded. Callers look at openCode() first and
 * then hand the result of each later library call to check(), which signals failures. The
 * catalogue readers share one lookup and answer nothing, without a signal, when it fails.
 */
#include "OpenDevice.h"

#include <cstring>

#include "morvik_vez01.h"

OpenDevice::OpenDevice(const QString &name, QObject *parent)
    : QObject(parent), name_(name) {
  openCode_ = Mv_Init_Driver(&handle_, name.toUtf8().constData());
}

OpenDevice::~OpenDevice() {
  // A handle the library already closed (the configuration was loaded
  // again) answers 2, which changes nothing.
  if (isOpen())
    Mv_Close_Driver(handle_);
}

bool OpenDevice::check(int32_t code) {
  if (code != 0)
    emit failed(code);
  return code == 0;
}

std::optional<OpenDevice::Entry>
OpenDevice::catalogueEntry(int32_t number, int32_t flag) const {
  Entry entry;
  char text[MV_NAME_SIZE] = {};
  int32_t flags = 0;
  if (Mv_Get_Parameters(handle_, number, &entry.value, text, &flags) != 0 ||
      !(flags & flag))
    return std::nullopt;
  // The length is bounded by the buffer, so a text that fills it without a final zero is read no
  // further than its end.
  entry.text = QString::fromUtf8(text, qsizetype(strnlen(text, MV_NAME_SIZE)));
  return entry;
}

std::optional<double> OpenDevice::catalogueNumber(int32_t number) const {
  const auto entry = catalogueEntry(number, MV_INFO_FLAG_NUMBER);
  return entry ? std::optional(entry->value) : std::nullopt;
}

std::optional<QString> OpenDevice::catalogueText(int32_t number) const {
  const auto entry = catalogueEntry(number, MV_INFO_FLAG_TEXT);
  return entry ? std::optional(entry->text) : std::nullopt;
}

QString OpenDevice::message(int32_t code) {
  char caption[MV_ERROR_TEXT_SIZE] = {};
  char text[MV_ERROR_TEXT_SIZE] = {};
  Mv_Get_ErrorMessage(code, caption, text);
  auto whole = [](const char *buffer) {
    return QString::fromUtf8(buffer,
                             qsizetype(strnlen(buffer, MV_ERROR_TEXT_SIZE)));
  };
  return QString("%1: %2 (kód %3)").arg(whole(caption), whole(text)).arg(code);
}
