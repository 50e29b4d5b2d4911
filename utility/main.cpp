// sorvik: the station operator's console program that rebuilds the label
// file YAPPLBL.SYS from the directories named in SORVIK.INI.
#include "platform/dos_files.h"
#include "utility/run_driver.h"

int main(int argc, char** argv) {
  dos::init_platform();
  return sorvik::run_sorvik(argc, argv);
}
