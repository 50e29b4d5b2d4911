/*
 * Refuses any station file without opening it, leaving the second string untouched and the reason
 * in error.
 */
#include "platform/station_config.h"

namespace station_config {

bool enter_station(const std::string& file, std::string&, std::string& error) {
  error = file + ": --config is for a station on Linux; on Windows the drives are the system's own, "
                 "and sorvik runs in the PG folder";
  return false;
}

}  // namespace station_config
