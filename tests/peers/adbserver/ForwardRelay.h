// The bytes of one forwarded connection, carried both ways between the PC
// client's connection and the one to the service that stands for the
// phone's port.
#pragma once

#include <winsock2.h>

#include <functional>

namespace adbpeer {

// Relays until either side closes or fails, or `stillUp`, asked about every
// 100 ms, says the road to the phone is gone. The caller closes both.
void Relay(SOCKET pc, SOCKET phone, const std::function<bool()>& stillUp);

}  // namespace adbpeer
