// Which job a conversion runs: a fighter (0 to 47), the gallery, the other
// screens or the voice archive. The values are the tool's own numbers for
// the jobs, in the order of its Convert menu.
#pragma once

#include <cstdint>

namespace qar {

inline constexpr int kFighterCount = 48;

enum class JobCommand : std::uint8_t {
    FirstFighter = 0,
    Gallery = kFighterCount,
    Other,
    Voice,
    // Every other sound of the game, asked for by name: neither a menu entry
    // of the tool nor a job of the command line's `all`.
    Sounds,
};

// Every job of the menu, in its order and that of the command line's `all`.
inline constexpr int kJobCommandCount = static_cast<int>(JobCommand::Voice) + 1;

constexpr JobCommand FighterCommand(int fighter) {
    return static_cast<JobCommand>(fighter);
}

constexpr bool IsFighter(JobCommand command) {
    return static_cast<int>(command) < kFighterCount;
}

// The fighter of a fighter's job.
constexpr int FighterOf(JobCommand command) {
    return static_cast<int>(command);
}

// The job of a number of the tool's own (a menu entry's offset), or none.
constexpr bool JobCommandOf(int number, JobCommand& command) {
    if (number < 0 || number >= kJobCommandCount) return false;
    command = static_cast<JobCommand>(number);
    return true;
}

static_assert(static_cast<int>(JobCommand::Voice) == 50);

}  // namespace qar
