// After an upload: the uploader is asked for one line that becomes the
// file's label, as LABEL sets one; an archive's own description (its
// FILE_ID.DIZ) is proposed.
#pragma once

#include "host/area_paths.h"
#include "host/directives.h"

namespace host {

// Asks, reads one line and stores the label (Enter: the archive's own
// description, or no record at all).  False when the link ended meanwhile.
bool ask_upload_description(ConnectedUser& user, const AreaFile& file);

}  // namespace host
