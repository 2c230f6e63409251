// The conversion jobs that RunConversion dispatches to.
#pragma once

#include "engine/conversion_context.h"

namespace qar {

void RunFighterJob(ConversionContext& context, int fighter);
void RunVoiceJob(ConversionContext& context);
// Opens the voice archive as the Voice job does (OpenInput): 0, or -1.
int OpenVoiceArchive(ConversionContext& context);
void RunGalleryJob(ConversionContext& context);
void RunOtherJob(ConversionContext& context);

// The Gallery and Other jobs step by step, for runners that spread the steps
// over several contexts. A step is one catalogue file, identified by its
// progress index (0 to the count - 1).
enum class CatalogueJob { Gallery, Other };
enum class StepResult { Converted, FileMissing };
int CatalogueStepCount(CatalogueJob job);
// Reports the step's progress, then opens, decodes and closes its file.
// FileMissing when the file could not be opened (after the warning, unless a
// stop was requested): the Gallery job ends there, the Other job goes on.
StepResult RunCatalogueStep(ConversionContext& context, CatalogueJob job, int index);

}  // namespace qar
