/* Symbol visibility of the rpcctl shared library: everything not marked RPCCTL_API stays
 * inside it, including the RPC library it is built on. Usable from C and C++. */
#ifndef RPCCTL_EXPORT_H
#define RPCCTL_EXPORT_H

#define RPCCTL_API __attribute__((visibility("default")))

#endif
