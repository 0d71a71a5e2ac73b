/* Result codes of the control and the sizes of its tables. Usable from C and C++.
 *
 * The control returns 1 for success, the RPC library's codes (2 to 4, -10000 and below)
 * where it passes a library result on, and these codes of its own. */
#ifndef RPCCTL_CODES_H
#define RPCCTL_CODES_H

enum rpcctl_code {
  RPCCTL_ERR_NO_SESSION = -1,         /* SetScript has not succeeded yet */
  RPCCTL_ERR_TKVLIST_ID = -2,         /* a TKVList id of 0, above 128 or not in the table */
  RPCCTL_ERR_TKVLIST_NO_LIST = -3,    /* the id has no list */
  RPCCTL_ERR_EVENT_ONLY = -4,         /* event parameters outside onRPCEvent (text only) */
  RPCCTL_ERR_PARAM_MAP_FULL = -5,     /* 128 lists are already staged as parameters */
  RPCCTL_ERR_VARIANT_UNPACK = -6,     /* a variant value is not a packed TKVList */
  RPCCTL_ERR_TKVLIST_TABLE_FULL = -7, /* 128 lists are already held */
  RPCCTL_ERR_TKVLIST_ADD = -8,        /* adding to a TKVList failed; no text of its own */

  /* The RPC library's "input parameter data setting error", which the control also gives
   * for what it refuses to stage or set: a TKVList parameter name longer than
   * RPCCTL_PARAM_NAME_MAX bytes on the wire, a staged list that cannot be packed, and a
   * wire code page that iconv does not know or that is not ASCII-compatible. */
  RPCCTL_ERR_PARAM_SET = -10005,
  /* The RPC library's "parameter name not found": event parameters asked for outside
   * onRPCEvent. */
  RPCCTL_ERR_PARAM_NOT_FOUND = -10009
};

enum rpcctl_limit {
  RPCCTL_TKVLIST_MAX = 128,   /* TKVList ids are 1 to 128 */
  RPCCTL_PARAM_MAP_MAX = 128, /* lists staged as parameters of one call */
  RPCCTL_PARAM_NAME_MAX = 128 /* bytes of a staged list's parameter name on the wire */
};

#endif
