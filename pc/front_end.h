// What a machine needs of the front end that shows it and feeds it input.
#pragma once

#include "pc/machine.h"

namespace pc {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Called by the machine at every yield point. The front end presents the
  // screen when due, moves host input into the machine (push_key,
  // add_mouse_motion) and passes time with Machine::advance_time_to:
  // - KeyWait / KeyPoll: the program found no input. A terminal blocks until
  //   input arrives (or, for a poll, until time is due); headless treats a
  //   blocking wait, or a second poll with no time passed, as "waiting".
  // - KeyWait / Idle with `until_us` later than the machine's time: the
  //   machine has something to do then (a printer job to end), input or not;
  //   the front end gives control back by that moment, with time passed to it.
  // - Retrace / Delay: the machine asks for time to move to `until_us`.
  virtual void on_yield(Machine& m, Yield why, uint64_t until_us) = 0;
};

}  // namespace pc
