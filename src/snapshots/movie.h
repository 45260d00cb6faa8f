// Input movies.
#pragma once

namespace snapshots {

// Ends whatever movie exists (writing a recording's file).
void StopMovie();

}  // namespace snapshots
