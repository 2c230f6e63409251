// A job as the runner of several workers sees it: a row of units, each one
// piece of the job's own loop (a fighter, a catalogue file, a voice entry),
// that can be converted apart and then put back in order. The runner knows
// nothing else of a job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/conversion_context.h"

namespace qar {

// Where a unit is converted.
enum class UnitPlace : std::uint8_t {
    // By the plan itself, on the planning context: the unit tells what the
    // job's other units are (a voice archive's table).
    Planned,
    // On any worker, side by side with the others.
    Worker,
    // On the releasing context, when its turn comes: the unit needs what the
    // units released before it told (the end of a voice walk).
    Release,
};

// What a unit's work tells the units after it.
struct UnitResult {
    // The job's loop ends with this unit: its later units are dropped.
    bool endsJob = false;
    // Passed to the job's Release units once any released unit set it.
    bool carry = false;
};

// The units of one job, as its plan made them; `state` is the job's own,
// read by its units and never changed after the plan.
struct JobPlan {
    std::vector<UnitPlace> places;
    std::shared_ptr<const void> state;
    UnitResult planned;  // the result of the Planned unit, if there is one
};

// One kind of job. Plan runs on a context whose OutputFolder and
// ConvertCommand are the job's; it converts the Planned unit, if any. Run
// converts unit `unit` on `context` exactly as the job's own loop would at
// that point (the Planned unit too, which then tells nothing new). A Release
// unit is `carried` when one of the job's units before it carried; every
// other unit is told false, since it may run before those are released.
// Ahead asks the system to start reading what unit `unit` of the job of
// `command` will read (ReadAhead), on a context busy with an earlier unit:
// it opens nothing that stays open and tells nothing; it may be null.
struct UnitJob {
    JobPlan (*Plan)(ConversionContext& context);
    UnitResult (*Run)(ConversionContext& context, const JobPlan& plan, std::size_t unit, bool carried);
    void (*Ahead)(ConversionContext& context, JobCommand command, const JobPlan& plan, std::size_t unit);
};

// The units of the job of `command`.
const UnitJob& UnitJobOf(JobCommand command);

// Plans `job` on `context` and converts its units one after another, as one
// worker does: to the end of the job, a unit that ends it, or a stop. The
// files of each unit are read ahead while the unit before it is converted.
// InputHandle is none afterwards.
void RunUnitsInOrder(ConversionContext& context, const UnitJob& job);

}  // namespace qar
