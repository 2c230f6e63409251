// What a refused --game path was, told the way a user who typed it needs.
#pragma once

namespace qar::cli {

// The text to show for the engine's refusal `shiftJisText` of `given`, the
// path the user gave as the game: where the engine can only say that the
// path cannot be read or is the wrong version, a folder that holds no game
// (the disc's DATA folder among them) or a file that is neither the
// executable nor an ISO 9660 image (a raw disc image among them) is told as
// such, from engine/messages.h. Any other refusal keeps its text.
const char* ExplainGameRefusal(const char* shiftJisText, const char* given);

}  // namespace qar::cli
