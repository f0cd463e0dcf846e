// Reads a WAV file the way a signal tool does, checking that its header
// describes exactly the file as it is on disk.
#pragma once

#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <optional>
#include <vector>

// Loads a recording into channel count, rate and samples, giving nullopt unless the file is a
// 44-byte header followed by 16-bit PCM and nothing else. Samples stay interleaved by channel, and
// valuesOf builds the sequence to compare them with.
struct WavFile {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;

  static std::optional<WavFile> read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") ||
        bytes.mid(8, 8) != "WAVEfmt " || bytes.mid(36, 4) != "data")
      return std::nullopt;
    // Neither reader checks bounds: header offsets lie within the 44 bytes tested above, sample
    // offsets within the data size matched to the file's.
    const auto u32 = [&](int at) {
      return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    const auto u16 = [&](int at) {
      return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    WavFile wav;
    wav.channels = u16(22);
    wav.rate = u32(24);
    const quint32 dataBytes = u32(40);
    // The RIFF size excludes its first 8 bytes, so a 2044-byte file must state 2036 there and 2000
    // data bytes.
    if (u32(4) != static_cast<quint32>(bytes.size()) - 8 ||
        dataBytes != static_cast<quint32>(bytes.size()) - 44 || u16(20) != 1 ||
        u16(34) != 16 || wav.channels == 0 || u16(32) != wav.channels * 2 ||
        u32(28) != wav.rate * wav.channels * 2 ||
        dataBytes % (wav.channels * 2) != 0)
      return std::nullopt;
    wav.samples.resize(dataBytes / 2);
    for (size_t i = 0; i < wav.samples.size(); ++i)
      wav.samples[i] = static_cast<int16_t>(u16(44 + static_cast<int>(i) * 2));
    return wav;
  }

  // The codes a recording of these 12-bit codes holds.
  static std::vector<int16_t> valuesOf(const std::vector<uint32_t> &codes) {
    std::vector<int16_t> values;
    // Centres each code on zero and fills 16 bits: 0 becomes -32768, 2048 becomes 0, 4095 becomes
    // 32752.
    for (uint32_t code : codes)
      values.push_back(
          static_cast<int16_t>((static_cast<int>(code) - 2048) * 16));
    return values;
  }
};
