/*
 * Turns the model's faults into googletest failures.
 */
#include "vt_model.h"

#include <gtest/gtest.h>

namespace pc::terminal::test {

// Non-fatal, so the replay continues afterwards.
void fail_test(const char* what) { ADD_FAILURE() << "model terminal: " << what; }

}  // namespace pc::terminal::test
