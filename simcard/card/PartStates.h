// What the analog output, the analog input and the interrupts are doing at
// one instant, as the model reports it. Each part's state is described once,
// by the field lists below: the model's structures are made from them, and
// the scripting interface's exported form (MvSimOutputState,
// MvSimInputState, MvSimInterruptCounts of morvik_vez01_sim.h, which the
// monitor's segment holds as well) is checked against them field by field
// when the library is built (exports_sim.cpp), so a field added here and
// not there, or there and not here, does not compile.
#pragma once

#include <cstdint>

// X(type, name): each field in the order of the exported structure.
#define MV_OUTPUT_STATE_FIELDS(X)                                              \
  X(bool, running)       /* playing, or armed to start with the acquisition */ \
  X(bool, armed)         /* started, waiting for Mv_Start_Acquisition */       \
  X(bool, repeated)      /* the mode plays the loaded table in a loop */       \
  X(uint64_t, played)    /* samples played since the last configuration */     \
  X(uint64_t, queued)    /* selector 0: queued and not yet played */           \
  X(uint64_t, taken)     /* selector 2: taken into the card's memory */        \
  X(uint64_t, underruns) /* times the queue ran dry while playing */

#define MV_INPUT_STATE_FIELDS(X)                                               \
  X(bool, running)             /* acquisition started */                       \
  X(bool, requestActive)       /* a data callback is registered */             \
  X(uint64_t, acquired)        /* samples acquired since the start */          \
  X(uint64_t, pending)         /* acquired, not yet delivered (the status) */  \
  X(uint64_t, blocksDelivered) /* blocks handed to the callback */             \
  X(uint64_t, samplesLost)     /* dropped because the buffer was full */

#define MV_INTERRUPT_COUNT_FIELDS(X)                                           \
  X(uint64_t, raised) /* every interrupt raised since the device opened */     \
  X(uint64_t, taken)  /* returned by Mv_Wait_For_IRQ */                        \
  X(uint64_t, merged) /* found the queue full and were folded into the newest  \
                         pending one: raised = taken + pending + merged */

namespace simcard {

#define MV_STATE_FIELD(type, name) type name{};

struct OutputState {
  MV_OUTPUT_STATE_FIELDS(MV_STATE_FIELD)
};

struct InputState {
  MV_INPUT_STATE_FIELDS(MV_STATE_FIELD)
};

struct InterruptCounts {
  MV_INTERRUPT_COUNT_FIELDS(MV_STATE_FIELD)
};

#undef MV_STATE_FIELD

} // namespace simcard
