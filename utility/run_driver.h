// One run of the label maintenance utility, from the start time to the exit
// status: screen set-up, SORVIK.INI, the option, the four files of the run,
// the walk of every configured directory, and the replacement of the label
// file.
#pragma once

namespace sorvik {

// Exit status: 0 when the run completed and the new label file is in place;
// 1 after any error message.
int run_sorvik(int argc, char** argv);

}  // namespace sorvik
