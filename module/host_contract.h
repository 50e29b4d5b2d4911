// The contract between the module and the host that runs it, one home for
// both sides: the exit statuses, the directive words of a reply's last line,
// the privilege bits of SY=, the prompt lines, the fatal errors, the state
// file and the identification line.  USRINFO.DAT's limits, reader and
// writer are in module/user_settings.h.
#pragma once

#include <string>

namespace brimlo {

struct Session;

// What the host does once a run has ended.
enum class ExitStatus : int {
  BbsPrompt = 0,      // the reply, then the BBS prompt
  Continue = 1,       // the reply; the next line goes to the module again
  EndLink = 2,        // the reply without its closing kEndLinkLine, then the link ends
  HostDirective = 3,  // the reply's last line is a directive for the host
};

// The directive words.  W, YD, YU and V are followed by a blank and a
// virtual path; I and SYS stand alone.
constexpr const char* kListDirective = "W";
constexpr const char* kDownloadDirective = "YD";
constexpr const char* kUploadDirective = "YU";
constexpr const char* kTypeDirective = "V";
constexpr const char* kInfoDirective = "I";
constexpr const char* kOperatorDirective = "SYS";
// The last line of a reply that ends the link (ExitStatus::EndLink).
constexpr const char* kEndLinkLine = "B";

// The bits of SY= that mean something: privilege (every drive by its real
// path, LABEL, the privileged help) and the DOS command.
constexpr int kPrivilegedBit = 2;
constexpr int kDosAllowedBit = 4;
constexpr bool is_privileged(int sy_bits) { return (sy_bits & kPrivilegedBit) != 0; }
constexpr bool may_run_dos(int sy_bits) { return (sy_bits & kDosAllowedBit) != 0; }

constexpr const char* kPromptPrefix = "[Brimlo] ";
constexpr const char* kIdentification = "Brimlo v1.1.y2 by tarnwick";
constexpr const char* kInitialPath = "C:\\";
constexpr const char* kSettingsFile = "USRINFO.DAT";

// "\n%s%s>\n"
void print_plain_prompt(const char* path);
// "\n\n%s%s>\n"
void print_spaced_prompt(const char* path);
// "\n%s\n%s%s>\n"
void print_echo_prompt(const char* path);
// The long reply to a word that names no command, ending with the prompt.
void print_invalid_command(const char* word, const char* path);

// The numbered fatal messages; no message is numbered 2.
enum class FatalError : int {
  NoSettingsFile = 1,   // USRINFO.DAT cannot be opened
  StateNotWritten = 3,  // the state file cannot be created
  StateNotRead = 4,     // the state file cannot be read
  LabelsNotRead = 5,    // YAPPLBL.SYS cannot be read
  LabelsNotWritten = 6, // YAPPLBL.SYS cannot be written
};

// Prints "\n[Brimlo]  error.\n<number>:<message>" and ends the run with
// status 0 (throws RunEnded).
[[noreturn]] void fatal_error(FatalError error);

// The state file: one line, the current virtual path.  The name the file
// services know it by (the platform may keep a user's files apart), or
// that of the file `suffix` makes beside it.
std::string state_file_name(const Session& session, const char* suffix = "");
void save_state(const Session& session, const char* path);  // FatalError::StateNotWritten
void load_state(Session& session);                          // FatalError::StateNotRead

// The frame printed when the module is started without its arguments.
void print_banner();
// The first run's greeting: the identification line and the help hint.
void print_greeting();

}  // namespace brimlo
