// Texts of result codes as the control reports them.
#pragma once

#include <string>

namespace rpcctl {

// The control's own text for -1 to -7; for every other code (-8 included) the RPC
// library's text, "(Unknown)-ErrorCode=<code>" for a code it does not know.
std::string errorText(int code);

}  // namespace rpcctl
