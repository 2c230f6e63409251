// The sounds job: every AFS archive of the game but the voice archive, and
// every ADX stream that stands alone as a file, one WAV per stream.
#pragma once

#include "jobs/job_units.h"

namespace qar {

// The job as units: the scan of the game is its plan (the Planned unit);
// then one unit per archive entry and per stream file, in the order of the
// walk (engine/game_walk.h).
const UnitJob& SoundsUnits();

}  // namespace qar
