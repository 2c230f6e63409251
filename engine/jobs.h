// The conversion jobs that RunConversion dispatches to.
#pragma once

#include "engine/conversion_context.h"

namespace qar {

void RunFighterJob(ConversionContext& context, int fighter);
void RunVoiceJob(ConversionContext& context);
void RunGalleryJob(ConversionContext& context);
void RunOtherJob(ConversionContext& context);

}  // namespace qar
