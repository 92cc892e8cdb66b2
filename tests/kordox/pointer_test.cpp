// The mouse driver interface: detection of the driver, its sensitivity and
// the direction of vertical motion.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "kordox/toolkit/pointer.h"

namespace {

struct DetectCase {
  pc::MouseSetup setup;
  int16_t detected;
};

class PointerDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(PointerDetect, FindsOnlyADriverThatAnswersItsReset) {
  pc::Config cfg;
  cfg.mouse = GetParam().setup;
  pc::Machine m(cfg);
  EXPECT_EQ(kordox::pointer_detect(m), GetParam().detected);
}

INSTANTIATE_TEST_SUITE_P(Setups, PointerDetect,
                         ::testing::Values(DetectCase{pc::MouseSetup::Present, 1},
                                           DetectCase{pc::MouseSetup::NullVector, 0},
                                           DetectCase{pc::MouseSetup::IretVector, 0},
                                           DetectCase{pc::MouseSetup::ResetFails, 0}));

TEST(PointerSpeed, SetsBothSpeedsAndTheThreshold) {
  pc::Machine m;
  ASSERT_EQ(kordox::pointer_detect(m), 1);
  kordox::pointer_set_speed(m, 17, 33);
  EXPECT_EQ(m.mouse_sensitivity(), (std::array<int16_t, 3>{17, 17, 33}));
}

TEST(PointerMotion, DirectionOfTheVerticalCount) {
  struct Case {
    int dx, dy;
    int16_t direction;
  };
  const Case cases[] = {{0, 1, 4}, {0, -200, 3}, {5, 0, 0}, {-3, 7, 4}, {9, -1, 3}, {0, 0, 0}};
  pc::Machine m;
  ASSERT_EQ(kordox::pointer_detect(m), 1);
  for (const Case& c : cases) {
    m.add_mouse_motion(c.dx, c.dy);
    int16_t direction = -1;
    kordox::pointer_vertical_motion(m, direction);
    EXPECT_EQ(direction, c.direction) << c.dx << "," << c.dy;
    // The counts were read: the next reading sees no motion.
    kordox::pointer_vertical_motion(m, direction);
    EXPECT_EQ(direction, 0);
  }
}

}  // namespace
