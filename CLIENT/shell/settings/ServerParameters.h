#pragma once

#include <cstdint>

// The protocol layer's copies of the server parameters that saving and loading change at once;
// start-up points them at the protocol layer's fields (null ones are left out).
struct ProtocolServerFields {
    std::uint16_t* tcpPort = nullptr;
    std::uint16_t* udpPort = nullptr;
    std::uint32_t* smsSerial = nullptr;
};
extern ProtocolServerFields g_ProtocolServerFields;

// Fills the server fields of g_Settings from the uid's settings store (0 = the machine), writing the
// built-in values for missing keys; false at the first failed open, write or close.
bool LoadServerParameters(std::uint32_t uid);

// Applies and stores the server parameters the user chose; smsSerialText may be null. False when a port
// is not a port number or when the machine-wide store could not take them.
bool SaveServerParameters(const char* host, const char* tcpPortText, const char* udpPortText,
                          const char* smsSerialText);
