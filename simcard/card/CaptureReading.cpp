/*
 * Dispatches on the file's ending: .sr and .csv go to readers that are given the converter range,
 * anything else is loaded without it as one channel.
 */
#include "CaptureReading.h"

#include "CsvReader.h"
#include "SessionReader.h"
#include "SignalFile.h"

namespace simcard {

AnalogCapture readAnalogCapture(const std::string &path,
                                const ConverterRange &range) {
  const std::string extension = captureExtension(path);
  if (extension == ".sr")
    return SessionReader::analog(path, range);
  if (extension == ".csv")
    return CsvReader::analog(path, range);
  AnalogCapture file;
  file.channels.push_back(SignalFile::load(path));
  return file;
}

} // namespace simcard
