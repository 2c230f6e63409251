// The one entry of a job: the job the context's ConvertCommand names, run
// on the context alone.
#include "engine/file_access.h"
#include "jobs/job_units.h"
#include "jobs/jobs.h"

namespace qar {

int JobFileCount(JobCommand command) {
    // A fighter's OBJ and OBJ2 sheets.
    if (IsFighter(command)) return 2;
    if (command == JobCommand::Gallery) return CatalogueStepCount(CatalogueJob::Gallery);
    if (command == JobCommand::Other) return CatalogueStepCount(CatalogueJob::Other);
    return command == JobCommand::Voice ? 1 : 0;
}

void RunJobOnThisThread(ConversionContext& context) {
    context.Output.DiskFull = false;
    const JobCommand command = context.Job.ConvertCommand;
    if (IsFighter(command)) {
        RunFighterJob(context, FighterOf(command));
    } else if (command == JobCommand::Gallery) {
        RunGalleryJob(context);
    } else if (command == JobCommand::Other) {
        RunOtherJob(context);
    } else if (command == JobCommand::Voice) {
        RunVoiceJob(context);
    } else if (command == JobCommand::Sounds) {
        RunUnitsInOrder(context, UnitJobOf(command));
    }
    CloseInput(context);
}

}  // namespace qar
