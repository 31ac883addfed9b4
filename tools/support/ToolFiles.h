// What the command-line tools share: reading a whole file, writing one without leaving a
// partial file behind, telling a binary component stream from its text form and a form
// description from other files, and reporting a failure as "TOOL: FILE: message".
#pragma once

#include <string>
#include <string_view>

namespace kavori::tools {

std::string LoadFile(const std::string& name);
// A file that cannot be written completely is removed again (only a plain file: not a device
// or the link that named it).
void SaveFile(const std::string& name, std::string_view content);
// Gives the string's memory back (assigning an empty string would keep it).
void Release(std::string& content);
bool IsBinaryStream(std::string_view content);
// A binary component stream, or text whose first word is object, inherited or inline (in any
// case) followed by a blank.
bool IsFormDescription(std::string_view content);
// Writes "tool: file: message" to standard error and returns 1, the tools' failure status.
int Report(const char* tool, const std::string& file, const std::string& message);

}  // namespace kavori::tools
