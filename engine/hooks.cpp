/*
 * Forwards engine events to whichever front-end hooks are installed, handing each its own `user`
 * pointer; a null hook makes the call do nothing.
 */
#include "engine/hooks.h"

namespace qar {

// `index` counts from zero: a fighter's two sheets report 0 and 1 with a total of 2.
void ReportProgress(ConversionContext& context, std::uint16_t index, std::uint16_t total) {
    if (StopRequested(context) || context.hooks.ReportProgress == nullptr) return;
    context.hooks.ReportProgress(context.hooks.user, index, total);
}

void RefreshPreview(ConversionContext& context) {
    if (StopRequested(context) || context.hooks.RefreshPreview == nullptr) return;
    context.hooks.RefreshPreview(context.hooks.user);
}

// `text` must outlive the call, as a literal does: a parallel run's recording hook keeps the bare
// pointer until replay and copies just `caption`.
void ShowWarning(ConversionContext& context, const char* text, const char* caption) {
    if (StopRequested(context) || context.hooks.ShowWarning == nullptr) return;
    context.hooks.ShowWarning(context.hooks.user, text, caption);
}

void ReportSkipped(ConversionContext& context) {
    if (StopRequested(context) || context.hooks.OutputSkipped == nullptr) return;
    context.hooks.OutputSkipped(context.hooks.user);
}

void ShowNote(ConversionContext& context, const char* text, const char* caption) {
    if (StopRequested(context) || context.hooks.ShowNote == nullptr) return;
    context.hooks.ShowNote(context.hooks.user, text, caption);
}

}  // namespace qar
