#pragma once
// Waits, receives and sends on non-blocking sockets. Every wait is cut into slices of at most
// 100 ms so that a stop (the cancel flag) is seen promptly.

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace brisel {

using BriselSteadyTime = std::chrono::steady_clock::time_point;

inline constexpr long kBriselSocketWaitSliceMicroseconds = 100000;

bool BriselIsSocket(SOCKET socket);
// Remaining time to the deadline as a select timeout of at most one slice.
timeval BriselSliceTimeout(BriselSteadyTime deadline);

// The checks every wait and receive starts with: a stop ("socket I/O canceled"), then the deadline.
bool BriselCheckSocketWait(BriselSteadyTime deadline, const std::atomic<bool>* cancel, std::string* error);
bool WaitSocketReady(SOCKET socket, bool forWrite, BriselSteadyTime deadline, const std::atomic<bool>* cancel,
                     std::string* error);
bool ReceiveExact(SOCKET socket, unsigned char* buffer, std::size_t length, BriselSteadyTime deadline,
                  const std::atomic<bool>* cancel, std::string* error);
// At least one byte and at most `capacity`: what has arrived, after a wait while nothing has.
bool ReceiveSome(SOCKET socket, unsigned char* buffer, std::size_t capacity, std::size_t* received,
                 BriselSteadyTime deadline, const std::atomic<bool>* cancel, std::string* error);
bool SendAll(SOCKET socket, const char* data, std::size_t length, BriselSteadyTime deadline,
             const std::atomic<bool>* cancel, std::string* error);

}  // namespace brisel
