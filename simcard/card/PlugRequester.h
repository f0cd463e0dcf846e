// Asks the card of another running process of this user to unplug one of
// its devices or to plug it in again, through that process's monitor
// segment (monitorlayout::PlugRequest), and waits for the card's answer.
// Only a segment that is this user's alone and that a running process holds
// is written to: the processes of other users are never reached.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace simcard {

class PlugRequester {
public:
  // How long a card has to answer: its publishing thread serves a request
  // within a tenth of a second while it runs.
  static constexpr std::chrono::milliseconds kAnswerWait{2000};

  // The card's answer (MV_OK, MV_ERR_UNKNOWN_DEVICE for a name it has not
  // registered); MV_ERR_NOT_RUNNING when `segmentPath` is no live segment of
  // this user, MV_ERR_BUSY when the card did not answer in time,
  // MV_ERR_INVALID_ARGUMENT for a name that does not fit.
  static int32_t request(const std::string &segmentPath,
                         const std::string &name, bool plugIn);
};

} // namespace simcard
