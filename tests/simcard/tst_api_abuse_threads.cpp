// The card as a library in careless hands: every exported operation called
// with invalid and stale handles, null pointers and arguments out of range,
// on idle and on busy devices, and all of it from several threads at once
// while another thread closes and reopens the devices. The card must answer
// each call with a code it can explain, never with an internal error, a
// crash or a hang.
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedCard.h"
#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

using namespace mvsim;
using namespace std::chrono_literals;

namespace {

constexpr size_t kSamples = 4096;

// Input blocks counted by the data callback, which has no context of its
// own; the callback also calls the library back as a program may.
std::atomic<uint64_t> blocksSeen{0};
std::atomic<int32_t> callbackHandle{0};

void countingCallback(uint32_t, uint32_t, const uint32_t *, uint32_t) {
  ++blocksSeen;
  uint32_t level = 0;
  Mv_Get_Buffer_Status(callbackHandle, &level);
}

// The values one call is made with. Integer arguments come from `i` in the
// order the operation lists them, doubles passed by address from `d`;
// `nulls` replaces every address argument by a null pointer.
struct Args {
  int32_t h = 0;
  std::array<int32_t, 4> i{};
  std::array<double, 2> d{};
  std::string text;
  bool nulls = false;

  // What the operation may fill.
  uint32_t u = 0;
  uint32_t u2 = 0;
  int32_t s = 0;
  double x = 0;
  std::array<char, MV_ERROR_TEXT_SIZE> buffer{};
  std::array<char, MV_ERROR_TEXT_SIZE> buffer2{};
  std::vector<uint32_t> samples = std::vector<uint32_t>(kSamples);

  template <class T> T *p(T *pointer) const {
    return nulls ? nullptr : pointer;
  }
  const char *t() const { return nulls ? nullptr : text.c_str(); }
  // A count of samples with the buffer that holds them: a count beyond the
  // buffer goes with a null pointer, since no caller can hand more.
  uint32_t *samplesFor(uint32_t count) {
    return count <= samples.size() ? p(samples.data()) : nullptr;
  }
};

// Which device an operation works on.
enum class Target { None, Any, Generate, Counter };

struct Operation {
  const char *name;
  Target target;
  bool supported;    // false: the card answers "not supported" (5)
  bool hasAddresses; // takes an address the caller could pass as null
  int ints;          // how many of Args::i it uses
  int doubles;       // how many of Args::d it uses
  Args baseline;     // arguments a program would pass
  int32_t (*call)(Args &);
};

Args base(std::array<int32_t, 4> i = {}, std::array<double, 2> d = {},
          std::string text = {}) {
  Args a;
  a.i = i;
  a.d = d;
  a.text = std::move(text);
  return a;
}

// Every exported operation, with the arguments of a typical call.
const std::vector<Operation> &operations() {
  static const std::vector<Operation> table = {
      // Device, registry and error texts.
      {"Mv_Init_Driver", Target::None, true, true, 0, 0,
       base({}, {}, "EXAM_COUNTER"),
       [](Args &a) { return Mv_Init_Driver(a.p(&a.s), a.t()); }},
      {"Mv_Close_Driver", Target::Any, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Close_Driver(a.h); }},
      {"Mv_Get_ErrorMessage", Target::None, true, true, 1, 0, base({2}),
       [](Args &a) {
         return Mv_Get_ErrorMessage(a.i[0], a.p(a.buffer.data()),
                                    a.p(a.buffer2.data()));
       }},
      {"Mv_Driver_Version", Target::None, true, true, 0, 0, base(),
       [](Args &a) { return Mv_Driver_Version(a.p(&a.u)); }},
      {"Mv_Get_Parameters", Target::Any, true, true, 1, 0, base({1}),
       [](Args &a) {
         return Mv_Get_Parameters(a.h, a.i[0], a.p(&a.x), a.p(a.buffer.data()),
                                  a.p(&a.s));
       }},
      {"Mv_Set_Parameters", Target::Any, true, true, 1, 1,
       base({MV_DEV_COUNTER_RATE}, {1.0}, "text"),
       [](Args &a) {
         return Mv_Set_Parameters(a.h, a.i[0], a.p(&a.d[0]), a.t());
       }},
      {"Mv_Visual_Parameters", Target::Any, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Visual_Parameters(a.h); }},
      {"Mv_Visual_Administrate", Target::None, true, false, 0, 0, base(),
       [](Args &) { return Mv_Visual_Administrate(); }},

      // Information.
      {"Mv_Get_Number_Of_Types", Target::None, true, true, 0, 0, base(),
       [](Args &a) { return Mv_Get_Number_Of_Types(a.p(&a.s)); }},
      {"Mv_Get_DeviceType", Target::None, true, true, 1, 0, base({0}),
       [](Args &a) { return Mv_Get_DeviceType(a.p(a.buffer.data()), a.i[0]); }},
      {"Mv_Get_Info_DeviceType", Target::None, true, true, 1, 0,
       base({1}, {}, "MV-CT24"),
       [](Args &a) {
         return Mv_Get_Info_DeviceType(a.t(), a.i[0], a.p(&a.x),
                                       a.p(a.buffer.data()), a.p(&a.s));
       }},
      {"Mv_Get_Number_Of_Devices", Target::None, true, true, 0, 0, base(),
       [](Args &a) { return Mv_Get_Number_Of_Devices(a.p(&a.s)); }},
      {"Mv_Get_DeviceName", Target::None, true, true, 1, 0, base({0}),
       [](Args &a) { return Mv_Get_DeviceName(a.p(a.buffer.data()), a.i[0]); }},
      {"Mv_Get_Info_DeviceName", Target::None, true, true, 1, 0,
       base({1}, {}, "EXAM_COUNTER"),
       [](Args &a) {
         return Mv_Get_Info_DeviceName(a.t(), a.i[0], a.p(&a.x),
                                       a.p(a.buffer.data()), a.p(&a.s));
       }},

      // Analog output.
      {"Mv_Config_Generating", Target::Generate, true, false, 4, 0,
       base({0, 0, 0, 1}),
       [](Args &a) {
         return Mv_Config_Generating(a.h, a.i[0], a.i[1], a.i[2], a.i[3]);
       }},
      {"Mv_Config_Timing_Generating", Target::Generate, true, true, 0, 2,
       base({}, {1000.0, 0.0}),
       [](Args &a) {
         return Mv_Config_Timing_Generating(a.h, a.p(&a.d[0]), a.p(&a.d[1]));
       }},
      {"Mv_Config_Generating_Mode", Target::Generate, true, false, 3, 0,
       base({2, 1, 0}),
       [](Args &a) {
         return Mv_Config_Generating_Mode(a.h, a.i[0], a.i[1], a.i[2]);
       }},
      // i[0] is the count, i[1] the code every sample holds.
      {"Mv_Set_Buffer_Data", Target::Generate, true, true, 2, 0,
       base({1000, 2048}),
       [](Args &a) {
         std::fill(a.samples.begin(), a.samples.end(),
                   static_cast<uint32_t>(a.i[1]));
         const auto count = static_cast<uint32_t>(a.i[0]);
         return Mv_Set_Buffer_Data(a.h, a.samplesFor(count), count, a.p(&a.u));
       }},
      {"Mv_Get_Generating_Status", Target::Generate, true, true, 1, 0,
       base({0}),
       [](Args &a) { return Mv_Get_Generating_Status(a.h, a.i[0], a.p(&a.u)); }},
      {"Mv_Start_Generating", Target::Generate, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Start_Generating(a.h); }},
      {"Mv_Stop_Generating", Target::Generate, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Stop_Generating(a.h); }},
      {"Mv_Set_AO", Target::Generate, true, false, 2, 0, base({0, 2048}),
       [](Args &a) {
         return Mv_Set_AO(a.h, a.i[0], static_cast<uint32_t>(a.i[1]));
       }},

      // Analog input.
      {"Mv_Config_Acquisition", Target::Generate, true, false, 4, 0,
       base({0, 0, 0, 1}),
       [](Args &a) {
         return Mv_Config_Acquisition(a.h, a.i[0], a.i[1], a.i[2], a.i[3]);
       }},
      {"Mv_Config_Timing_Acquisition", Target::Generate, true, true, 0, 2,
       base({}, {1000.0, 0.0}),
       [](Args &a) {
         return Mv_Config_Timing_Acquisition(a.h, a.p(&a.d[0]), a.p(&a.d[1]));
       }},
      {"Mv_Start_Acquisition", Target::Generate, true, false, 1, 0, base({2}),
       [](Args &a) { return Mv_Start_Acquisition(a.h, a.i[0]); }},
      {"Mv_Stop_Acquisition", Target::Generate, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Stop_Acquisition(a.h); }},
      {"Mv_Start_Buffer_Data_Request", Target::Generate, true, true, 2, 0,
       base({-1, 100}),
       [](Args &a) {
         return Mv_Start_Buffer_Data_Request(
             a.h, a.nulls ? nullptr : countingCallback, a.i[0],
             static_cast<uint32_t>(a.i[1]), nullptr);
       }},
      {"Mv_Start_Buffer_Data_Request_Sync", Target::Generate, true, true, 2, 0,
       base({-1, 100}),
       [](Args &a) {
         return Mv_Start_Buffer_Data_Request_Sync(
             a.h, a.nulls ? nullptr : countingCallback, a.i[0],
             static_cast<uint32_t>(a.i[1]), nullptr);
       }},
      {"Mv_Stop_Buffer_Data_Request", Target::Generate, true, false, 0, 0,
       base(), [](Args &a) { return Mv_Stop_Buffer_Data_Request(a.h); }},
      {"Mv_Get_Buffer_Status", Target::Any, true, true, 0, 0, base(),
       [](Args &a) { return Mv_Get_Buffer_Status(a.h, a.p(&a.u)); }},
      {"Mv_Get_Buffer_Data", Target::Any, true, true, 1, 0, base({100}),
       [](Args &a) {
         const auto count = static_cast<uint32_t>(a.i[0]);
         return Mv_Get_Buffer_Data(a.h, a.samplesFor(count), count, a.p(&a.u));
       }},
      {"Mv_Get_State_Buffer_Data_Input", Target::Any, true, true, 0, 0,
       base(),
       [](Args &a) { return Mv_Get_State_Buffer_Data_Input(a.h, a.p(&a.u)); }},
      {"Mv_Get_SingleAcquisition", Target::Generate, true, true, 1, 0,
       base({0}),
       [](Args &a) { return Mv_Get_SingleAcquisition(a.h, a.i[0], a.p(&a.u)); }},

      // Digital inputs and outputs.
      {"Mv_Config_DIO", Target::Generate, true, false, 2, 0, base({0, 1}),
       [](Args &a) { return Mv_Config_DIO(a.h, a.i[0], a.i[1]); }},
      {"Mv_Get_DI", Target::Generate, true, true, 1, 0, base({0}),
       [](Args &a) { return Mv_Get_DI(a.h, a.i[0], a.p(&a.u)); }},
      {"Mv_Set_DO", Target::Generate, true, false, 2, 0, base({0, 1}),
       [](Args &a) {
         return Mv_Set_DO(a.h, a.i[0], static_cast<uint32_t>(a.i[1]));
       }},

      // Counters.
      {"Mv_Start_Counter", Target::Counter, true, false, 1, 0, base({0}),
       [](Args &a) { return Mv_Start_Counter(a.h, a.i[0]); }},
      {"Mv_Stop_Counter", Target::Counter, true, false, 1, 0, base({0}),
       [](Args &a) { return Mv_Stop_Counter(a.h, a.i[0]); }},
      {"Mv_Save_StartStop_Counter", Target::Counter, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Save_StartStop_Counter(a.h); }},
      {"Mv_Load_Counter", Target::Counter, true, false, 1, 0, base({0}),
       [](Args &a) { return Mv_Load_Counter(a.h, a.i[0]); }},
      {"Mv_Get_Counter", Target::Counter, true, true, 3, 0, base({0, 1, 0}),
       [](Args &a) {
         return Mv_Get_Counter(a.h, a.i[0], a.p(&a.u), a.i[1], a.i[2]);
       }},
      // i[1] is the value loaded.
      {"Mv_Set_Counter", Target::Counter, true, true, 3, 0, base({0, 0, 1}),
       [](Args &a) {
         a.u = static_cast<uint32_t>(a.i[1]);
         return Mv_Set_Counter(a.h, a.i[0], a.p(&a.u), a.i[2]);
       }},
      {"Mv_Save_Counter", Target::Counter, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Save_Counter(a.h); }},
      {"Mv_Set_Counter_Parameters", Target::Counter, true, false, 3, 0,
       base({0, CNT_PAR_CMP0, 100}),
       [](Args &a) {
         return Mv_Set_Counter_Parameters(a.h, a.i[0], a.i[1], a.i[2]);
       }},
      {"Mv_Save_Counter_Parameters", Target::Counter, true, false, 0, 0,
       base(), [](Args &a) { return Mv_Save_Counter_Parameters(a.h); }},
      {"Mv_Load_Counter_Status", Target::Counter, true, false, 0, 0, base(),
       [](Args &a) { return Mv_Load_Counter_Status(a.h); }},
      {"Mv_Get_Counter_Status", Target::Counter, true, true, 1, 0, base({0}),
       [](Args &a) { return Mv_Get_Counter_Status(a.h, a.i[0], a.p(&a.u)); }},
      {"Mv_Config_ScanCounter", Target::Counter, true, false, 2, 0,
       base({0, 0}),
       [](Args &a) { return Mv_Config_ScanCounter(a.h, a.i[0], a.i[1]); }},

      // Interrupts.
      {"Mv_Config_Ability_Generate_IRQ", Target::Counter, true, false, 2, 0,
       base({1, MV_IRQ_TIMER}),
       [](Args &a) {
         return Mv_Config_Ability_Generate_IRQ(a.h, a.i[0],
                                               static_cast<uint32_t>(a.i[1]));
       }},
      {"Mv_Config_IRQTimer", Target::Counter, true, true, 0, 2,
       base({}, {100.0, 0.0}),
       [](Args &a) {
         return Mv_Config_IRQTimer(a.h, a.p(&a.d[0]), a.p(&a.d[1]));
       }},
      // Positive limits block until card time moves; they have tests of
      // their own.
      {"Mv_Wait_For_IRQ", Target::Counter, true, true, 1, 0, base({0}),
       [](Args &a) {
         return Mv_Wait_For_IRQ(a.h, std::min(a.i[0], 0), a.p(&a.u),
                                a.p(&a.u2));
       }},
  };
  return table;
}

const std::array<int32_t, 8> HostileInts = {INT32_MIN, -2,      -1,       3, 24,
                                            4096,      0x10000, INT32_MAX};
const std::array<double, 9> HostileDoubles = {
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    -1.0,
    0.0,
    std::numeric_limits<double>::denorm_min(),
    1e-300,
    1e300,
    std::numeric_limits<double>::max()};
const std::array<const char *, 5> HostileTexts = {
    "", "EXAM_COUNTER ", "exam_counter", "\xff\xfe\x80", "MV-CT24\nEXAM"};

// Every variant of an operation's baseline with one argument made hostile:
// each integer and each double in turn, and the text.
std::vector<Args> hostileVariants(const Operation &op) {
  std::vector<Args> variants{op.baseline};
  for (int k = 0; k < op.ints; ++k) {
    for (int32_t value : HostileInts) {
      variants.push_back(op.baseline);
      variants.back().i[k] = value;
    }
  }
  for (int k = 0; k < op.doubles; ++k) {
    for (double value : HostileDoubles) {
      variants.push_back(op.baseline);
      variants.back().d[k] = value;
    }
  }
  if (!op.baseline.text.empty()) {
    for (const char *text : HostileTexts) {
      variants.push_back(op.baseline);
      variants.back().text = text;
    }
    variants.push_back(op.baseline);
    variants.back().text = std::string(100000, 'A');
  }
  return variants;
}

// The codes the card can explain, internal errors excepted.
bool isExplainedCode(int32_t code) {
  static const std::set<int32_t> codes = [] {
    std::set<int32_t> all;
    for (const ErrorText &entry : mvsim::errorCodes())
      all.insert(entry.code);
    all.erase(MV_ERR_INTERNAL);
    return all;
  }();
  return codes.count(code) > 0;
}

QString describe(const Operation &op, const Args &a, int32_t code) {
  QString values;
  for (int k = 0; k < op.ints; ++k)
    values += QStringLiteral(" i%1=%2").arg(k).arg(a.i[k]);
  for (int k = 0; k < op.doubles; ++k)
    values += QStringLiteral(" d%1=%2").arg(k).arg(a.d[k]);
  if (!a.text.empty())
    values +=
        QStringLiteral(" text=%1")
            .arg(QString::fromStdString(
                a.text.size() > 20 ? a.text.substr(0, 20) + "..." : a.text));
  return QStringLiteral("%1(h=%2%3%4) = %5")
      .arg(QLatin1String(op.name))
      .arg(a.h)
      .arg(values, a.nulls ? QStringLiteral(" nulls") : QString())
      .arg(code);
}

// The multifunction device at work: output playing its table, input
// delivering blocks of 100 samples to the counting callback.
bool startStreaming(int32_t h) {
  callbackHandle = h;
  double rate = 10000.0, reserved = 0.0;
  std::vector<uint32_t> table(1000, 2048);
  uint32_t accepted = 0;
  return Mv_Config_Generating(h, 0, 0, 0, 1) == 0 &&
         Mv_Config_Timing_Generating(h, &rate, &reserved) == 0 &&
         Mv_Config_Generating_Mode(h, 2, 1, 0) == 0 &&
         Mv_Set_Buffer_Data(h, table.data(), 1000, &accepted) == 0 &&
         Mv_Start_Generating(h) == 0 &&
         Mv_Config_Acquisition(h, 0, 0, 0, 1) == 0 &&
         Mv_Config_Timing_Acquisition(h, &rate, &reserved) == 0 &&
         Mv_Start_Acquisition(h, 2) == 0 &&
         Mv_Start_Buffer_Data_Request_Sync(h, countingCallback, -1, 100,
                                           nullptr) == 0;
}

// The counter device at work: four counters running with a comparator
// each, the interrupt timer at 1000 Hz and every interrupt source enabled.
bool startCounting(int32_t h) {
  bool ok = true;
  for (int32_t c = 0; c < 4; ++c) {
    ok = ok && Mv_Set_Counter_Parameters(h, c, CNT_PAR_CMP0, 50) == 0 &&
         Mv_Set_Counter_Parameters(h, c, CNT_PAR_CMP0_IRQ, 1) == 0 &&
         Mv_Start_Counter(h, c) == 0;
  }
  double timer = 1000.0, reserved = 0.0;
  return ok && Mv_Save_Counter_Parameters(h) == 0 &&
         Mv_Save_StartStop_Counter(h) == 0 &&
         Mv_Config_Ability_Generate_IRQ(h, 1, 0xFF30) == 0 &&
         Mv_Config_IRQTimer(h, &timer, &reserved) == 0;
}

// The two example devices, opened on a fresh card with the virtual clock.
struct OpenDevices {
  ScriptedCard card;
  int32_t generate = 0;
  int32_t counter = 0;
  bool opened = Mv_Init_Driver(&generate, "EXAM_GENERATE") == MV_OK &&
                Mv_Init_Driver(&counter, "EXAM_COUNTER") == MV_OK;

  int32_t handleFor(Target target) const {
    return target == Target::Generate ? generate : counter;
  }

  bool makeBusy() { return startStreaming(generate) && startCounting(counter); }
};

// Runs one call on fresh devices, lets card time run on, and closes the
// devices again. Returns what went wrong, empty when nothing did.
QString runVariant(const Operation &op, Args a, bool busy) {
  OpenDevices devices;
  if (!devices.opened || (busy && !devices.makeBusy()))
    return QStringLiteral("%1: devices could not be prepared")
        .arg(QLatin1String(op.name));
  if (op.target != Target::None)
    a.h = devices.handleFor(op.target);
  const int32_t code = op.call(a);
  if (!isExplainedCode(code))
    return QStringLiteral("unexplained code: ") + describe(op, a, code);
  // Whatever the call configured now runs for a while.
  mvsim::advanceMs(50);
  uint32_t status = 0, flag = 0;
  const int32_t wait = Mv_Wait_For_IRQ(devices.counter, 0, &status, &flag);
  if (!isExplainedCode(wait))
    return QStringLiteral("interrupts broken after ") + describe(op, a, code);
  // Closing must work whatever state the call left; only the call's own
  // close may have come first.
  const bool closedByCall =
      QLatin1String(op.name) == QLatin1String("Mv_Close_Driver") && code == 0;
  for (int32_t h : {devices.generate, devices.counter}) {
    const int32_t closed = Mv_Close_Driver(h);
    if (closed != MV_OK &&
        !(closedByCall && h == a.h && closed == MV_ERR_INVALID_HANDLE))
      return QStringLiteral("close failed (%1) after ").arg(closed) +
             describe(op, a, code);
  }
  return {};
}

// Aborts the process when a stress run does not end in time: a hung join
// would otherwise only end at the test runner's timeout, without a word.
class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "stress run hung: threads did not end\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

} // namespace

class ApiAbuseTest : public QObject {
  Q_OBJECT

private slots:
  // The window operations would start the administration window for every
  // call: without a display they answer at once.
  void initTestCase() {
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
  }

  // The table names every exported operation exactly once.
  void tableCoversEveryOperation() {
#define MV_NAME(op) std::string(#op),
    const std::set<std::string> exported = {MV_FOR_EACH_OPERATION(MV_NAME)};
#undef MV_NAME
    std::multiset<std::string> tested;
    for (const Operation &op : operations())
      tested.insert(op.name);
    QCOMPARE(std::set<std::string>(tested.begin(), tested.end()), exported);
    QCOMPARE(tested.size(), exported.size());
  }

  void invalidAndStaleHandlesAreRefused() {
    OpenDevices devices;
    QVERIFY(devices.opened);
    int32_t stale = 0;
    QCOMPARE(Mv_Init_Driver(&stale, "EXAM_GENERATE"), MV_ERR_DEVICE_BUSY);
    QCOMPARE(Mv_Close_Driver(devices.generate), 0);
    stale = devices.generate;
    QStringList problems;
    for (const Operation &op : operations()) {
      if (op.target == Target::None)
        continue;
      for (int32_t h : {0, -1, INT32_MIN, INT32_MAX, stale}) {
        Args a = op.baseline;
        a.h = h;
        const int32_t code = op.call(a);
        if (code != MV_ERR_INVALID_HANDLE)
          problems << describe(op, a, code);
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(Mv_Close_Driver(stale), MV_ERR_INVALID_HANDLE);
  }

  // Every operation on the handle of an unplugged device, busy when it
  // went, answers the one code, with good arguments and with null ones,
  // on either device and on both kinds of operation (those the device's
  // type lacks as well); the close last, which releases the handle.
  void unpluggedHandlesAnswerRemoved() {
    QStringList problems;
    for (bool nulls : {false, true}) {
      OpenDevices devices;
      QVERIFY(devices.opened);
      QVERIFY(devices.makeBusy());
      QCOMPARE(mvSimUnplug("EXAM_GENERATE"), MV_OK);
      QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK);
      for (const Operation &op : operations()) {
        if (op.target == Target::None ||
            op.name == std::string("Mv_Close_Driver"))
          continue;
        for (int32_t h : {devices.generate, devices.counter}) {
          Args a = op.baseline;
          a.h = h;
          a.nulls = nulls;
          const int32_t code = op.call(a);
          if (code != MV_ERR_DEVICE_REMOVED)
            problems << describe(op, a, code);
        }
      }
      Args reopen = operations().front().baseline;
      if (operations().front().call(reopen) != MV_ERR_DEVICE_REMOVED)
        problems << QStringLiteral("Mv_Init_Driver opened an unplugged name");
      for (int32_t h : {devices.generate, devices.counter}) {
        QCOMPARE(Mv_Close_Driver(h), MV_ERR_DEVICE_REMOVED);
        QCOMPARE(Mv_Close_Driver(h), MV_ERR_INVALID_HANDLE);
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void nullPointersAreRefused() {
    QStringList problems;
    for (const Operation &op : operations()) {
      if (!op.hasAddresses)
        continue;
      OpenDevices devices;
      QVERIFY(devices.opened);
      Args a = op.baseline;
      a.h = devices.handleFor(op.target);
      a.nulls = true;
      const int32_t code = op.call(a);
      const int32_t expected =
          op.supported ? MV_ERR_NULL_POINTER : MV_ERR_NOT_SUPPORTED;
      if (code != expected)
        problems << describe(op, a, code);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  // Operations of one kind of device, called on the other kind.
  void operationsOfTheOtherDeviceAreNotSupported() {
    OpenDevices devices;
    QVERIFY(devices.opened);
    QStringList problems;
    for (const Operation &op : operations()) {
      if (op.target != Target::Generate && op.target != Target::Counter)
        continue;
      Args a = op.baseline;
      a.h = devices.handleFor(op.target == Target::Generate ? Target::Counter
                                                            : Target::Generate);
      const int32_t code = op.call(a);
      if (code != MV_ERR_NOT_SUPPORTED)
        problems << describe(op, a, code);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  // Each argument of each operation in turn out of range, on idle devices
  // and on devices at work; afterwards card time runs on and both devices
  // must still close.
  void hostileArgumentsGetErrorCodes_data() {
    QTest::addColumn<bool>("busy");
    QTest::newRow("idle devices") << false;
    QTest::newRow("busy devices") << true;
  }

  void hostileArgumentsGetErrorCodes() {
    QFETCH(bool, busy);
    QStringList problems;
    for (const Operation &op : operations()) {
      for (const Args &variant : hostileVariants(op)) {
        const QString problem = runVariant(op, variant, busy);
        if (!problem.isEmpty())
          problems << problem;
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  // Settings of a [[device]] table that the device's own parts read when it
  // opens: a wrong one is the configuration's fault, not an internal error.
  void wrongDeviceSettingsAreConfigurationErrors_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("setting");
    QTest::newRow("interrupt queue of 0") << "EXAM_COUNTER"
                                          << "irq_queue = 0";
    QTest::newRow("rate as text") << "EXAM_COUNTER"
                                  << "counter_rates = [\"fast\"]";
    QTest::newRow("input signal of no kind") << "EXAM_GENERATE"
                                             << "input = { kind = \"ramp\" }";
    // Read until memory runs out, were it read at all.
    QTest::newRow("input signal from a device file")
        << "EXAM_GENERATE"
        << "input = { kind = \"file\", path = \"/dev/zero\" }";
  }

  void wrongDeviceSettingsAreConfigurationErrors() {
    QFETCH(QString, device);
    QFETCH(QString, setting);
    const std::string type =
        device == QLatin1String("EXAM_COUNTER") ? "MV-CT24" : "MV-MF01";
    ScriptedCard card("[[device]]\nname = \"" + device.toStdString() +
                      "\"\ntype = \"" + type + "\"\n" + setting.toStdString() +
                      "\n");
    QVERIFY(card.configError().empty());
    int32_t h = 0;
    int32_t code = Mv_Init_Driver(&h, device.toUtf8().constData());
    // The analog input keeps its device open and refuses its own work.
    if (code == MV_OK) {
      code = Mv_Config_Acquisition(h, 0, 0, 0, 1);
      Mv_Close_Driver(h);
    }
    QCOMPARE(code, int32_t(MV_ERR_CONFIG));
  }

  // The longest wait ends when its limit has passed in card time, without
  // its deadline overflowing.
  void longestWaitEndsAtItsLimit() {
    OpenDevices devices;
    QVERIFY(devices.opened);
    std::atomic<int32_t> code{-1};
    uint32_t status = 7, flag = 0;
    std::thread waiter([&] {
      code = Mv_Wait_For_IRQ(devices.counter, INT32_MAX, &status, &flag);
    });
    while (mvsim::waitingCalls(devices.counter).value_or(0) == 0)
      std::this_thread::sleep_for(1ms);
    mvsim::advanceMs(double(INT32_MAX) - 1);
    std::this_thread::sleep_for(20ms);
    const bool endedEarly = code != -1;
    mvsim::advanceMs(1);
    waiter.join();
    QVERIFY(!endedEarly);
    QCOMPARE(code.load(), 0);
    QCOMPARE(flag, 1u);
    QCOMPARE(status, 0u);
  }

  // A call blocked in the longest wait returns as soon as another thread
  // closes the device, under the real clock.
  void blockedWaitEndsWhenTheDeviceCloses() {
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    std::atomic<int32_t> code{-1};
    std::thread waiter([&] {
      uint32_t status = 0, flag = 0;
      code = Mv_Wait_For_IRQ(h, INT32_MAX, &status, &flag);
    });
    while (mvsim::waitingCalls(h).value_or(0) == 0)
      std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(Mv_Close_Driver(h), 0);
    waiter.join();
    QVERIFY(std::chrono::steady_clock::now() - start < 2s);
    QCOMPARE(code.load(), int32_t(MV_ERR_DEVICE_CLOSED));
  }

  // Calls that were already inside the library when another thread closed
  // the device hold the device, no longer its handle. Whatever they start
  // must end with the device: no input block may arrive once every handle
  // is closed, and nothing may run on a device that is gone.
  void callsInsideDuringACloseLeaveNothingRunning() {
    ScriptedCard card({}, ScriptedCard::ClockMode::Real);
    mvsim::useRealClock(100.0);
    std::atomic<int32_t> handle{0};
    auto open = [&] {
      int32_t h = 0;
      double rate = 100000.0, reserved = 0.0;
      if (Mv_Init_Driver(&h, "EXAM_GENERATE") != 0 ||
          Mv_Config_Acquisition(h, 0, 0, 0, 1) != 0 ||
          Mv_Config_Timing_Acquisition(h, &rate, &reserved) != 0)
        return false;
      handle = h;
      return true;
    };
    QVERIFY(open());
    std::atomic<bool> stop{false};
    // A close sets the input back to idle; an acquisition and a request
    // that both were under way then would start it again.
    std::vector<std::thread> starters;
    for (int t = 0; t < 4; ++t) {
      starters.emplace_back([&, t] {
        while (!stop) {
          if (t % 2 == 0)
            Mv_Start_Acquisition(handle, 2);
          else
            Mv_Start_Buffer_Data_Request_Sync(handle, countingCallback, -1, 10,
                                              nullptr);
        }
      });
    }
    // A fixed time rather than a number of closes: the race is rare, and
    // a sanitizer build manages far fewer closes in the same time.
    const auto end = std::chrono::steady_clock::now() + 3s;
    uint64_t closes = 0;
    while (std::chrono::steady_clock::now() < end) {
      QCOMPARE(Mv_Close_Driver(handle), 0);
      QVERIFY(open());
      ++closes;
    }
    qInfo("%llu closes", static_cast<unsigned long long>(closes));
    stop = true;
    for (std::thread &starter : starters)
      starter.join();
    QCOMPARE(Mv_Close_Driver(handle), 0);
    const uint64_t blocksAtClose = blocksSeen;
    std::this_thread::sleep_for(50ms);
    QCOMPARE(blocksSeen.load(), blocksAtClose);
  }

  // Several threads call every operation with good and bad arguments while
  // one closes and reopens the devices and one waits for interrupts, for a
  // fixed time under the real clock, sped up. Besides the two example
  // devices, which the callers treat as badly as they like, two more stay
  // at work (input blocks arriving, interrupts at 1000 Hz) and only get
  // queries, so that closes meet running deliveries and waits.
  void severalThreadsAtOnce() {
    ScriptedCard card("[[device]]\nname = \"STREAM\"\ntype = \"MV-MF01\"\n"
                      "[[device]]\nname = \"COUNTING\"\ntype = \"MV-CT24\"\n",
                      ScriptedCard::ClockMode::Real);
    QVERIFY(card.configError().empty());
    mvsim::useRealClock(20.0);
    constexpr int kCallers = 4;
    constexpr auto kRunTime = 3s;
    const std::vector<Operation> &ops = operations();
    // Handles: the example devices, then the ones kept at work.
    enum { Generate, Counter, Stream, Counting, DeviceCount };
    const std::array<const char *, DeviceCount> names = {
        "EXAM_GENERATE", "EXAM_COUNTER", "STREAM", "COUNTING"};
    std::array<std::atomic<int32_t>, DeviceCount> handles{};
    auto startWork = [&](int device, int32_t h) {
      const bool multifunction = device == Generate || device == Stream;
      return multifunction ? startStreaming(h) : startCounting(h);
    };
    for (int device = 0; device < DeviceCount; ++device) {
      int32_t h = 0;
      QCOMPARE(Mv_Init_Driver(&h, names[device]), 0);
      handles[device] = h;
      QVERIFY(startWork(device, h));
    }
    const std::set<std::string> queries = {
        "Mv_Get_Generating_Status", "Mv_Get_Buffer_Status", "Mv_Get_Counter",
        "Mv_Load_Counter", "Mv_Wait_For_IRQ"};

    blocksSeen = 0;
    std::atomic<bool> stop{false};
    std::mutex problemsMutex;
    QStringList problems;
    auto report = [&](const QString &problem) {
      std::lock_guard lock(problemsMutex);
      if (problems.size() < 20)
        problems << problem;
    };
    std::vector<std::vector<uint64_t>> counts(
        kCallers, std::vector<uint64_t>(ops.size(), 0));
    uint64_t reopened = 0, waits = 0, interrupts = 0;

    auto caller = [&](int index) {
      std::mt19937 random(static_cast<uint32_t>(index + 1));
      auto chance = [&](int oneIn) { return random() % oneIn == 0; };
      while (!stop) {
        const size_t k = random() % ops.size();
        const Operation &op = ops[k];
        // Closing and opening belong to the reopening thread.
        if (QLatin1String(op.name) == QLatin1String("Mv_Close_Driver") ||
            QLatin1String(op.name) == QLatin1String("Mv_Init_Driver"))
          continue;
        Args a = op.baseline;
        const bool generating = op.target == Target::Generate;
        const bool atWork = queries.count(op.name) > 0 && chance(2);
        a.h = handles[atWork ? (generating ? Stream : Counting)
                             : (generating ? Generate : Counter)];
        if (op.ints > 0 && chance(3))
          a.i[random() % op.ints] = HostileInts[random() % HostileInts.size()];
        if (op.doubles > 0 && chance(3))
          a.d[random() % op.doubles] =
              HostileDoubles[random() % HostileDoubles.size()];
        a.nulls = chance(16);
        if (chance(16))
          a.h = HostileInts[random() % HostileInts.size()];
        const int32_t code = op.call(a);
        ++counts[index][k];
        if (!isExplainedCode(code))
          report(QStringLiteral("unexplained code: ") + describe(op, a, code));
      }
    };
    auto reopener = [&] {
      std::mt19937 random(99);
      while (!stop) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % 20000));
        const int device = static_cast<int>(random() % DeviceCount);
        int32_t h = 0;
        const int32_t closed = Mv_Close_Driver(handles[device]);
        const int32_t opened = Mv_Init_Driver(&h, names[device]);
        if (closed != 0 || opened != 0)
          report(QStringLiteral("reopen %1: close %2, open %3")
                     .arg(QLatin1String(names[device]))
                     .arg(closed)
                     .arg(opened));
        handles[device] = h;
        // Back at work at once; the callers may well disturb the example
        // devices, so the codes do not matter here.
        startWork(device, h);
        ++reopened;
      }
    };
    auto waiter = [&] {
      std::mt19937 random(7);
      while (!stop) {
        uint32_t status = 0, flag = 0;
        const int32_t code = Mv_Wait_For_IRQ(
            handles[random() % 2 ? Counting : Counter],
            static_cast<int32_t>(random() % 20), &status, &flag);
        ++waits;
        interrupts += code == 0 && flag == 0;
        if (!isExplainedCode(code))
          report(QStringLiteral("wait: unexplained code %1").arg(code));
      }
    };

    std::vector<std::thread> threads;
    for (int index = 0; index < kCallers; ++index)
      threads.emplace_back(caller, index);
    threads.emplace_back(reopener);
    threads.emplace_back(waiter);
    std::this_thread::sleep_for(kRunTime);
    {
      Watchdog watchdog(30s);
      stop = true;
      for (std::thread &thread : threads)
        thread.join();
      for (const std::atomic<int32_t> &h : handles)
        QCOMPARE(Mv_Close_Driver(h), 0);
    }

    uint64_t total = 0;
    QStringList perOperation;
    for (size_t k = 0; k < ops.size(); ++k) {
      // Opening and closing are the reopening thread's calls.
      const QLatin1String name(ops[k].name);
      uint64_t calls = name == QLatin1String("Mv_Init_Driver") ||
                               name == QLatin1String("Mv_Close_Driver")
                           ? reopened
                           : 0;
      for (const auto &perThread : counts)
        calls += perThread[k];
      total += calls;
      perOperation
          << QStringLiteral("%1 %2").arg(QLatin1String(ops[k].name)).arg(calls);
    }
    qInfo("%llu calls from %d threads in %lld s: %llu reopenings, %llu waits "
          "of the waiting thread (%llu interrupts), %llu input blocks",
          static_cast<unsigned long long>(total + waits), kCallers + 2,
          static_cast<long long>(kRunTime.count()),
          static_cast<unsigned long long>(reopened),
          static_cast<unsigned long long>(waits),
          static_cast<unsigned long long>(interrupts),
          static_cast<unsigned long long>(blocksSeen.load()));
    qInfo("%s", qPrintable(perOperation.join(QStringLiteral(", "))));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(reopened > 0);
    QVERIFY(interrupts > 0);
    QVERIFY(blocksSeen > 0);
  }
};

QTEST_GUILESS_MAIN(ApiAbuseTest)
#include "tst_api_abuse_threads.moc"
