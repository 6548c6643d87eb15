// A thin reliability layer over UDP sockets: numbered, checksummed datagrams kept until the
// receiver acknowledges them (resent every 3 seconds), duplicates and damaged datagrams dropped
// on receipt, and acknowledgement lists sent about once a second (themselves reliable). There is
// no ordering and no resend limit. Head: checksum (CRC-32 of the rest, not complemented), type
// byte, three zero bytes, then the sequence number for types 1 and 2 (words little-endian).
// Everything here runs under "SocketMutex".
#pragma once

#include <cstdint>

enum ReliableUdpType : uint8_t { kRelyUnreliable = 0, kRelyData = 1, kRelyAcks = 2 };

inline constexpr int32_t kRelyHeadSize = 12;
inline constexpr int32_t kRelyUnreliableHeadSize = 8;
inline constexpr int32_t kRelyRingSize = 255;
inline constexpr int64_t kRelyResendMicros = 3000000;
inline constexpr int64_t kRelyAckMicros = 1000000;

struct ReliableUdpPeer;

// The checksum over a datagram from offset 4 to its end.
uint32_t ReliableUdp_Checksum(const uint8_t* datagram, int32_t length);

// A datagram that arrived on a socket with the layer on: its payload (with its length), or null
// for acknowledgements, duplicates and damaged or malformed datagrams.
const uint8_t* ReliableUdpReceive(int32_t socketIndex, const uint8_t* datagram, int32_t length, const char* address,
                                  int32_t port, int32_t* payloadLength);
// False for a sequence number this peer already delivered.
bool ReliableUdpNoteReceived(int32_t socketIndex, const char* address, int32_t port, uint32_t sequence);
void ReliableUdpSendAcks(ReliableUdpPeer* peer);
// Takes the datagram (made with MemAlloc) into the resend queue.
void ReliableUdpQueue(int32_t socketIndex, const char* address, int32_t port, uint8_t* datagram, int32_t length,
                      uint32_t sequence);
int32_t ReliableUdpSendRaw(int32_t socketIndex, const char* address, int32_t port, const uint8_t* datagram,
                           int32_t length);
// network_send_udp on a socket with the layer on: the payload bytes sent, -4 when no more than the
// head went, or the send's negative code.
int32_t ReliableUdp_Send(int32_t socketIndex, const char* address, int32_t port, const uint8_t* data, int32_t size);
// The acknowledgement timer, then the resend timer (once per frame, after the sockets were read).
void ReliableUdp_Update();

// The clock the timers read (microseconds); null restores the system clock. For tests.
void ReliableUdp_SetClock(int64_t (*clock)());
// Forgets every peer and queued datagram (tests; the player keeps them for the run).
void ReliableUdp_Reset();
int32_t ReliableUdp_QueuedCount();
