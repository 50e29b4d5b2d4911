// The orders the module leaves for the host in the last line of a reply that
// ends with status 3, and how the front carries them out over the link: W
// lists, YD sends a file with YAPP, YU receives one, V types a text file, I
// shows the station, SYS has no operator's mode on a link.
#pragma once

#include <string>
#include <string_view>

#include "host/area_paths.h"
#include "host/config.h"
#include "host/link.h"
#include "host/pager.h"

namespace host {

enum class DirectiveKind { None, List, Download, Upload, Type, Info, Operator, Unknown };

struct Directive {
  DirectiveKind kind = DirectiveKind::None;
  std::string argument;  // the virtual path of W, YD, YU, V
  std::string line;      // the directive line as the module wrote it
};

struct SplitReply {
  std::string shown;  // the reply before the directive line
  Directive directive;
};

// Finds the directive: the last line that is not empty.  The reply before it
// is shown to the user; the directive itself is the host's business.
SplitReply split_directive(std::string_view reply);

// What one connected user's directives need.
struct ConnectedUser {
  const StationConfig& config;
  const UserProfile& profile;
  const AreaPaths& paths;
  Link& link;
  std::string call;  // as connected, SSID and all, for the log
  int page = 0;      // lines per page for long text; 0: no pauses
};

// The lock file in the PG directory under which one upload of a name runs
// at a time, from all sessions.
constexpr const char* kUploadLockName = "UPLOAD.LCK";

// False when the link ended meanwhile.
bool carry_out(const Directive& directive, ConnectedUser& user);

// The station information of I, at the BBS prompt as in the file area.
std::string station_info(const ConnectedUser& user);

// The plain listing that W shows, sent as it is found by a directory search
// over a real DOS pattern; `shown` is the virtual pattern in its heading; an
// empty `whole_directory` listing shows its zero counts instead of "File
// not found".  Code page 437 bytes, CR LF line ends.  False when the pager
// stopped it.
bool directory_listing(const std::string& real_pattern, const std::string& shown, bool whole_directory, Pager& out);

}  // namespace host
