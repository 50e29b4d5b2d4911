// One connected user, from the link's start to its end: who it is (given by
// the node, the first line, or asked with a password), the file area (one
// module run per command line) and the small BBS prompt that F returns to.
#pragma once

#include <string>

#include "host/config.h"
#include "host/link.h"

namespace host {

struct LinkStart {
  std::string call;  // --call as the node gives it; empty when not given
  bool terminal = false;  // a person at this machine's keyboard, not a node
  std::string peer;       // the peer's network address, for the log; empty: none
};

// Runs the session on the link.  Gives the process's exit status: 0 when
// the link ended in any ordinary way, 1 when the station cannot be set up.
int run_session(const StationConfig& config, const LinkStart& start, LinkPort& port);

}  // namespace host
