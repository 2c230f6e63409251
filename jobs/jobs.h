// The jobs layer (jobs/): the only code that wires the game's files,
// the codecs and the output layer together; it includes the ground, the
// codecs and the output layer, and the front ends include it. A front end runs a job with
// RunJobOnThisThread, or several on workers with RunJobsOnWorkers
// (parallel_run.h).
#pragma once

#include "engine/conversion_context.h"

namespace qar {

// Runs the job of ConvertCommand to its end on `context` alone, on the
// calling thread, one file after another. InputHandle is none afterwards.
void RunJobOnThisThread(ConversionContext& context);

// Decodes the open input file as a sheet of the row its size names; every
// frame goes to the run's destination. With Sheets set, the frames also make the
// sheet's sprite atlas and map, named `atlasStem` (the frames' prefix when
// null), written after the last frame. Fault::None when the sheet was decoded
// to its end, else the fault after its warning or of a write that failed.
Fault DecodeFighterSheet(ConversionContext& context, const char* atlasStem = nullptr);

// The game files the job of `command` reads, as its progress counts them: a
// fighter's two sheets, a catalogue job's steps, and the one archive of Voice
// (whose progress counts the archive's entries instead). A front end that
// runs several jobs tells their sum as the files of the whole run. Only the
// jobs of the menu (below kJobCommandCount) are counted; any other gives 0.
int JobFileCount(JobCommand command);

void RunFighterJob(ConversionContext& context, int fighter);
// Reads the fighter's two sheets ahead (ReadAhead).
void ReadFighterAhead(ConversionContext& context, int fighter);
void RunVoiceJob(ConversionContext& context);
// Opens the voice archive as the Voice job does (OpenGameFile).
Fault OpenVoiceArchive(ConversionContext& context);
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
// Reads the step's file ahead (ReadAhead).
void ReadCatalogueStepAhead(ConversionContext& context, CatalogueJob job, int index);

}  // namespace qar
