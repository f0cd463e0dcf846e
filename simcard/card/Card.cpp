#include "Card.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "ErrorCodes.h"
#include "ManagerWindow.h"

namespace simcard {

namespace {

const char *environment(const char *name) {
  const char *value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

// The first line a run writes into the journal file, so that a user can
// tell the runs of several programs in one file apart.
std::string journalHeader(const std::string &configLine) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return std::string(Journal::kHeaderStart) + " program " +
         program_invocation_short_name + ", process " +
         std::to_string(::getpid()) + ", " + date + ", " + configLine;
}

} // namespace

std::string configFilePath() {
  if (const char *file = environment("MORVIK_VEZ01_CONFIG"))
    return file;
  const std::string path = userConfigFilePath();
  std::error_code error;
  return std::filesystem::exists(path, error) ? path : std::string();
}

std::string userConfigFilePath() {
  std::string base;
  if (const char *config = environment("XDG_CONFIG_HOME"))
    base = config;
  else if (const char *home = environment("HOME"))
    base = std::string(home) + "/.config";
  else
    return {};
  return base + "/morvik_vez01/simcard.toml";
}

// The process's card, made at the first call. A child made by fork()
// inherits a copy of the parent's card without its threads, with its locks
// as the parent's threads held them at that moment: the child can neither
// use nor destroy it (joining a thread that is not there, destroying a
// condition that threads of the parent wait on, would never return). The
// child leaves it as it is and makes a card of its own at its first call.
//
// At the process's exit the card ends (Card::end()) but stays in memory:
// threads of the program may still call in while exit() runs, and must
// neither find it freed nor wait for it.
class CardInstance {
public:
  CardInstance() = default;
  CardInstance(const CardInstance &) = delete;
  CardInstance &operator=(const CardInstance &) = delete;
  ~CardInstance() {
    ended_.store(true, std::memory_order_release);
    std::lock_guard lock(making_);
    if (owned_)
      owned_->end();
    // Kept, never destroyed: a call that was already inside still uses it.
    [[maybe_unused]] Card *kept = owned_.release();
  }

  bool ended() const { return ended_.load(std::memory_order_acquire); }

  Card &get() {
    if (Card *card = card_.load(std::memory_order_acquire))
      return *card;
    std::lock_guard lock(making_);
    if (!owned_) {
      owned_.reset(new Card);
      card_.store(owned_.get(), std::memory_order_release);
    }
    return *owned_;
  }

  // Held across fork(), so that a child never finds it held by a thread it
  // does not have.
  void beforeFork() { making_.lock(); }
  void afterForkInParent() { making_.unlock(); }
  // In the child, right after fork(): only this thread runs.
  void afterForkInChild() {
    making_.unlock();
    // Left behind, never destroyed.
    [[maybe_unused]] Card *parents = owned_.release();
    card_.store(nullptr, std::memory_order_release);
  }

private:
  std::mutex making_; // held while the card is made
  std::unique_ptr<Card> owned_;
  std::atomic<Card *> card_ = nullptr;
  std::atomic<bool> ended_ = false;
};

namespace {

// Made when the library is loaded, before any thread of the card exists.
CardInstance theCard;

[[maybe_unused]] const int registeredForFork = ::pthread_atfork(
    [] { theCard.beforeFork(); }, [] { theCard.afterForkInParent(); },
    [] { theCard.afterForkInChild(); });

} // namespace

Card &Card::instance() { return theCard.get(); }

bool Card::ended() { return theCard.ended(); }

Card::Card() {
  // Another process of the owner asks through the monitor segment.
  publisher_.setPlugHandler([this](const std::string &name, bool plugIn) {
    return plugIn ? replug(name) : unplug(name);
  });
  reset(std::nullopt);
}

Card::~Card() { closeAll(); }

void Card::end() {
  clock_.limitWaits(std::chrono::steady_clock::now() + kEndWait);
  ManagerWindow::endAllWaits();
  closeAll();
  // A segment kept for a device that stays unplugged goes with the process.
  publisher_.end();
  clock_.stop();
}

std::shared_ptr<const Config> Card::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

std::string Card::configError() const {
  std::lock_guard lock(mutex_);
  return configError_;
}

void Card::apply(std::shared_ptr<const Config> config) {
  clock_.configure(config->virtualClock ? Clock::Mode::Virtual
                                        : Clock::Mode::Real,
                   config->speed);
  script_.clear();
  for (const FaultRule &rule : config->faults)
    script_.addFault(rule);
  for (const OverrideRule &rule : config->overrides)
    script_.addOverride(rule);
  journal_.setCapacity(config->memoryJournal.value_or(0));
  openJournalFile(config->journalFile, config->file.empty()
                                           ? "built-in configuration"
                                           : "configuration " + config->file);
}

// MORVIK_VEZ01_JOURNAL wins over the configuration's own journal key, and
// holds even when the configuration is refused.
void Card::openJournalFile(const std::string &configured,
                           const std::string &configLine) {
  const char *named = environment("MORVIK_VEZ01_JOURNAL");
  journal_.setFile(named ? named : configured, journalHeader(configLine));
}

void Card::settingsRefused(const std::string &reason) {
  std::fprintf(stderr, "morvik_vez01: configuration error: %s\n",
               reason.c_str());
  std::lock_guard lock(settingsMutex_);
  settingsError_ = reason;
}

std::string Card::settingsError() const {
  std::lock_guard lock(settingsMutex_);
  return settingsError_;
}

std::string Card::reset(const std::optional<std::string> &configText,
                        const std::string &file) {
  ManagerWindow::endAllWaits();
  closeAll();
  {
    std::lock_guard lock(mutex_);
    unplugged_.clear();
  }
  publisher_.setUnplugged({});
  journal_.clear();
  {
    std::lock_guard lock(settingsMutex_);
    settingsError_.clear();
  }
  std::shared_ptr<const Config> config;
  std::string error;
  try {
    if (configText)
      config = std::make_shared<Config>(configText->empty()
                                            ? builtinConfig()
                                            : parseConfig(*configText, file));
    else if (const std::string path = configFilePath(); !path.empty())
      config = std::make_shared<Config>(loadConfigFile(path));
    else
      config = std::make_shared<Config>(builtinConfig());
  } catch (const std::exception &e) {
    error = e.what();
    // The message goes to the terminal as well, since the programs only show
    // the short text that belongs to the code.
    std::fprintf(stderr, "morvik_vez01: configuration error: %s\n", e.what());
  }
  if (config) {
    apply(config);
  } else {
    script_.clear();
    journal_.setCapacity(0);
    openJournalFile({}, "configuration refused: " + error);
  }
  std::lock_guard lock(mutex_);
  config_ = config;
  configError_ = error;
  return error;
}

size_t Card::openCount() const {
  std::lock_guard lock(mutex_);
  return devices_.size();
}

int32_t Card::open(const char *name, int32_t *handle) {
  if (!name || !handle)
    return MV_ERR_NULL_POINTER;
  // Read no further than a name can be long: a text without its end within
  // MV_NAME_SIZE bytes is no registered name.
  const size_t length = strnlen(name, MV_NAME_SIZE);
  if (length == MV_NAME_SIZE)
    return MV_ERR_UNKNOWN_DEVICE;
  const std::string_view wanted(name, length);
  std::lock_guard lock(mutex_);
  if (!config_)
    return MV_ERR_CONFIG;
  const DeviceConfig *found = config_->device(std::string(wanted));
  if (!found)
    return MV_ERR_UNKNOWN_DEVICE;
  if (unplugged_.count(found->name))
    return MV_ERR_DEVICE_REMOVED;
  for (const auto &[h, device] : devices_) {
    // The handle of a device that was unplugged holds nothing any more.
    if (device->name() == wanted && !device->removed())
      return MV_ERR_DEVICE_BUSY;
  }
  const DeviceTypeConfig *type = config_->type(found->type);
  if (!type)
    return MV_ERR_UNKNOWN_TYPE;
  const int32_t h = nextHandle_++;
  std::shared_ptr<Device> device;
  try {
    device = std::make_shared<Device>(
        h, *found, *type, clock_,
        [this](const std::string &reason) { settingsRefused(reason); });
  } catch (const ConfigError &error) {
    // A setting of the [[device]] table that only its part of the card
    // reads, such as a counter device's irq_queue: the terminal gets the
    // file, line and key; the caller learns that the configuration is at
    // fault, not the library.
    settingsRefused(error.what());
    return MV_ERR_CONFIG;
  }
  clock_.addListener(device);
  devices_.emplace(h, device);
  publisher_.deviceOpened(device);
  *handle = h;
  return MV_OK;
}

int32_t Card::close(int32_t handle) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    if (it == devices_.end())
      return MV_ERR_INVALID_HANDLE;
    device = it->second;
    devices_.erase(it);
  }
  // The handle is gone before the device stops, so no new call reaches it;
  // calls already inside hold their own reference.
  device->close();
  ManagerWindow::deviceClosed(handle);
  publisher_.deviceClosed(device);
  return device->removed() ? MV_ERR_DEVICE_REMOVED : MV_OK;
}

int32_t Card::unplug(const std::string &name) {
  std::vector<std::shared_ptr<Device>> going;
  {
    std::lock_guard lock(mutex_);
    if (!config_ || !config_->device(name))
      return MV_ERR_UNKNOWN_DEVICE;
    if (!unplugged_.insert(name).second)
      return MV_OK;
    for (const auto &[h, device] : devices_) {
      if (device->name() == name && !device->removed())
        going.push_back(device);
    }
  }
  // Without the card's lock: the stop waits for a block being delivered,
  // whose callback may call the library.
  for (const std::shared_ptr<Device> &device : going)
    device->remove();
  publisher_.setUnplugged(unpluggedNames());
  return MV_OK;
}

int32_t Card::replug(const std::string &name) {
  {
    std::lock_guard lock(mutex_);
    if (!config_ || !config_->device(name))
      return MV_ERR_UNKNOWN_DEVICE;
    if (unplugged_.erase(name) == 0)
      return MV_OK;
  }
  publisher_.setUnplugged(unpluggedNames());
  return MV_OK;
}

bool Card::isUnplugged(const std::string &name) const {
  std::lock_guard lock(mutex_);
  return unplugged_.count(name) != 0;
}

std::vector<std::string> Card::unpluggedNames() const {
  std::lock_guard lock(mutex_);
  return {unplugged_.begin(), unplugged_.end()};
}

std::shared_ptr<Device> Card::device(int32_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : it->second;
}

void Card::closeAll() {
  std::vector<int32_t> handles;
  {
    std::lock_guard lock(mutex_);
    for (const auto &entry : devices_)
      handles.push_back(entry.first);
  }
  for (int32_t h : handles)
    close(h);
}

} // namespace simcard
