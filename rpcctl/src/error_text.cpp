/*
 * Maps a result code to its text. Codes the control defines get fixed Korean messages here. Any
 * other code falls back to the RPC library's own text.
 */
#include "error_text.h"

#include "rpc/errors.h"
#include "rpcctl/codes.h"

namespace rpcctl {
namespace {

const char* controlText(int code) {
  switch (code) {
    case RPCCTL_ERR_NO_SESSION:
      return "rpcctl 에러 메시지 : RPC 세션이 할당되지 않았습니다. SetScript()를 사용하여 스크립트 "
             "정의를 해야 합니다.";
    case RPCCTL_ERR_TKVLIST_ID:
      return "rpcctl 에러 메시지 : RPC Variant 데이타 타입인 TKVList의 ID를 찾을수 없습니다.";
    case RPCCTL_ERR_TKVLIST_NO_LIST:
      return "rpcctl 에러 메시지 : 입력한 TKVList ID에 대하여 데이타가 할당되어 있지 않습니다.";
    case RPCCTL_ERR_EVENT_ONLY:
      return "rpcctl 에러 메시지 : Event 파라미터의 값은 이벤트 핸들러 안에서만 가져올 수 있습니다.";
    case RPCCTL_ERR_PARAM_MAP_FULL:
      return "rpcctl 에러 메시지 : RPC 파라미터 맵핑을 위한 TKVList 맵 테이블에서 Overflow가 "
             "발생하여 파라미터를 더 이상 추가 할 수 없습니다.";
    case RPCCTL_ERR_VARIANT_UNPACK:
      return "rpcctl 에러 메시지 : 입력한 RPC 파라미터에 대하여 Variant 데이타형을 TKVList "
             "데이타형으로 변환하는 도중 에러가 발생 하였습니다.";
    case RPCCTL_ERR_TKVLIST_TABLE_FULL:
      return "rpcctl 에러 메시지 : RPC Variant 데이타 타입인 TKVList의 데이타 테이블에서 "
             "Overflow가 발생하여 TKVList를 생성할 수 없습니다.";
    default:
      // nullptr tells errorText that the code is not the control's and the RPC library's text is
      // wanted.
      return nullptr;
  }
}

}  // namespace

std::string errorText(int code) {
  const char* own = controlText(code);
  return own != nullptr ? std::string(own) : std::string(libRPC_ErrorText(code));
}

}  // namespace rpcctl
