#pragma once

#include "RenderOptions.h"

namespace marovane::render
{
/** --accidents K: K accidents from seeds N, N+1, ..., rendered by --jobs workers at once,
    each on a processor of its own, into --out-dir with their recipes, waveform pictures
    and the contact sheet index.html. Returns the exit status. */
int runAccidentBatch (const RenderOptions& options);
} // namespace marovane::render
