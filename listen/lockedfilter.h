#pragma once

#include <linux/filter.h>
#include <span>

namespace brellion::listen {

// Has the kernel run the classic BPF program on every packet of the socket, then locks it so that
// it stays whatever the process does later. 0, or the error number of the refusal.
int AttachLockedFilter(int socket, std::span<sock_filter> program);

}  // namespace brellion::listen
