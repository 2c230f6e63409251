// The test build of the Windows tool (QAR_GUI_TEST_BUILD) can hold its worker
// inside a write, so that a driver's Cancel lands there on every run however
// busy the machine. The driver makes both events before the job: the worker,
// after the first piece of an output file, sets kHeldEvent and waits for
// kReleaseEvent, which the driver sets once it has pressed Cancel. Without
// the events the test build writes as the tool does.
#pragma once

namespace qar::shell {

inline constexpr char kHeldEvent[] = "qarconv-test-held-inside-write";
inline constexpr char kReleaseEvent[] = "qarconv-test-release-write";
// A driver that went away does not leave the worker held for ever.
inline constexpr unsigned kLongestHoldMilliseconds = 60'000;

}  // namespace qar::shell
