// Text from a data folder on its way to a terminal.
#ifndef LOBBYSTORE_TOOLS_STORECTL_TERMINAL_TEXT_H_
#define LOBBYSTORE_TOOLS_STORECTL_TERMINAL_TEXT_H_

#include <string>

namespace storectl {

// Control characters spelled \xNN, so that no byte from a folder can steer
// the terminal or break a line or a column.
std::string TerminalSafe(const std::string& text);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_TERMINAL_TEXT_H_
