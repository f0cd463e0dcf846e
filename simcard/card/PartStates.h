// What the analog output and input are doing at one instant, as the model
// reports it: the scripting interface hands these out and the monitor
// publishes them.
#pragma once

#include <cstdint>

namespace simcard {

struct OutputState {
  bool running = false;   // playing, or armed to start with the acquisition
  bool armed = false;     // started, waiting for Mv_Start_Acquisition
  bool repeated = false;  // the mode plays the loaded table in a loop
  uint64_t played = 0;    // samples played since the last configuration
  uint64_t queued = 0;    // selector 0: queued and not yet played
  uint64_t taken = 0;     // selector 2: taken into the card's memory
  uint64_t underruns = 0; // times the queue ran dry while playing
};

struct InputState {
  bool running = false;         // acquisition started
  bool requestActive = false;   // a data callback is registered
  uint64_t acquired = 0;        // samples acquired since the start
  uint64_t pending = 0;         // acquired, not yet delivered (the status)
  uint64_t blocksDelivered = 0; // blocks handed to the callback
  uint64_t samplesLost = 0;     // dropped because the buffer was full
};

} // namespace simcard
