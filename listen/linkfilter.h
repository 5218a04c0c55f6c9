#pragma once

namespace brellion::listen {

// Has the kernel drop every frame on the socket but LLDP's (ethertype 0x88cc) and CDP's (an LLC
// frame with the SNAP header aa aa 03 00 00 0c 20 00), by the protocol the kernel gave the frame;
// then locks the filter so that it stays. 0, or the error number of the refusal.
int AttachLinkFilter(int socket);

}  // namespace brellion::listen
