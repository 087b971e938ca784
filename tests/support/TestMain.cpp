// The main of every GoogleTest program of ours: the start mark for the Wine
// runner first, then the tests as GoogleTest's own main runs them.
#include <gtest/gtest.h>

#include "support/StartMarker.h"

int main(int argc, char** argv) {
  TestStart::MarkStarted();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
