// The default card's samples, compared with the ones an earlier build
// acquired (data/default_samples.txt): the built-in devices' test signal on
// every input channel, the kinds a program may switch to, single readings
// and the loopback of both outputs, each through the exported interface
// under the virtual clock. A change that alters one sample of these fails
// here. MV_WRITE_DEFAULT_SAMPLES=FILE writes the file anew instead.
#include <QFile>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace {

// A case's samples as the file keeps them: their number, a hash of all of
// them and the first ones, so a difference shows where it begins.
struct Record {
  size_t count = 0;
  uint64_t hash = 0;
  std::vector<uint32_t> head;
};

constexpr size_t kHead = 48;

Record recordOf(const std::vector<uint32_t> &samples) {
  Record r;
  r.count = samples.size();
  r.hash = 0xcbf29ce484222325ull; // FNV-1a over the samples' bytes
  for (uint32_t s : samples)
    for (int b = 0; b < 4; ++b)
      r.hash = (r.hash ^ ((s >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
  r.head.assign(samples.begin(),
                samples.begin() + std::min(kHead, samples.size()));
  return r;
}

class Device {
public:
  explicit Device(const char *name = "EXAM_GENERATE") {
    code = Mv_Init_Driver(&h, name);
  }
  ~Device() {
    if (code == MV_OK)
      Mv_Close_Driver(h);
  }
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;
  int32_t h = 0;
  int32_t code = -1;
};

// Channels `mask` at `rate`, started, `ms` of card time later every sample
// acquired.
std::vector<uint32_t> acquire(int32_t h, uint32_t mask, double rate,
                              double ms) {
  for (int32_t c = 0; c < 8; ++c)
    if (mask & (1u << c))
      Mv_Config_Acquisition(h, 0, 0, c, 1);
  double reserved = 0;
  Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  if (Mv_Start_Acquisition(h, 2) != MV_OK)
    return {};
  mvSimAdvanceMs(ms);
  std::vector<uint32_t> samples(1u << 20);
  uint32_t taken = 0;
  Mv_Get_Buffer_Data(h, samples.data(), uint32_t(samples.size()), &taken);
  samples.resize(taken);
  Mv_Stop_Acquisition(h);
  return samples;
}

void resetVirtual() {
  QCOMPARE(mvSimReset(nullptr, nullptr, 0), MV_OK);
  mvSimUseVirtualClock();
}

std::map<std::string, std::vector<uint32_t>> acquireAll() {
  std::map<std::string, std::vector<uint32_t>> cases;
  {
    resetVirtual();
    Device dev;
    cases["sine, all channels, 10 kS/s, 25 ms"] =
        acquire(dev.h, 0xFF, 10000, 25);
    // Past the sine's first period: the codes kept from it are used.
    mvSimAdvanceMs(7.3);
    cases["sine, channels 1 3 6, 500 kS/s, 45 ms"] =
        acquire(dev.h, 0x4A, 500000, 45);
  }
  const char *kinds[][2] = {{"constant", "constant 1234.4"},
                            {"noise", "noise 700 around 2100, seed 77"},
                            {"sine", "sine 2500 of 1234.5 Hz, clipped"}};
  const MvSimInputSignal kindSignals[] = {{"constant", 0, 1234.4, 0, 0},
                                          {"noise", 700, 2100, 0, 77},
                                          {"sine", 2500, 2048, 1234.5, 0}};
  for (int k = 0; k < 3; ++k) {
    resetVirtual();
    Device dev;
    mvSimSetInputSignal(dev.h, &kindSignals[k]);
    cases[kinds[k][1]] = acquire(dev.h, 0x83, 20000, 10);
  }
  {
    resetVirtual();
    Device dev;
    std::vector<uint32_t> single;
    for (int step = 0; step < 40; ++step) {
      uint32_t value = 0;
      Mv_Get_SingleAcquisition(dev.h, step % 8, &value);
      single.push_back(value);
      mvSimAdvanceNs(1234567);
    }
    cases["single readings, every channel"] = single;
  }
  {
    // Levels set by Mv_Set_AO read back on inputs 0 and 1.
    resetVirtual();
    Device dev;
    Mv_Set_AO(dev.h, 0, 1000);
    Mv_Set_AO(dev.h, 1, 3900);
    cases["held levels read back"] = acquire(dev.h, 0x07, 10000, 5);
  }
  {
    // Both outputs play a table that starts with the acquisition.
    resetVirtual();
    Device dev;
    double rate = 10000, reserved = 0;
    Mv_Config_Generating(dev.h, 0, 0, 0, 1);
    Mv_Config_Generating(dev.h, 1, 0, 0, 1);
    Mv_Config_Timing_Generating(dev.h, &rate, &reserved);
    Mv_Config_Generating_Mode(dev.h, 2, 1, 1);
    std::vector<uint32_t> table;
    for (uint32_t j = 0; j < 2 * 250; ++j)
      table.push_back(uint32_t(2047 + 2047 * std::sin(2 * M_PI * j / 250.0)));
    uint32_t accepted = 0;
    Mv_Set_Buffer_Data(dev.h, table.data(), uint32_t(table.size()), &accepted);
    Mv_Start_Generating(dev.h);
    cases["both outputs played back"] = acquire(dev.h, 0x0F, 10000, 30);
    Mv_Stop_Generating(dev.h);
  }
  return cases;
}

QString lineOf(const std::string &name, const Record &r) {
  QString line = QString::fromStdString(name) + "\t" +
                 QString::number(r.count) + "\t" + QString::number(r.hash, 16) +
                 "\t";
  for (size_t i = 0; i < r.head.size(); ++i)
    line += (i ? " " : "") + QString::number(r.head[i]);
  return line;
}

} // namespace

class TestDefaultSamples : public QObject {
  Q_OBJECT

private slots:
  void cleanupTestCase() { mvSimReset(nullptr, nullptr, 0); }

  void sameAsBefore() {
    const auto cases = acquireAll();
    QStringList lines;
    for (const auto &[name, samples] : cases)
      lines << lineOf(name, recordOf(samples));
    if (const QByteArray out = qgetenv("MV_WRITE_DEFAULT_SAMPLES");
        !out.isEmpty()) {
      QFile file(QString::fromLocal8Bit(out));
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write((lines.join('\n') + '\n').toUtf8());
      QSKIP("the samples were written");
    }
    QFile file(QStringLiteral(DEFAULT_SAMPLES));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList before =
        QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), before.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
      QCOMPARE(lines[i], before[i]);
  }
};

QTEST_GUILESS_MAIN(TestDefaultSamples)
#include "tst_default_samples.moc"
