// Until movies are built there is never one to stop.
#include "snapshots/movie.h"

namespace snapshots {

void StopMovie() {}

}  // namespace snapshots
