// Result codes of the RPC library and their texts.
//
// Every operation returns an integer: 1 for success, 2 to 4 for the outcomes of a
// dispatch pass, and codes from -10000 downward for failures.
#pragma once

#include <cstddef>

inline constexpr int RPC_SUCCESS = 1;
inline constexpr int RPC_DISPATCH_NONE = 2;       // nothing was written or read
inline constexpr int RPC_DISPATCH_MAX_TRANS = 3;  // the transaction limit was reached
inline constexpr int RPC_DISPATCH_MAX_WAITS = 4;  // the wait limit was reached

inline constexpr int RPC_ERR_BASE = -10000;
inline constexpr int RPC_ERR_UNKNOWN_DATA_TYPE = -10001;
inline constexpr int RPC_ERR_BUFFER_OVERFLOW = -10002;
inline constexpr int RPC_ERR_BUFFER_ZERO = -10003;
inline constexpr int RPC_ERR_BUFFER_TOO_BIG = -10004;
inline constexpr int RPC_ERR_PARAM_SET = -10005;
inline constexpr int RPC_ERR_DATA_TRUNCATED = -10006;
inline constexpr int RPC_ERR_DATA_TYPE_MISMATCH = -10007;
inline constexpr int RPC_ERR_DATA_NOT_SET = -10008;
inline constexpr int RPC_ERR_PARAM_NOT_FOUND = -10009;
inline constexpr int RPC_ERR_PARAM_TYPE = -10010;
inline constexpr int RPC_ERR_NO_PROPERTY = -10011;
inline constexpr int RPC_ERR_NO_METHOD = -10012;
inline constexpr int RPC_ERR_NO_EVENT = -10013;
inline constexpr int RPC_ERR_TIMEOUT = -10014;
inline constexpr int RPC_ERR_DISCONNECTED = -10015;
inline constexpr int RPC_ERR_NOT_OPEN = -10016;
inline constexpr int RPC_ERR_SEND_SYSTEM = -10017;
inline constexpr int RPC_ERR_DISPATCH_TABLE_FULL = -10018;
inline constexpr int RPC_ERR_PROTOCOL = -10019;
inline constexpr int RPC_ERR_SESSION_MODE = -10020;
inline constexpr int RPC_ERR_RECV_SYSTEM = -10021;
inline constexpr int RPC_ERR_REPLY_SYSTEM = -10022;
inline constexpr int RPC_ERR_FIRE_IN_HANDLER = -10024;
inline constexpr int RPC_ERR_SERVER_SOCKET = -10025;
inline constexpr int RPC_ERR_NO_SERVER_SOCKET = -10026;
inline constexpr int RPC_ERR_CLIENT_SOCKET = -10027;
inline constexpr int RPC_ERR_NO_CLIENT_SOCKET = -10028;
inline constexpr int RPC_ERR_NO_HANDLER = -10029;

inline constexpr int RPC_ERR_SCRIPT_BLOCK_COUNT = -10051;
inline constexpr int RPC_ERR_SCRIPT_BLOCK_AGAIN = -10052;
inline constexpr int RPC_ERR_SCRIPT_SYNTAX = -10053;
inline constexpr int RPC_ERR_SCRIPT_NO_OBJECT = -10054;
inline constexpr int RPC_ERR_SCRIPT_NO_LABEL = -10055;
inline constexpr int RPC_ERR_SCRIPT_NAME_TOO_LONG = -10056;
inline constexpr int RPC_ERR_SCRIPT_UNKNOWN_OBJECT = -10057;
inline constexpr int RPC_ERR_SCRIPT_UNKNOWN_LABEL = -10058;
inline constexpr int RPC_ERR_SCRIPT_UNKNOWN_TYPE = -10059;
inline constexpr int RPC_ERR_SCRIPT_INITIAL_VALUE = -10060;
inline constexpr int RPC_ERR_SCRIPT_PROPERTY_TYPE = -10061;
inline constexpr int RPC_ERR_SCRIPT_PROPERTY_NAME = -10062;
inline constexpr int RPC_ERR_SCRIPT_PROPERTY_VALUE = -10063;
inline constexpr int RPC_ERR_SCRIPT_TOO_MANY_PARAMS = -10064;
inline constexpr int RPC_ERR_SCRIPT_METHOD_RETURN = -10065;
inline constexpr int RPC_ERR_SCRIPT_METHOD_NAME = -10066;
inline constexpr int RPC_ERR_SCRIPT_METHOD_PARAMS = -10067;
inline constexpr int RPC_ERR_SCRIPT_EVENT_RETURN = -10068;
inline constexpr int RPC_ERR_SCRIPT_EVENT_NAME = -10069;
inline constexpr int RPC_ERR_SCRIPT_EVENT_PARAMS = -10070;
inline constexpr int RPC_ERR_SCRIPT_EVENT_NOT_IN = -10071;
inline constexpr int RPC_ERR_SCRIPT_ARRAY_SIZE = -10072;
inline constexpr int RPC_ERR_SCRIPT_VALUE_TOO_LONG = -10073;
inline constexpr int RPC_ERR_SCRIPT_PARAM_LIST = -10074;
inline constexpr int RPC_ERR_SCRIPT_VOID_PARAM = -10075;
inline constexpr int RPC_ERR_SCRIPT_BAD_NAME = -10076;
inline constexpr int RPC_ERR_SCRIPT_DUP_PROPERTY = -10077;
inline constexpr int RPC_ERR_SCRIPT_DUP_METHOD = -10078;
inline constexpr int RPC_ERR_SCRIPT_DUP_EVENT = -10079;
inline constexpr int RPC_ERR_SCRIPT_DUP_PARAM = -10080;

inline constexpr int RPC_ERR_MEMORY_ALLOC = -10901;
inline constexpr int RPC_ERR_MEMORY_FREE = -10902;
inline constexpr int RPC_ERR_OTHER = -10999;

// The message of `code` alone ("성공", ...), or nullptr when the code has none.
const char* libRPC_ErrorMessage(int code);

// "libRPC 에러 메시지 : " followed by the message of `code`, or by
// "(Unknown)-ErrorCode=<code>" for a code without one. The text lives in a per-thread
// static area that the next call on the same thread overwrites; copy it if it is needed
// later. When `buffer` is given, at most bufferSize - 1 bytes of the text are also copied
// into it, cut before a multi-byte character that would not fit, and zero-terminated.
const char* libRPC_ErrorText(int code, char* buffer = nullptr, int bufferSize = 0);

// Copies `text` into `buffer` (at most size - 1 bytes, never splitting a UTF-8 character)
// and terminates it. Returns the number of bytes copied.
int libRPC_CopyText(char* buffer, int size, const char* text);
