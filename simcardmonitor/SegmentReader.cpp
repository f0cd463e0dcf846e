/*
 * Reads another process's monitor segment from its file and asks that process to go on publishing.
 * open() must succeed first, since it checks the layout that all later offsets rest on; watch() is
 * then called again and again, with the reading methods in between. The card writes while these
 * read, so states, samples, level points and calls are checked against sequence numbers or write
 * counts, and torn copies are taken again, skipped or trimmed. Messages about failures go to
 * error_ through fail(). The positions reached in samples and calls belong to the caller, as
 * cursors.
 */
#include "SegmentReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "card/SegmentFolder.h"
#include "morvik_vez01.h"

namespace ml = monitorlayout;

namespace {

// A watch lasts this long unless renewed, and is renewed this often: a
// monitor that goes away stops the card's publishing within the first.
constexpr int64_t kWatchNs = 600'000'000;
constexpr int64_t kRenewNs = 100'000'000;
constexpr const char kAskFailed[] = "program nelze požádat o zveřejňování";
constexpr const char kNoSlot[] = "takové místo zařízení segment nemá";
static_assert(kWatchNs <= ml::kMaxWatchNs);

// This clock is shared by the machine's processes and does not jump when the time of day is set,
// so a deadline taken from it means the same in the card's process.
int64_t monotonicNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// A fixed-size text field as a string, or empty when it has no end.
std::optional<std::string> text(const char *field, size_t size) {
  // The search stays within the field, since another process filled it and the end may be missing.
  // A field that starts with a zero byte gives an empty string, which is not the same as no value.
  const void *end = std::memchr(field, '\0', size);
  if (!end)
    return std::nullopt;
  return std::string(field, static_cast<const char *>(end) - field);
}

// An offset in the file, for read(). The slot must already be in range: a negative one would
// become a huge size_t.
constexpr size_t slotOffset(int slot) {
  return offsetof(ml::Segment, devices) +
         static_cast<size_t>(slot) * sizeof(ml::DeviceSlot);
}

constexpr size_t ringOffset(int slot, SegmentReader::Stream stream) {
  return slotOffset(slot) + (stream == SegmentReader::Stream::Output
                                 ? offsetof(ml::DeviceSlot, output)
                                 : offsetof(ml::DeviceSlot, input));
}

} // namespace

SegmentReader::~SegmentReader() { close(); }

void SegmentReader::close() {
  if (watchFd_ >= 0) {
    // The card may stop publishing at once.
    const int64_t never = 0;
    ::pwrite(watchFd_, &never, sizeof never,
             offsetof(ml::Segment, watchedUntilNs));
    ::close(watchFd_);
  }
  if (watchPage_)
    ::munmap(watchPage_, kWatchPageBytes);
  if (fd_ >= 0)
    ::close(fd_);
  // Back to the unopened state, so that close() can run again, as it does from open() and the
  // destructor.
  fd_ = watchFd_ = -1;
  watchPage_ = nullptr;
  lastWatchNs_ = 0;
}

bool SegmentReader::fail(const std::string &message) {
  error_ = message;
  return false;
}

// pread() reports a file cut short as a short count, where touching a mapped page would raise
// SIGBUS. A count below the one asked for, zero included, is a failure.
bool SegmentReader::read(void *to, size_t bytes, size_t offset) {
  const ssize_t n = ::pread(fd_, to, bytes, static_cast<off_t>(offset));
  if (n == static_cast<ssize_t>(bytes))
    return true;
  return fail(n < 0 ? std::string("čtení selhalo: ") + std::strerror(errno)
                    : "segment je zkrácený");
}

bool SegmentReader::open(const std::string &path) {
  close();
  error_.clear();
  path_ = path;
  fd_ = simcard::SegmentFolder::openRegular(path, O_RDONLY);
  if (fd_ < 0)
    return fail(errno == EINVAL  ? std::string("není obyčejný soubor")
                : errno == ELOOP ? std::string("je to symbolický odkaz")
                                 : std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return fail(std::strerror(errno));
  // The fixed start of every version: magic, version, size.
  char magic[8];
  uint32_t version = 0;
  uint32_t bytes = 0;
  if (!read(magic, sizeof magic, 0) ||
      !readValue(version, offsetof(ml::Segment, version)) ||
      !readValue(bytes, offsetof(ml::Segment, segmentBytes)))
    return fail("segment je zkrácený (" + std::to_string(st.st_size) +
                " bajtů)");
  // The version is compared before the size, so that a segment of another layout is named as such
  // and not reported as having a wrong size.
  if (std::memcmp(magic, ml::kMagic, sizeof magic) != 0)
    return fail("není segment monitoru (nebo ještě není vyplněný)");
  if (version != ml::kVersion)
    return fail("segment má rozvržení verze " + std::to_string(version) +
                ", tento monitor čte verzi " + std::to_string(ml::kVersion));
  // Both the size the segment states and the size of the file count; a longer file passes, a
  // shorter one does not.
  if (bytes != sizeof(ml::Segment) ||
      static_cast<uint64_t>(st.st_size) < sizeof(ml::Segment))
    return fail("segment je zkrácený nebo má jinou velikost (" +
                std::to_string(st.st_size) + " bajtů, očekáváno " +
                std::to_string(sizeof(ml::Segment)) + ")");
  char program[ml::kNameBytes];
  if (!readValue(pid_, offsetof(ml::Segment, pid)) ||
      !read(program, sizeof program, offsetof(ml::Segment, program)))
    return false;
  const auto name_ = text(program, sizeof program);
  if (!name_ || pid_ <= 0)
    return fail("hlavička segmentu je poškozená");
  program_ = *name_;
  return true;
}

bool SegmentReader::watch() {
  if (fd_ < 0)
    return false;
  const int64_t now = monotonicNs();
  // Can be called at each refresh: 40 ms after the last renewal it returns here, at 100 ms it
  // writes again. lastWatchNs_ moves only on success, so a failed renewal is tried again at the
  // next call.
  if (watchFd_ >= 0 && now - lastWatchNs_ < kRenewNs)
    return true;
  if (watchFd_ < 0 && !openForWatching())
    return false;
  // The deadline first, then the ticket the card sleeps on.
  const int64_t until = now + kWatchNs;
  // A card woken before the new deadline is written could find the old one passed and go back to
  // sleep.
  uint32_t ticket = 0;
  const size_t ticketAt = offsetof(ml::Segment, watchTicket);
  if (::pwrite(watchFd_, &until, sizeof until,
               offsetof(ml::Segment, watchedUntilNs)) != sizeof until ||
      ::pread(watchFd_, &ticket, sizeof ticket, ticketAt) != sizeof ticket) {
    fail(std::string(kAskFailed) + ": " + std::strerror(errno));
    return false;
  }
  // Only the change matters, so wrapping to 0 does no harm: a futex wait that still expects the
  // old value returns at once, and a card just about to sleep does not miss the wake.
  ++ticket;
  if (::pwrite(watchFd_, &ticket, sizeof ticket, ticketAt) != sizeof ticket)
    return fail(kAskFailed);
  // The kernel only looks the address up: a segment cut short makes this
  // fail, never fault.
  ::syscall(SYS_futex, static_cast<char *>(watchPage_) + ticketAt, FUTEX_WAKE,
            INT_MAX, nullptr, nullptr, 0);
  lastWatchNs_ = now;
  return true;
}

// The card sleeps on a futex word in the segment's first page; to wake it,
// that page must be mapped here too. Writing goes through pwrite(), which a
// segment cut short cannot turn into a fault.
bool SegmentReader::openForWatching() {
  // The path may by now name another file. Comparing device and inode makes sure that the deadline
  // goes into the very file that fd_ reads.
  watchFd_ = simcard::SegmentFolder::openRegular(path_, O_RDWR);
  struct stat opened {};
  struct stat watched {};
  if (watchFd_ < 0 || ::fstat(fd_, &opened) != 0 ||
      ::fstat(watchFd_, &watched) != 0 || opened.st_dev != watched.st_dev ||
      opened.st_ino != watched.st_ino) {
    if (watchFd_ >= 0)
      ::close(watchFd_);
    watchFd_ = -1;
    return fail(std::string(kAskFailed) + ": segment se mezitím změnil");
  }
  // MAP_SHARED lets the kernel match this address with the card's own mapping of the word. Read
  // access is enough, as the ticket is written with pwrite().
  void *page =
      ::mmap(nullptr, kWatchPageBytes, PROT_READ, MAP_SHARED, watchFd_, 0);
  if (page == MAP_FAILED) {
    ::close(watchFd_);
    watchFd_ = -1;
    return fail(std::string(kAskFailed) + ": " + std::strerror(errno));
  }
  watchPage_ = page;
  return true;
}

std::optional<std::vector<SegmentReader::Device>> SegmentReader::devices() {
  std::vector<Device> list;
  for (int i = 0; i < static_cast<int>(ml::kMaxDevices); ++i) {
    uint32_t kind = 0;
    char name[ml::kNameBytes];
    if (!readValue(kind, slotOffset(i) + offsetof(ml::DeviceSlot, kind)) ||
        !read(name, sizeof name,
              slotOffset(i) + offsetof(ml::DeviceSlot, name)))
      return std::nullopt;
    // With places 0 and 2 in use, the second entry of the list carries slot 2. That number, not
    // the position in the list, is what state(), samples() and history() take.
    if (kind == ml::kNoDevice)
      continue;
    const auto deviceName = text(name, sizeof name);
    if ((kind != ml::kMultifunction && kind != ml::kCounter) || !deviceName) {
      fail("místo zařízení " + std::to_string(i) + " je poškozené");
      return std::nullopt;
    }
    list.push_back({i, kind, *deviceName});
  }
  return list;
}

std::optional<std::vector<std::string>> SegmentReader::unpluggedNames() {
  const size_t at = offsetof(ml::Segment, unplugged);
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint64_t before = 0;
    uint64_t after = 0;
    ml::UnpluggedNames list{};
    if (!readValue(before, at + offsetof(ml::UnpluggedNames, sequence)) ||
        !read(&list.count, sizeof list - offsetof(ml::UnpluggedNames, count),
              at + offsetof(ml::UnpluggedNames, count)) ||
        !readValue(after, at + offsetof(ml::UnpluggedNames, sequence)))
      return std::nullopt;
    // An odd number means a write under way. 6 before and 6 after is a whole copy; 7 and 7, or 6
    // and 8, is tried again.
    if (before != after || before % 2 != 0)
      continue;
    // The copy is consistent by now, so a count out of range is damage and not a torn read. It has
    // to be checked before it limits the loop over names.
    if (list.count > ml::kMaxDevices) {
      fail("seznam odpojených zařízení je poškozený");
      return std::nullopt;
    }
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.count; ++i) {
      const auto name = text(list.names[i], sizeof list.names[i]);
      if (!name) {
        fail("seznam odpojených zařízení je poškozený");
        return std::nullopt;
      }
      names.push_back(*name);
    }
    return names;
  }
  fail("seznam odpojených zařízení se při čtení stále mění");
  return std::nullopt;
}

std::optional<ml::DeviceState> SegmentReader::state(int slot) {
  if (slot < 0 || slot >= static_cast<int>(ml::kMaxDevices)) {
    fail(kNoSlot);
    return std::nullopt;
  }
  const size_t seqAt = slotOffset(slot) + offsetof(ml::DeviceSlot, sequence);
  const size_t stateAt = slotOffset(slot) + offsetof(ml::DeviceSlot, state);
  // The card rewrites the state 25 times a second; a copy taken while it
  // wrote is taken again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint64_t before = 0;
    uint64_t after = 0;
    ml::DeviceState s{};
    if (!readValue(before, seqAt) || !readValue(s, stateAt) ||
        !readValue(after, seqAt))
      return std::nullopt;
    if (before != after || before % 2 != 0)
      continue;
    if (s.counterCount > ml::kCounters || s.portCount > ml::kMaxPorts) {
      fail("stav zařízení je poškozený");
      return std::nullopt;
    }
    // Sequence 0 is even and passes the test above although nothing was written; -1 tells this
    // from a state taken at time 0.
    if (before == 0)
      s.simTimeNs = -1; // not yet published
    return s;
  }
  fail("stav zařízení se při čtení stále mění");
  return std::nullopt;
}

std::optional<SegmentReader::Samples>
SegmentReader::samples(int slot, Stream stream, uint64_t &cursor,
                       uint64_t maxFrames) {
  if (slot < 0 || slot >= static_cast<int>(ml::kMaxDevices)) {
    fail(kNoSlot);
    return std::nullopt;
  }
  const size_t at = ringOffset(slot, stream);
  uint64_t written = 0;
  uint64_t runStart = 0;
  uint64_t milliHz = 0;
  uint32_t channels = 0;
  uint32_t mask = 0;
  int64_t microvoltsMin = 0;
  int64_t microvoltsMax = 0;
  // runStart is read before written. The other way round, a run begun in between could give a
  // runStart beyond the older written, which is rejected below as damage.
  if (!readValue(runStart, at + offsetof(ml::Ring, runStart)) ||
      !readValue(written, at + offsetof(ml::Ring, written)) ||
      !readValue(milliHz, at + offsetof(ml::Ring, rateMilliHz)) ||
      !readValue(channels, at + offsetof(ml::Ring, channels)) ||
      !readValue(mask, at + offsetof(ml::Ring, channelMask)) ||
      !readValue(microvoltsMin, at + offsetof(ml::Ring, microvoltsMin)) ||
      !readValue(microvoltsMax, at + offsetof(ml::Ring, microvoltsMax)))
    return std::nullopt;
  Samples out;
  if (written == 0 && runStart == 0 && channels == 0)
    return out; // nothing played or acquired yet
  // Zero channels would mean a division by zero below, and the mask must have one bit for each
  // channel: binary 1011 goes with 3.
  if (channels == 0 || channels > ml::kMaxChannels ||
      static_cast<uint32_t>(__builtin_popcount(mask)) != channels ||
      runStart > written) {
    fail("kruh vzorků je poškozený");
    return std::nullopt;
  }
  out.channels = channels;
  out.channelMask = mask;
  out.rate = static_cast<double>(milliHz) / 1000.0;
  // A range the card gives; the card's own when it gives none that is one.
  if (microvoltsMin != microvoltsMax) {
    out.voltsMin = static_cast<double>(microvoltsMin) / 1e6;
    out.voltsMax = static_cast<double>(microvoltsMax) / 1e6;
  }
  // Whole frames of the current run, no more than the ring still holds.
  uint64_t from = std::max(cursor, runStart);
  // Cursors are running sample numbers, counted over all channels. `restarted` tells the caller
  // that these samples do not follow on from the last ones; a cursor of 0 is a first read.
  if (cursor < runStart || cursor > written || cursor == 0)
    out.restarted = true;
  if (from > written)
    from = runStart;
  // Half the ring at most, so that the card can write another half before it reaches the samples
  // being copied. A caller further behind gets the newest ones and loses the older.
  const uint64_t limit =
      std::min<uint64_t>(maxFrames * channels, ml::kRingSamples / 2);
  if (written - from > limit) {
    from = written - limit;
    out.restarted = true;
  }
  // Moves up to the start of a frame, or the channels would be mixed up. With 3 channels, runStart
  // 100 and from 104, it skips 2 samples to 106; from 103 stays.
  from += (channels - (from - runStart) % channels) % channels;
  // The step up may pass written, and the unsigned difference would wrap.
  const uint64_t count = written > from ? written - from : 0;
  const uint64_t frames = count / channels;
  out.codes.resize(frames * channels);
  const size_t data = at + offsetof(ml::Ring, samples);
  uint64_t done = 0;
  // At most two rounds: 30 samples that start 10 before the ring's end are read as 10, then 20
  // from index 0.
  while (done < out.codes.size()) {
    const uint64_t index = (from + done) % ml::kRingSamples;
    const uint64_t run =
        std::min<uint64_t>(out.codes.size() - done, ml::kRingSamples - index);
    if (!read(out.codes.data() + done, run * sizeof(uint16_t),
              data + index * sizeof(uint16_t)))
      return std::nullopt;
    done += run;
  }
  // Samples the card overwrote while they were copied are older than the
  // ring's reach now: keep only what is still certainly intact.
  uint64_t writtenAfter = 0;
  if (!readValue(writtenAfter, at + offsetof(ml::Ring, written)))
    return std::nullopt;
  if (writtenAfter > from && writtenAfter - from > ml::kRingSamples) {
    // When the card is 7 samples more than a ring's length past `from`, the first 7 may be
    // overwritten; with 3 channels, 3 whole frames or 9 samples go, so that the rest still starts
    // with a frame.
    const uint64_t spoiled = std::min<uint64_t>(
        out.codes.size(), writtenAfter - from - ml::kRingSamples);
    const uint64_t dropFrames = (spoiled + channels - 1) / channels;
    out.codes.erase(out.codes.begin(),
                    out.codes.begin() +
                        static_cast<ptrdiff_t>(std::min<uint64_t>(
                            out.codes.size(), dropFrames * channels)));
    out.restarted = true;
  }
  for (uint16_t &code : out.codes)
    code = std::min<uint16_t>(code, MV_SAMPLE_CODE_MAX);
  // Counts the frames copied, with those dropped as overwritten; an unfinished frame at the end is
  // left for the next call. A failed read returns earlier and leaves the cursor alone.
  cursor = from + frames * channels;
  return out;
}

std::optional<std::vector<SegmentReader::LevelPoint>>
SegmentReader::history(int slot) {
  if (slot < 0 || slot >= static_cast<int>(ml::kMaxDevices)) {
    fail(kNoSlot);
    return std::nullopt;
  }
  const size_t at = slotOffset(slot) + offsetof(ml::DeviceSlot, history);
  uint64_t written = 0;
  if (!readValue(written, at + offsetof(ml::LevelHistory, written)))
    return std::nullopt;
  // No more than the ring holds (less the point being rewritten), whatever
  // the segment claims; a point rewritten while copied is left out.
  const uint64_t count = std::min<uint64_t>(written, ml::kHistoryPoints - 1);
  std::vector<LevelPoint> list;
  list.reserve(count);
  // 300 of 1200 gives 0.25; a fill above the capacity is held at 1, and a capacity of 0 gives 0.
  const auto level = [](uint64_t part, uint64_t whole) {
    return whole == 0 ? 0.0 : std::min(1.0, double(part) / double(whole));
  };
  for (uint64_t i = 0; i < count; ++i) {
    // Points are numbered from 1, and point n lies at n modulo the ring's length. The numbers run
    // from the oldest one still held up to written.
    const uint64_t n = written - count + 1 + i;
    const size_t pointAt = at + offsetof(ml::LevelHistory, points) +
                           (n % ml::kHistoryPoints) * sizeof(ml::LevelPoint);
    ml::LevelPoint copy;
    uint64_t after = 0;
    if (!read(&copy, sizeof copy, pointAt) ||
        !readValue(after, pointAt + offsetof(ml::LevelPoint, seq)))
      return std::nullopt;
    if (copy.seq.load(std::memory_order_relaxed) != n || after != n)
      continue;
    list.push_back({copy.simTimeNs, level(copy.outQueued, copy.outCapacity),
                    level(copy.inPending, copy.inCapacity),
                    (copy.marks & ml::kMarkUnderrun) != 0,
                    (copy.marks & ml::kMarkOverflow) != 0});
  }
  return list;
}

std::optional<std::vector<SegmentReader::Call>>
SegmentReader::calls(uint64_t &cursor) {
  uint64_t written = 0;
  if (!readValue(written, offsetof(ml::Segment, callsWritten)))
    return std::nullopt;
  std::vector<Call> list;
  if (written < cursor)
    cursor = 0; // the card started its list again
  // However many calls the segment claims, no more than the ring holds
  // (less the slot being rewritten) are read.
  const uint64_t count =
      std::min<uint64_t>(written - cursor, ml::kCallSlots - 1);
  for (uint64_t i = 0; i < count; ++i) {
    // With cursor 10 and written 13 this gives the calls 11, 12 and 13. A caller further behind
    // than the ring reaches gets only the newest.
    const uint64_t n = written - count + 1 + i;
    const size_t at = offsetof(ml::Segment, calls) +
                      (n % ml::kCallSlots) * sizeof(ml::CallSlot);
    ml::CallSlot copy;
    uint64_t after = 0;
    if (!read(&copy, sizeof copy, at) ||
        !readValue(after, at + offsetof(ml::CallSlot, seq)))
      return std::nullopt;
    const uint64_t before = copy.seq.load(std::memory_order_relaxed);
    if (before != n || after != n)
      continue; // being rewritten: that call is gone
    // Comes after the number test, so that a missing end means damage and not a half-written line.
    const auto line = text(copy.text, sizeof copy.text);
    if (!line) {
      fail("seznam volání je poškozený");
      return std::nullopt;
    }
    list.push_back({copy.result, *line});
  }
  // Calls skipped as rewritten are passed over for good, not tried again.
  cursor = std::max(cursor, written);
  return list;
}
