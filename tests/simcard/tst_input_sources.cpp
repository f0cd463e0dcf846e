// Each input channel's own source and the input's impairments, as a
// program acquires them through the exported interface under the virtual
// clock: every sample against the value the test works out from the
// documented formula, the loopback wiring as a setting, each impairment
// alone, a clock slip over a long loopback, the over-range count, and the
// same samples for the same seed.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <string>
#include <vector>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace {

constexpr double kRate = 10000;       // samples per second
constexpr int64_t kPeriodNs = 100000; // of kRate
// This is 2047.5, midway between codes 2047 and 2048. The gain and attenuation checks scale about
// it, so neither code is a fixed point of the scaling.
constexpr double kZero = 4095.0 / 2;  // the code of 0 V on -10..+10 V
constexpr const char *kDevice =
    "[[device]]\nname = \"D\"\ntype = \"MV-MF01\"\n";

// Holds one opened device for the length of a scope. `error` carries the text of a failed reset,
// or otherwise whatever the device reports about its settings, so an empty `error` means the
// settings text was accepted. Copying is disabled because two copies would close the same handle
// twice.
struct Opened {
  int32_t h = 0;
  int32_t code = -1;
  std::string error;
  // With `file` given, the text is treated as if read from that path, which lets relative paths in
  // it, such as "a.txt", be found beside it. The settings file itself need not exist on disk.
  Opened(const std::string &toml, const QString &file = {}) {
    char text[512] = {};
    const int32_t reset =
        file.isEmpty()
            ? mvSimReset(toml.c_str(), text, sizeof text)
            : mvSimResetAsFile(toml.c_str(), file.toUtf8().constData(), text,
                               sizeof text);
    // Chosen before the device is opened, so that from the open onwards card time moves only when
    // a test advances it.
    mvSimUseVirtualClock();
    if (reset != MV_OK) {
      error = text;
      code = reset;
      return;
    }
    code = Mv_Init_Driver(&h, "D");
    mvSimDeviceSettingsError("D", text, sizeof text);
    error = text;
  }
  ~Opened() {
    // `code` is MV_OK only after Mv_Init_Driver succeeded; a failed reset leaves its own code
    // there, and then there is no handle to close.
    if (code == MV_OK)
      Mv_Close_Driver(h);
  }
  Opened(const Opened &) = delete;
  Opened &operator=(const Opened &) = delete;
};

// The channels of `mask`, `ticks` ticks at kRate from now: per channel its
// samples, and the card time of tick 0.
struct Acquired {
  // Indexed by channel number, not by position in the scan; channels outside the mask stay empty.
  std::vector<std::vector<uint32_t>> channel =
      std::vector<std::vector<uint32_t>>(8);
  int64_t start = 0;
};

// Sets up the scan and the rate, then alternates between advancing the virtual clock and draining
// the buffer until every tick has been read. `mask` needs at least one of bits 0 to 7 set, because
// sample counts are divided by the number of scanned channels.
Acquired acquire(int32_t h, uint32_t mask, uint64_t ticks) {
  Acquired a;
  std::vector<int> scan;
  for (int c = 0; c < 8; ++c) {
    const bool on = mask & (1u << c);
    // Channels outside the mask are switched off explicitly, since a test may acquire twice on one
    // device: after mask 0x3F, a run with 0x80 must not still scan channels 0 to 5.
    Mv_Config_Acquisition(h, 0, 0, c, on ? 1 : 0);
    if (on)
      scan.push_back(c);
  }
  double rate = kRate, reserved = 0;
  Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  // The virtual clock stands still between this reading and the start, so it is the time of tick
  // 0.
  a.start = mvSimNowNs();
  if (Mv_Start_Acquisition(h, 2) != MV_OK)
    return a;
  // Room for the largest step, 50,000 ticks of every scanned channel. Draining after each step, 5
  // s of card time, keeps the amount waiting in the driver bounded on long runs.
  std::vector<uint32_t> samples(scan.size() * 50000);
  for (uint64_t done = 0; done < ticks;) {
    const uint64_t step = std::min<uint64_t>(ticks - done, 50000);
    mvSimAdvanceNs(int64_t(step) * kPeriodNs);
    uint32_t taken = 0;
    Mv_Get_Buffer_Data(h, samples.data(), uint32_t(step * scan.size()), &taken);
    // Samples arrive interleaved in scan order: with mask 0x0C the scan is {2, 3}, so samples 0,
    // 2, 4 go to channel 2 and 1, 3, 5 to channel 3. This needs each read to begin on a tick
    // boundary.
    for (uint32_t i = 0; i < taken; ++i)
      a.channel[size_t(scan[i % scan.size()])].push_back(samples[i]);
    // Counts ticks received, not ticks asked for, so after a short read the loop goes round again.
    // A read that brings nothing ends the loop, which would otherwise never finish.
    done += taken / scan.size();
    if (taken == 0)
      break;
  }
  Mv_Stop_Acquisition(h);
  // Gives each scanned channel exactly `ticks` entries, so callers can index up to that count.
  // Samples that never came show up as zeros and fail the comparison.
  for (int c : scan)
    a.channel[size_t(c)].resize(ticks);
  return a;
}

// Rounds to the nearest code first and then limits to the 12-bit range: 100.4 becomes 100, and
// -94.75 becomes 0.
uint32_t codeOf(long double value) {
  return uint32_t(std::clamp<long double>(std::round(value), 0, 4095));
}

// The periodic kinds at time t (seconds), as the header documents them.
long double wave(const QString &kind, long double amplitude, long double offset,
                 long double frequency, long double phase, long double t) {
  const long double turns = frequency * t + phase / 360;
  // Rounding down, not towards zero, keeps u in 0..1 for negative phases too: -33.3 degrees at t =
  // 0 is -0.0925 turns, which gives u = 0.9075.
  const long double u = turns - std::floor(turns);
  // Each shape runs between -1 and 1. Triangle and sawtooth start at 0 and rise: the triangle
  // peaks at u = 0.25 and is lowest at 0.75, while the sawtooth climbs to 1 at u = 0.5 and jumps
  // to -1 there. Any kind not named here is computed as a sawtooth.
  long double shape = 0;
  if (kind == "sine")
    shape = std::sin(2 * M_PIl * u);
  else if (kind == "square")
    shape = u < 0.5L ? 1 : -1;
  else if (kind == "triangle")
    shape = u < 0.25L ? 4 * u : u < 0.75L ? 2 - 4 * u : 4 * u - 4;
  else
    shape = u < 0.5L ? 2 * u : 2 * u - 2;
  return offset + amplitude * shape;
}

// Output 0 plays `table` in a loop from the start of the acquisition.
void playWithAcquisition(int32_t h, const std::vector<uint32_t> &table) {
  // Call this before acquire(): the tests then expect table[0] at tick 0 and table[k % size] at
  // tick k.
  double rate = kRate, reserved = 0;
  Mv_Config_Generating(h, 0, 0, 0, 1);
  Mv_Config_Timing_Generating(h, &rate, &reserved);
  Mv_Config_Generating_Mode(h, 2, 1, 1);
  uint32_t accepted = 0;
  Mv_Set_Buffer_Data(h, table.data(), uint32_t(table.size()), &accepted);
  // A failed QCOMPARE returns from this helper only; the failure is recorded, but the calling test
  // carries on.
  QCOMPARE(Mv_Start_Generating(h), MV_OK);
}

// Neighbouring entries differ by one code, so a sample's value tells which entry was played.
// Values run from 100 to 3999, clear of both ends of the scale, and start over after 3900 entries.
std::vector<uint32_t> ramp(uint32_t length) {
  std::vector<uint32_t> table(length);
  for (uint32_t j = 0; j < length; ++j)
    table[j] = 100 + j % 3900;
  return table;
}

// Per-channel parameters are addressed as a base number plus the channel. A channel's source is
// read through `text`, numeric settings through the return value.
double parameter(int32_t h, int32_t number, std::string *text = nullptr) {
  double value = 0;
  char buffer[MV_NAME_SIZE] = {};
  int32_t flags = 0;
  Mv_Get_Parameters(h, number, &value, buffer, &flags);
  if (text)
    *text = buffer;
  return value;
}

} // namespace

class TestInputSources : public QObject {
  Q_OBJECT

private slots:
  void cleanupTestCase() { mvSimReset(nullptr, nullptr, 0); }

  // Channels 2 to 5 each their own periodic wave over a constant device
  // signal; 0 and 1 keep it (their outputs play nothing).
  void eachChannelItsOwnWave() {
    // The [device.input] table applies to every channel without a table of its own. Its offset of
    // 100.4 also checks rounding, as channels 0 and 1 must read 100.
    const std::string text =
        std::string(kDevice) +
        "[device.input]\nkind = \"constant\"\noffset = "
        "100.4\n"
        "[device.input.2]\nkind = \"square\"\namplitude = "
        "500\noffset = 2000\nfrequency = 125\nphase = 10\n"
        "[device.input.3]\nkind = \"triangle\"\namplitude = "
        "1234.3\noffset = 2100\nfrequency = 125\nphase = "
        "-33.3\n"
        "[device.input.4]\nkind = \"sawtooth\"\namplitude = "
        "1777.7\noffset = 2048\nfrequency = 250\nphase = 7\n"
        "[device.input.5]\nkind = \"sine\"\namplitude = "
        "1500\noffset = 2048\nfrequency = 125\nphase = 45\n";
    Opened dev(text);
    QCOMPARE(dev.code, MV_OK);
    QCOMPARE(QString::fromStdString(dev.error), QString());
    // Separates the acquisition's start from the open by 0.4625 turns at 125 Hz, so a wave that
    // began afresh with the acquisition would not match one that follows card time.
    mvSimAdvanceMs(3.7);
    const Acquired a = acquire(dev.h, 0x3F, 400);
    struct Wave {
      int channel;
      QString kind;
      long double amplitude, offset, frequency, phase;
    };
    // These figures must stay the same as those in the settings text above.
    const Wave waves[] = {{2, "square", 500, 2000, 125, 10},
                          {3, "triangle", 1234.3L, 2100, 125, -33.3L},
                          {4, "sawtooth", 1777.7L, 2048, 250, 7},
                          {5, "sine", 1500, 2048, 125, 45}};
    for (uint64_t k = 0; k < 400; ++k) {
      // The sum is made in whole nanoseconds and converted once, so no rounding error builds up
      // from tick to tick.
      const long double t = (a.start + int64_t(k) * kPeriodNs) * 1e-9L;
      QCOMPARE(a.channel[0][k], 100u);
      QCOMPARE(a.channel[1][k], 100u);
      for (const Wave &w : waves)
        QVERIFY2(a.channel[size_t(w.channel)][k] ==
                     codeOf(wave(w.kind, w.amplitude, w.offset, w.frequency,
                                 w.phase, t)),
                 qPrintable(w.kind + " at tick " + QString::number(k)));
    }
    std::string source;
    parameter(dev.h, MV_DEV_CHANNEL_SOURCE + 2, &source);
    QCOMPARE(QString::fromStdString(source),
             QString("square 500 around 2000, 125 Hz, phase 10 deg"));
    // The scripting interface gives a channel its own signal as well.
    const MvSimChannelSignal sawtooth = {"sawtooth", 1000, 2000, 50, 91, 1};
    QCOMPARE(mvSimSetChannelSignal(dev.h, 7, &sawtooth), MV_OK);
    const MvSimChannelSignal ramp = {"ramp", 1000, 2000, 50, 0, 1};
    // Both refused calls must leave channel 7 on the sawtooth set just before, which the
    // acquisition below confirms.
    QCOMPARE(mvSimSetChannelSignal(dev.h, 7, &ramp), MV_ERR_INVALID_ARGUMENT);
    QCOMPARE(mvSimSetChannelSignal(dev.h, 8, &sawtooth),
             MV_ERR_INVALID_CHANNEL);
    const Acquired b = acquire(dev.h, 0x80, 100);
    for (uint64_t k = 0; k < 100; ++k)
      QCOMPARE(b.channel[7][k],
               codeOf(wave("sawtooth", 1000, 2000, 50, 91,
                           (b.start + int64_t(k) * kPeriodNs) * 1e-9L)));
  }

  // Input channels play their own recorded files.
  void eachChannelItsOwnFile() {
    QTemporaryDir dir;
    // The file is flushed and closed when `file` goes out of scope, before the device is opened
    // and reads it.
    const auto write = [&](const char *name, const QByteArray &lines) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(lines);
    };
    write("a.txt", "10\n20\n30\n");
    // The plain list holds codes, while the CSV with a header holds volts: -5 V is 5/20 of 4095,
    // or 1023.75, which rounds to 1024. Its rows are 0.1 ms apart, one tick at kRate.
    write("b.csv", "time,A,B\n0,0.0,-5.0\n0.0001,1.0,5.0\n");
    const std::string text =
        std::string(kDevice) +
        "[device.input]\nkind = \"constant\"\noffset = 7\n"
        "[device.input.2]\nkind = \"file\"\npath = \"a.txt\"\nloop = true\n"
        "[device.input.3]\nkind = \"file\"\npath = \"b.csv\"\nchannels = "
        "\"B\"\n";
    Opened dev(text, dir.filePath("card.toml"));
    QCOMPARE(QString::fromStdString(dev.error), QString());
    // Six ticks run a.txt through twice and go four ticks past the end of b.csv, which does not
    // loop. Channel 3 then reads 2048, not the device-wide constant 7.
    const Acquired a = acquire(dev.h, 0x0C, 6);
    const std::vector<uint32_t> looped = {10, 20, 30, 10, 20, 30};
    QCOMPARE(a.channel[2], looped);
    // -5 V and +5 V on -10..+10 V, then the idle level after the file.
    const std::vector<uint32_t> b = {1024, 3071, 2048, 2048, 2048, 2048};
    QCOMPARE(a.channel[3], b);
    std::string source;
    parameter(dev.h, MV_DEV_CHANNEL_SOURCE + 3, &source);
    QCOMPARE(QString::fromStdString(source), QString("file b.csv, channel B"));
    // A channel's own table names one file channel.
    std::string both = text;
    // Replaces the three characters "B", quotes included, so the channel's table now names two
    // file channels.
    both.replace(both.find("\"B\""), 3, "\"A,B\"");
    Opened two(both, dir.filePath("card.toml"));
    QVERIFY2(QString::fromStdString(two.error).contains(
                 "device.input.3.channels: one file channel for "
                 "input 3"),
             two.error.c_str());
  }

  // The loopback wiring from the file, changed at run time.
  void loopbackWiringIsASetting() {
    // Entry i of the list names the output wired to input i, and -1 leaves the input on its own
    // signal. Input 0 therefore reads the constant 5, and inputs 1 and 2 read outputs 0 and 1.
    Opened dev(std::string(kDevice) +
               "loopback = [-1, 0, 1]\ninput = { kind = \"constant\", offset "
               "= 5 }\n");
    QCOMPARE(QString::fromStdString(dev.error), QString());
    Mv_Set_AO(dev.h, 0, 1000);
    Mv_Set_AO(dev.h, 1, 3000);
    Acquired a = acquire(dev.h, 0x07, 3);
    QCOMPARE(a.channel[0], std::vector<uint32_t>(3, 5));
    QCOMPARE(a.channel[1], std::vector<uint32_t>(3, 1000));
    QCOMPARE(a.channel[2], std::vector<uint32_t>(3, 3000));
    QCOMPARE(parameter(dev.h, MV_DEV_LOOPBACK + 2), 1.0);
    const double one = 1, none = -1, two = 2;
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_LOOPBACK + 0, &one, nullptr),
             MV_OK);
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_LOOPBACK + 2, &none, nullptr),
             MV_OK);
    // There are only outputs 0 and 1, so 2 is refused. Input 2 must keep the -1 set just before,
    // and the second acquisition shows it reading the constant 5.
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_LOOPBACK + 2, &two, nullptr),
             MV_ERR_INVALID_ARGUMENT);
    // The arguments are input, then output: this call fails on output 5, the next on input 8.
    QCOMPARE(mvSimSetLoopback(dev.h, 1, 5), MV_ERR_INVALID_ARGUMENT);
    QCOMPARE(mvSimSetLoopback(dev.h, 8, 0), MV_ERR_INVALID_CHANNEL);
    a = acquire(dev.h, 0x07, 3);
    QCOMPARE(a.channel[0], std::vector<uint32_t>(3, 3000));
    QCOMPARE(a.channel[2], std::vector<uint32_t>(3, 5));
    std::string source;
    parameter(dev.h, MV_DEV_CHANNEL_SOURCE + 0, &source);
    QCOMPARE(QString::fromStdString(source),
             QString("output 1, else constant 5"));
  }

  // Each impairment alone on a constant input and on the loopback.
  void eachImpairment_data() {
    QTest::addColumn<QString>("impair");
    QTest::newRow("gain error") << "gain_error = 0.1";
    QTest::newRow("drift") << "drift = 100";
    QTest::newRow("delay and attenuation")
        << "loop_delay = 5\nloop_attenuation = 6";
  }
  void eachImpairment() {
    QFETCH(QString, impair);
    Opened dev(std::string(kDevice) +
               "input = { kind = \"constant\", offset = 1000 }\n[device."
               "impair]\n" +
               impair.toStdString() + "\n");
    QCOMPARE(QString::fromStdString(dev.error), QString());
    // Drift is counted from the open, so this time is noted before the clock moves.
    const int64_t opened = mvSimNowNs();
    // Gives the drift time to show: 100 codes a second makes 200 codes by tick 0, so the constant
    // 1000 reads 1200 there.
    mvSimAdvanceMs(2000);
    const std::vector<uint32_t> table = ramp(100);
    playWithAcquisition(dev.h, table);
    const Acquired a = acquire(dev.h, 0x05, 300);
    // The attenuation is in decibels of amplitude, so 6 dB leaves a factor of about 0.501.
    const long double factor = std::pow(10.0L, -6 / 20.0L);
    for (uint64_t k = 0; k < 300; ++k) {
      const long double t = (a.start + int64_t(k) * kPeriodNs) * 1e-9L;
      long double ch0 = table[k % 100], ch2 = 1000;
      if (impair.startsWith("gain")) {
        // Gain acts about 0 V, not about code 0: the constant 1000 becomes 2047.5 - 1047.5 * 1.1 =
        // 895.25 and reads 895.
        ch0 = kZero + (ch0 - kZero) * 1.1L;
        ch2 = kZero + (ch2 - kZero) * 1.1L;
      } else if (impair.startsWith("drift")) {
        ch0 += 100 * (t - opened * 1e-9L);
        ch2 += 100 * (t - opened * 1e-9L);
      } else {
        // For the first five ticks the output has not arrived yet, and input 0 reads its own
        // constant unattenuated. Tick 5 carries table[0] = 100, drawn towards 0 V to 1071. Input 2
        // is not on the loopback, so it stays at 1000.
        ch0 = k < 5 ? 1000 : kZero + (table[(k - 5) % 100] - kZero) * factor;
      }
      QVERIFY2(a.channel[0][k] == codeOf(ch0),
               qPrintable(QString("input 0, tick %1: %2, not %3")
                              .arg(k)
                              .arg(a.channel[0][k])
                              .arg(codeOf(ch0))));
      QCOMPARE(a.channel[2][k], codeOf(ch2));
    }
  }

  // The input's clock 100 ppm fast: on a loopback of 200,000 samples it
  // takes one output sample more every 10,000 samples, 20 by the end.
  void clockSlipsOverALongLoopback() {
    Opened dev(std::string(kDevice) + "[device.impair]\nclock_ppm = 100\n");
    // Exactly one full ramp, so every entry is distinct and the loop runs on from 3999 to 100.
    const std::vector<uint32_t> table = ramp(3900);
    playWithAcquisition(dev.h, table);
    const Acquired a = acquire(dev.h, 0x01, 200000);
    for (uint64_t k = 0; k < 200000; ++k) {
      // The integer division adds the extra samples in whole steps: tick 9999 plays sample 9999,
      // tick 10000 plays sample 10001.
      const uint64_t played = k + k / 10000; // (k P + k P 10^-4) / P
      if (a.channel[0][k] != table[played % table.size()])
        QFAIL(qPrintable(QString("tick %1 reads %2, not the output's sample "
                                 "%3")
                             .arg(k)
                             .arg(a.channel[0][k])
                             .arg(played)));
    }
    const uint32_t last = a.channel[0].back();
    // The last tick, 199999, has slipped 19 samples; the twentieth would come at tick 200000.
    // Adding 3900 before subtracting keeps the unsigned difference from wrapping when the ramp has
    // started over in between.
    QCOMPARE((last + 3900 - table[199999 % 3900]) % 3900, 19u);
  }

  // Gaussian noise of the RMS asked for, the same for the same seed.
  void noiseIsGaussianAndSeeded() {
    // Each run opens a fresh device and closes it on return, so equal samples can come only from
    // equal settings and seed.
    const auto run = [](int seed, double rms) {
      Opened dev(std::string(kDevice) +
                 "input = { kind = \"constant\", offset = 2000, seed = " +
                 std::to_string(seed) +
                 " }\nimpair = { noise_rms = " + std::to_string(rms) + " }\n");
      return acquire(dev.h, 0x24, 100000);
    };
    const Acquired a = run(5, 3.0), b = run(5, 3.0), c = run(6, 3.0);
    QCOMPARE(a.channel[2], b.channel[2]);
    QCOMPARE(a.channel[5], b.channel[5]);
    QVERIFY(a.channel[2] != c.channel[2]);
    // Two channels under one seed must still get different noise.
    QVERIFY(a.channel[2] != a.channel[5]);
    double sum = 0, squares = 0;
    int within1 = 0;
    for (uint32_t s : a.channel[2]) {
      const double d = double(s) - 2000;
      sum += d;
      squares += d * d;
      // Whole codes up to 3 away cover unrounded noise up to 3.5, or 1.17 sigma, hence a share
      // above the usual 68 %.
      within1 += std::fabs(d) <= 3 ? 1 : 0;
    }
    const double n = double(a.channel[2].size());
    // The mean of 100,000 samples has a standard error of about 0.0095, so 0.05 allows roughly
    // five of them.
    QVERIFY2(std::fabs(sum / n) < 0.05, qPrintable(QString::number(sum / n)));
    // Rounding adds 1/12 of a code squared to the variance.
    const double rms = std::sqrt(squares / n - 1.0 / 12);
    QVERIFY2(std::fabs(rms - 3.0) < 0.05, qPrintable(QString::number(rms)));
    // Within one sigma (rounded to whole codes): about 76 %, not uniform's
    // 58 %.
    QVERIFY2(within1 > 0.74 * n && within1 < 0.79 * n,
             qPrintable(QString::number(within1 / n)));
  }

  // Every impairment on at once: the same samples on every run.
  void everythingOnIsDeterministic() {
    const auto run = [] {
      // No seed is given here, so the default seed must repeat from run to run as well.
      Opened dev(std::string(kDevice) +
                 "impair = { noise_rms = 2, drift = 3, gain_error = -0.01, "
                 "loop_delay = 3, loop_attenuation = 1, clock_ppm = 50 }\n");
      playWithAcquisition(dev.h, ramp(1000));
      return acquire(dev.h, 0xFF, 20000);
    };
    const Acquired a = run(), b = run();
    for (int c = 0; c < 8; ++c)
      QCOMPARE(a.channel[size_t(c)], b.channel[size_t(c)]);
  }

  // Samples at the ends of the scale are counted per channel.
  void overRangeIsCounted() {
    // An amplitude of 3000 is more than half the scale, so the wave is cut off at both ends.
    Opened dev(std::string(kDevice) +
               "[device.input.3]\namplitude = 3000\nfrequency = 125\n");
    const Acquired a = acquire(dev.h, 0x0C, 1000);
    uint64_t railed = 0;
    for (uint32_t s : a.channel[3])
      railed += s == 0 || s == 4095;
    // Makes sure the equality below does not merely compare zero with zero.
    QVERIFY(railed > 100);
    QCOMPARE(parameter(dev.h, MV_DEV_OVER_RANGE + 3), double(railed));
    QCOMPARE(parameter(dev.h, MV_DEV_OVER_RANGE + 2), 0.0);
    uint64_t count = 0;
    QCOMPARE(mvSimOverRange(dev.h, 3, &count), MV_OK);
    QCOMPARE(count, railed);
    uint32_t value = 0;
    // A single reading counts as well, but it may or may not land on an end of the scale, so the
    // expected total depends on the value read.
    Mv_Get_SingleAcquisition(dev.h, 3, &value);
    QCOMPARE(parameter(dev.h, MV_DEV_OVER_RANGE + 3),
             double(railed + (value == 0 || value == 4095)));
  }

  // The run-time doors: Mv_Set_Parameters and the scripting interface set
  // what the file sets, within the schema's ranges.
  void impairmentsAtRunTime() {
    Opened dev(kDevice);
    // Refused values sit beside accepted ones for the same parameter: a loop delay must be a whole
    // number of samples, and NAN must not slip past the range check.
    const struct {
      int32_t number;
      double value;
      int32_t code;
    } cases[] = {{MV_DEV_NOISE_RMS, 1.5, MV_OK},
                 {MV_DEV_NOISE_RMS, -1, MV_ERR_INVALID_ARGUMENT},
                 {MV_DEV_OFFSET_DRIFT, -2, MV_OK},
                 {MV_DEV_GAIN_ERROR, 2, MV_ERR_INVALID_ARGUMENT},
                 {MV_DEV_GAIN_ERROR, 0.02, MV_OK},
                 {MV_DEV_LOOP_DELAY, 1.5, MV_ERR_INVALID_ARGUMENT},
                 {MV_DEV_LOOP_DELAY, 7, MV_OK},
                 {MV_DEV_LOOP_ATTENUATION, 3, MV_OK},
                 {MV_DEV_CLOCK_PPM, NAN, MV_ERR_INVALID_ARGUMENT},
                 {MV_DEV_CLOCK_PPM, -20, MV_OK}};
    for (const auto &c : cases) {
      QCOMPARE(Mv_Set_Parameters(dev.h, c.number, &c.value, nullptr), c.code);
      if (c.code == MV_OK)
        QCOMPARE(parameter(dev.h, c.number), c.value);
    }
    MvSimImpairments impair{};
    QCOMPARE(mvSimGetImpairments(dev.h, &impair), MV_OK);
    // Also shows that the refused -1 left the earlier 1.5 in place.
    QCOMPARE(impair.noiseRms, 1.5);
    QCOMPARE(impair.loopDelay, int64_t(7));
    QCOMPARE(impair.clockPpm, -20.0);
    impair.clockPpm = 1e6;
    QCOMPARE(mvSimSetImpairments(dev.h, &impair), MV_ERR_INVALID_ARGUMENT);
    // A zeroed structure switches every impairment off in one call.
    impair = {};
    QCOMPARE(mvSimSetImpairments(dev.h, &impair), MV_OK);
    QCOMPARE(parameter(dev.h, MV_DEV_NOISE_RMS), 0.0);
    const double zero = 0;
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_OVER_RANGE, &zero, nullptr),
             MV_ERR_READ_ONLY);
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_CHANNEL_SOURCE, nullptr, "x"),
             MV_ERR_READ_ONLY);
  }

  // Wrong channel tables, wiring and impairments are refused with the key
  // where they were written.
  void wrongSettingsAreRefused_data() {
    // Each text is appended inside the [[device]] table: plain keys such as `loopback` belong to
    // the device, and [device.input.8] opens a table beneath it. `reason` is only part of the
    // message, beginning with the full path of the offending key.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("channel 8") << "[device.input.8]\nkind = \"sine\""
                               << "device.input.8: unknown key";
    QTest::newRow("not a table") << "input = { 2 = 5 }"
                                 << "device.input.2: must be a table";
    QTest::newRow("kind of a channel")
        << "[device.input.2]\nkind = \"ramp\""
        << "device.input.2.kind: must be \"sine\"";
    QTest::newRow("a channel in a channel")
        << "[device.input.2.3]\nkind = \"sine\""
        << "device.input.2.3: unknown key";
    QTest::newRow("output 2") << "loopback = [0, 2]"
                              << "device.loopback: each output must be";
    QTest::newRow("half an output") << "loopback = [0.5]"
                                    << "device.loopback: each output must be";
    QTest::newRow("ppm") << "impair = { clock_ppm = 1e6 }"
                         << "device.impair.clock_ppm: must be a number";
    QTest::newRow("unknown impairment") << "impair = { hum = 1 }"
                                        << "device.impair.hum: unknown key";
  }
  void wrongSettingsAreRefused() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    Opened dev(std::string(kDevice) + text.toStdString() + "\n");
    QVERIFY2(QString::fromStdString(dev.error).contains(reason),
             dev.error.c_str());
  }
};

// The test class is declared in this .cpp, so the generated moc code has to be included after it
// for the Q_OBJECT parts to link.
QTEST_GUILESS_MAIN(TestInputSources)
#include "tst_input_sources.moc"
