// One connected user, from the link's start to its end: the login, the file
// area (one module run per typed line) and the small BBS prompt that F
// returns to.
#pragma once

#include "host/station_config.h"

namespace host {

// Runs the session on standard input and output.  Interactive on a terminal;
// otherwise every line read is echoed into the transcript.  Gives the
// harness's exit status: 0 when the link ended or the input did, 1 when the
// station cannot be set up.
int run_host_session(StationConfig config, bool interactive);

}  // namespace host
